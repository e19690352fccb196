// fuzz_modes_reader - get_metafont_modes on a modes.mf of any content.
//
// The input becomes modes.mf in a private directory that the store's
// "METAFONT" / "Input Dirs" names, and the modes are read through the export
// as a program would, into a table with a guard record after its end.
//
// What must hold: the result lies between 0 and the table's length; every
// listed mode has a name made of letters (never "help") and a description on
// one line; resolutions are never negative; the record after the last listed
// one is untouched or emptied (an entry still open at the end of the file),
// and nothing beyond the table's length is ever written.
#include "fuzz_support.h"
#include "orlith.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string modes_file;

char guard_name[] = "guard", guard_description[] = "guard description";

metafont_mode guard()
{
    return {guard_name, guard_description, -7, -7};
}

bool is_guard(const metafont_mode &m)
{
    return m.name == guard_name && m.description == guard_description &&
           m.horizontal_resolution == -7 && m.vertical_resolution == -7;
}

bool letters_only(const char *s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')))
            return false;
    return true;
}

void read_into_table(unsigned int length)
{
    metafont_mode table[17];
    for (auto &m : table)
        m = guard();
    const int got = get_metafont_modes(length ? table : nullptr, length);
    if (got < 0 || static_cast<unsigned>(got) > length)
        orlith::fuzz::fault("modes_reader", "a result outside 0 to the table's length");
    for (int i = 0; i < got; ++i) {
        const metafont_mode &m = table[i];
        if (!m.name || !m.description)
            orlith::fuzz::fault("modes_reader", "a listed mode without its strings");
        if (!letters_only(m.name) || std::strcmp(m.name, "help") == 0)
            orlith::fuzz::fault("modes_reader", "a mode name that is not a run of letters");
        if (std::strchr(m.description, '\n'))
            orlith::fuzz::fault("modes_reader", "a description holding a line feed");
        if (m.horizontal_resolution < 0 || m.vertical_resolution < 0)
            orlith::fuzz::fault("modes_reader", "a negative resolution");
        std::free(m.name);
        std::free(m.description);
    }
    for (unsigned i = static_cast<unsigned>(got); i < 17; ++i) {
        const metafont_mode &m = table[i];
        if (is_guard(m))
            continue;
        if (i == static_cast<unsigned>(got) && i < length) {
            if (m.name || m.description)
                orlith::fuzz::fault("modes_reader", "an unfinished entry kept its strings");
            continue;
        }
        orlith::fuzz::fault("modes_reader", "a record after the listed ones was written");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string dir = orlith::fuzz::private_directory("modes");
    modes_file = dir + "/modes.mf";
    orlith::fuzz::use_store(dir, "[METAFONT]\nInput Dirs=" + dir + "\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    orlith::fuzz::write_bytes(modes_file, data, size);
    read_into_table(16);
    read_into_table(1);
    read_into_table(0);
    return 0;
}
