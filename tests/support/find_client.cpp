// find_client - calls find_file as a TeX-family program would, several times
// in one process, so that tests can see what the process-wide database state
// does (loaded once, the note written once, the debug switch read at load).
//
//   find_client [-p PATH | -n | -C DIR | -l] NAME... [-p PATH NAME...]...
//
// -p sets the search path for the names after it, -n makes it null, -C
// changes the working directory, -e stands for an empty name.  Each name is looked up with find_file; the
// client prints "1 RESULT" or "0" on a line of standard output, in order.
// After -l the names are looked up with find_listed_file (the database
// alone), which may also print "-1" (no usable database).
#include "orlith.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    pcvargv[0] = argv[0];
    const char *path = nullptr;
    bool listed_only = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "-p") == 0 && i + 1 < argc) {
            path = argv[++i];
            continue;
        }
        if (std::strcmp(arg, "-C") == 0 && i + 1 < argc) {
            std::error_code failed;
            std::filesystem::current_path(argv[++i], failed);
            if (failed) {
                std::fprintf(stderr, "find_client: cannot change to %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        if (std::strcmp(arg, "-l") == 0) {
            listed_only = true;
            continue;
        }
        if (std::strcmp(arg, "-n") == 0) {
            path = nullptr;
            continue;
        }
        const char *name = std::strcmp(arg, "-e") == 0 ? "" : arg;
        // Guard bytes after the buffer of the size the library is told.
        char result[ORLITH_PATH_BUFFER + 16];
        std::memset(result, '#', sizeof result);
        const int found =
            listed_only ? find_listed_file(name, path, result) : find_file(name, path, result);
        for (std::size_t k = ORLITH_PATH_BUFFER; k < sizeof result; ++k) {
            if (result[k] != '#') {
                std::fprintf(stdout, "OVERFLOW\n");
                return 3;
            }
        }
        if (found == 1)
            std::fprintf(stdout, "1 %s\n", result);
        else
            std::fprintf(stdout, "%d\n", found);
        std::fflush(stdout);
    }
    return 0;
}
