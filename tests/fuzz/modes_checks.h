// modes_checks.h - what a modes table read from a modes.mf of any content
// must look like, shared by the two modes targets (through the export and
// the disk, and in memory).
//
// The table has a guard record after its end.  The result lies between 0 and
// the table's length; every listed mode has a name made of letters (never
// "help") and a description on one line; resolutions are never negative; the
// record after the last listed one is untouched or emptied (an entry still
// open at the end of the file), and nothing beyond the table's length is
// ever written.
#ifndef ORLITH_FUZZ_MODES_CHECKS_H
#define ORLITH_FUZZ_MODES_CHECKS_H

#include "fuzz_support.h"
#include "orlith.h"

#include <cstdlib>
#include <cstring>

namespace orlith::fuzz {

// Room for the longest table a target asks for (16) and the guard after it.
constexpr unsigned modes_table_size = 17;

inline char modes_guard_name[] = "guard", modes_guard_description[] = "guard description";

inline metafont_mode modes_guard()
{
    return {modes_guard_name, modes_guard_description, -7, -7};
}

inline bool is_modes_guard(const metafont_mode &m)
{
    return m.name == modes_guard_name && m.description == modes_guard_description &&
           m.horizontal_resolution == -7 && m.vertical_resolution == -7;
}

inline bool letters_only(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')))
            return false;
    return true;
}

// Checks TABLE after a read into its first LENGTH records gave GOT, and frees
// the listed modes' strings.  TARGET names the target in a fault.
inline void check_modes_table(const char *target, metafont_mode (&table)[modes_table_size],
                              int got, unsigned length)
{
    if (got < 0 || static_cast<unsigned>(got) > length)
        fault(target, "a result outside 0 to the table's length");
    for (int i = 0; i < got; ++i) {
        const metafont_mode &m = table[i];
        if (!m.name || !m.description)
            fault(target, "a listed mode without its strings");
        if (!letters_only(m.name) || std::strcmp(m.name, "help") == 0)
            fault(target, "a mode name that is not a run of letters");
        if (std::strchr(m.description, '\n'))
            fault(target, "a description holding a line feed");
        if (m.horizontal_resolution < 0 || m.vertical_resolution < 0)
            fault(target, "a negative resolution");
        std::free(m.name);
        std::free(m.description);
    }
    for (unsigned i = static_cast<unsigned>(got); i < modes_table_size; ++i) {
        const metafont_mode &m = table[i];
        if (is_modes_guard(m))
            continue;
        if (i == static_cast<unsigned>(got) && i < length) {
            if (m.name || m.description)
                fault(target, "an unfinished entry kept its strings");
            continue;
        }
        fault(target, "a record after the listed ones was written");
    }
}

} // namespace orlith::fuzz

#endif
