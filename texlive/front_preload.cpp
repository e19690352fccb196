// front_preload.cpp - the kpathsea front preloaded into TeX Live's program,
// in a form the front can take back off.
#include "front_preload.h"

#include "platform.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace orlith::texlive {

// The kpathsea front (ROOT/orlith/lib/liborlith-kpathsea.so), when the
// installation has it, is loaded into the program ahead of TeX Live's path
// library, so that the program's look-ups go through liborlith.  What is
// added to LD_PRELOAD is named in ORLITH_FRONT_PRELOAD, and the front takes
// it off again, so that what the program starts is started without it.
// LD_PRELOAD reads a blank as a separator: below a root whose name holds
// one, the front is preloaded by its file name from its directory put
// first on LD_LIBRARY_PATH (and named in ORLITH_FRONT_DIRECTORY, which the
// front takes back off too).  A sanitizer build preloads the sanitizers'
// run-times first, as they must come first, and leaves the leaks of TeX
// Live's programs, which are not ours, unreported, as it does the faults of
// their own code that texlive_programs.supp names and their freeing with
// delete[] of what the path library's malloc gave them (XeTeX's font
// look-ups).
bool preload_front(const std::string &root)
{
    constexpr const char *front_file = "liborlith-kpathsea.so";
    constexpr std::string_view sanitizer_runtime = ORLITH_SANITIZER_RUNTIME;
    const std::string directory = root + "/orlith/lib";
    const std::string front = directory + "/" + front_file;
    if (!sys::path_exists(front.c_str()))
        return false;
    const auto prepended = [](const char *variable, const std::string &first) {
        const char *old = std::getenv(variable);
        const std::string value = old && *old ? first + ":" + old : first;
        sys::set_environment(variable, value.c_str());
    };
    const bool by_name = front.find_first_of(" \t:") != std::string::npos;
    std::string added = by_name ? front_file : front;
    if (!sanitizer_runtime.empty()) {
        added.insert(0, std::string(sanitizer_runtime) + ":");
        const char *options = std::getenv("ASAN_OPTIONS"); // the last setting wins
        sys::set_environment("ASAN_OPTIONS",
                             (std::string(options ? options : "") +
                              ":detect_leaks=0:alloc_dealloc_mismatch=0:suppressions=" +
                              ORLITH_SANITIZER_SUPPRESSIONS)
                                 .c_str());
    }
    prepended("LD_PRELOAD", added);
    sys::set_environment("ORLITH_FRONT_PRELOAD", added.c_str());
    if (by_name) {
        prepended("LD_LIBRARY_PATH", directory);
        sys::set_environment("ORLITH_FRONT_DIRECTORY", directory.c_str());
    }
    return true;
}

} // namespace orlith::texlive
