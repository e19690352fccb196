// fuzz_dvipsrc_rewrite - set_metafont_mode on a .dvipsrc of any content.
//
// The first input byte picks a mode, the rest is the user's .dvipsrc (none
// when the rest is empty).  After the call the file must be exactly the old
// one with every line that begins with "M" replaced by the mode line and
// every line that begins with "D" by the resolution line, every other line
// byte for byte as it was (NUL bytes, carriage returns, any length), and no
// replacement file may be left beside it.
#include "dvipsrc_checks.h"
#include "fuzz_support.h"
#include "orlith.h"

#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string home, dvipsrc;

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int entries_in_home()
{
    DIR *d = ::opendir(home.c_str());
    int n = 0;
    while (dirent *e = ::readdir(d))
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    ::closedir(d);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    home = orlith::fuzz::private_directory("dvipsrc");
    dvipsrc = home + "/.dvipsrc";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("HOMEDRIVE");
    ::unsetenv("HOMEPATH");
    orlith::fuzz::use_store(orlith::fuzz::private_directory("dvipsrc-store"), "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const metafont_mode &mode = orlith::fuzz::dvipsrc_mode_for(data[0]);
    const std::string old(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string expected;
    if (old.empty()) {
        std::remove(dvipsrc.c_str());
        expected = std::string("M ") + mode.name + "\n";
    } else {
        orlith::fuzz::write_text(dvipsrc, old);
        expected = orlith::fuzz::expected_rewrite(old, mode);
    }
    if (set_metafont_mode(&mode) != 0)
        orlith::fuzz::fault("dvipsrc_rewrite", "the rewrite failed");
    if (contents(dvipsrc) != expected)
        orlith::fuzz::fault("dvipsrc_rewrite", "the new .dvipsrc is not the old one with the mode");
    if (entries_in_home() != 1)
        orlith::fuzz::fault("dvipsrc_rewrite", "a replacement file was left beside .dvipsrc");
    return 0;
}
