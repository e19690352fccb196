// parser_as_built.cpp - the Windows build's command-line parser
// (lib/getopt.cpp), compiled on a POSIX system under names of its own, so
// that differential_test.cpp can hold it against the C library's getopt.
#define getopt orlith_windows_getopt
#define getopt_long orlith_windows_getopt_long
#define getopt_long_only orlith_windows_getopt_long_only
#define optarg orlith_windows_optarg
#define optind orlith_windows_optind
#define opterr orlith_windows_opterr
#define optopt orlith_windows_optopt
#include "../../lib/getopt.cpp"
