// fuzz_dvipsrc_memory - the .dvipsrc rewrite on a .dvipsrc of any content,
// in memory: the copy that set_metafont_mode makes into the replacement file
// (fuzz_dvipsrc_rewrite goes through the export and the disk, where every
// rewrite is flushed), from the input as a memory stream into a memory
// stream.
//
// The first input byte picks a mode, the rest is the old .dvipsrc.  The copy
// must be exactly the old one with every line that begins with "M" replaced
// by the mode line and every line that begins with "D" by the resolution
// line, every other line byte for byte as it was (NUL bytes, carriage
// returns, any length).
#include "fuzz_support.h"
#include "internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

char cx[] = "cx", ljfour[] = "ljfour", long_name[] = "a_mode_name_with_blanks and more";
char empty_description[] = "";
const metafont_mode modes[] = {
    {cx, empty_description, 300, 300},
    {ljfour, empty_description, 600, 600},
    {long_name, empty_description, -1, 2147483647},
};

std::string expected_rewrite(const std::string &old, const metafont_mode &mode)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const metafont_mode &mode = modes[data[0] % 3];
    std::string old(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string expected = expected_rewrite(old, mode);
    std::FILE *in = ::fmemopen(old.data(), old.size(), "r");
    char *written = nullptr;
    std::size_t written_size = 0;
    std::FILE *out = ::open_memstream(&written, &written_size);
    if (!in || !out)
        orlith::fuzz::fault("dvipsrc_memory", "cannot open the memory streams");
    const bool copied = orlith::copy_with_mode(in, out, mode);
    (void)std::fclose(in);
    if (std::fclose(out) != 0)
        orlith::fuzz::fault("dvipsrc_memory", "cannot close the memory stream");
    const std::string result(written, written_size);
    std::free(written);
    if (!copied)
        orlith::fuzz::fault("dvipsrc_memory", "the rewrite failed");
    if (result != expected)
        orlith::fuzz::fault("dvipsrc_memory", "the copy is not the old .dvipsrc with the mode");
    return 0;
}
