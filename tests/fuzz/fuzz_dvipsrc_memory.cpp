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
#include "dvipsrc_checks.h"
#include "fuzz_support.h"
#include "internal.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const metafont_mode &mode = orlith::fuzz::dvipsrc_mode_for(data[0]);
    std::string old(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string expected = orlith::fuzz::expected_rewrite(old, mode);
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
