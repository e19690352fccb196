/* find_names - a C program that asks the library for files, as a TeX
 * program does: one find_file per name along one search path, each answer
 * printed ("PATH" or nothing).  The whole-process benchmarks time it, since
 * its cost is the library's alone: no C++ run-time of its own, no options.
 *
 *   find_names PATH NAME...
 */
#include "orlith.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    char result[ORLITH_PATH_BUFFER];
    int i;
    if (argc < 2) {
        fputs("usage: find_names PATH NAME...\n", stderr);
        return 2;
    }
    for (i = 2; i < argc; ++i) {
        if (find_file(argv[i], argv[1], result))
            puts(result);
    }
    return 0;
}
