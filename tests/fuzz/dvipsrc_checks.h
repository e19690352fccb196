// dvipsrc_checks.h - the modes the two .dvipsrc targets store and the
// rewrite they expect, shared by the target through the export and the disk
// and the one in memory.
#ifndef ORLITH_FUZZ_DVIPSRC_CHECKS_H
#define ORLITH_FUZZ_DVIPSRC_CHECKS_H

#include "orlith.h"

#include <cstdint>
#include <string>

namespace orlith::fuzz {

inline char dvipsrc_cx[] = "cx", dvipsrc_ljfour[] = "ljfour",
            dvipsrc_long_name[] = "a_mode_name_with_blanks and more";
inline char dvipsrc_no_description[] = "";

// The mode an input's first byte picks: two real ones and one whose name
// and resolutions no real mode has.
inline const metafont_mode &dvipsrc_mode_for(std::uint8_t byte)
{
    static const metafont_mode modes[] = {
        {dvipsrc_cx, dvipsrc_no_description, 300, 300},
        {dvipsrc_ljfour, dvipsrc_no_description, 600, 600},
        {dvipsrc_long_name, dvipsrc_no_description, -1, 2147483647},
    };
    return modes[byte % 3];
}

// OLD with every line that begins with "M" replaced by MODE's mode line and
// every line that begins with "D" by its resolution line, every other byte
// kept.
inline std::string expected_rewrite(const std::string &old, const metafont_mode &mode)
{
    const std::string m_line = std::string("M ") + mode.name + "\n";
    const std::string d_line = "D " + std::to_string(mode.horizontal_resolution) + "\n";
    std::string out;
    for (std::size_t pos = 0; pos < old.size();) {
        const auto feed = old.find('\n', pos);
        const std::size_t end = feed == std::string::npos ? old.size() : feed + 1;
        const char first = old[pos];
        if (first == 'M')
            out += m_line;
        else if (first == 'D')
            out += d_line;
        else
            out.append(old, pos, end - pos);
        pos = end;
    }
    return out;
}

} // namespace orlith::fuzz

#endif
