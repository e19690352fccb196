// fuzz_modes_memory - the modes reader on a modes.mf of any content, in
// memory: the reader that get_metafont_modes runs once it has found and
// opened modes.mf (fuzz_modes_reader goes through the export and the disk),
// on the input as a memory stream, into a table with a guard record after
// its end.  The first input byte picks the table's length, the rest is
// modes.mf.
//
// What must hold is what fuzz_modes_reader checks: the result lies between 0
// and the table's length; every listed mode has a name made of letters
// (never "help") and a description on one line; resolutions are never
// negative; the record after the last listed one is untouched or emptied,
// and nothing beyond the table's length is ever written.
#include "fuzz_support.h"
#include "internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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

void read_into_table(const std::string &text, unsigned int length)
{
    // Opened for reading, the stream never writes to the text.
    std::FILE *stream = ::fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!stream)
        orlith::fuzz::fault("modes_memory", "cannot open the input as a stream");
    metafont_mode table[17];
    for (auto &m : table)
        m = guard();
    const int got = orlith::read_modes(stream, length ? table : nullptr, length);
    (void)std::fclose(stream);
    if (got < 0 || static_cast<unsigned>(got) > length)
        orlith::fuzz::fault("modes_memory", "a result outside 0 to the table's length");
    for (int i = 0; i < got; ++i) {
        const metafont_mode &m = table[i];
        if (!m.name || !m.description)
            orlith::fuzz::fault("modes_memory", "a listed mode without its strings");
        if (!letters_only(m.name) || std::strcmp(m.name, "help") == 0)
            orlith::fuzz::fault("modes_memory", "a mode name that is not a run of letters");
        if (std::strchr(m.description, '\n'))
            orlith::fuzz::fault("modes_memory", "a description holding a line feed");
        if (m.horizontal_resolution < 0 || m.vertical_resolution < 0)
            orlith::fuzz::fault("modes_memory", "a negative resolution");
        std::free(m.name);
        std::free(m.description);
    }
    for (unsigned i = static_cast<unsigned>(got); i < 17; ++i) {
        const metafont_mode &m = table[i];
        if (is_guard(m))
            continue;
        if (i == static_cast<unsigned>(got) && i < length) {
            if (m.name || m.description)
                orlith::fuzz::fault("modes_memory", "an unfinished entry kept its strings");
            continue;
        }
        orlith::fuzz::fault("modes_memory", "a record after the listed ones was written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte picks the table's length (0 to 16), so that one read
    // per input covers what the disk target's three reads do.
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    read_into_table(text, data[0] % 17);
    return 0;
}
