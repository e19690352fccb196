// fuzz_modes_reader - get_metafont_modes on a modes.mf of any content.
//
// The input becomes modes.mf in a private directory that the store's
// "METAFONT" / "Input Dirs" names, and the modes are read through the export
// as a program would, into a table with a guard record after its end.
//
// What must hold: see modes_checks.h.
#include "fuzz_support.h"
#include "modes_checks.h"
#include "orlith.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string modes_file;

void read_into_table(unsigned int length)
{
    metafont_mode table[orlith::fuzz::modes_table_size];
    for (auto &m : table)
        m = orlith::fuzz::modes_guard();
    const int got = get_metafont_modes(length ? table : nullptr, length);
    orlith::fuzz::check_modes_table("modes_reader", table, got, length);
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
