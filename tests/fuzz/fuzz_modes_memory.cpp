// fuzz_modes_memory - the modes reader on a modes.mf of any content, in
// memory: the reader that get_metafont_modes runs once it has found and
// opened modes.mf (fuzz_modes_reader goes through the export and the disk),
// on the input as a memory stream, into a table with a guard record after
// its end.  The first input byte picks the table's length, the rest is
// modes.mf.
//
// What must hold: see modes_checks.h.
#include "fuzz_support.h"
#include "internal.h"
#include "modes_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void read_into_table(const std::string &text, unsigned int length)
{
    // Opened for reading, the stream never writes to the text.
    std::FILE *stream = ::fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!stream)
        orlith::fuzz::fault("modes_memory", "cannot open the input as a stream");
    metafont_mode table[orlith::fuzz::modes_table_size];
    for (auto &m : table)
        m = orlith::fuzz::modes_guard();
    const int got = orlith::read_modes(stream, length ? table : nullptr, length);
    (void)std::fclose(stream);
    orlith::fuzz::check_modes_table("modes_memory", table, got, length);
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
