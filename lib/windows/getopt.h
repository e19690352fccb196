/*
 * getopt.h - the command-line parser of orlith.dll, for Windows.
 *
 * Windows has no C library that every program shares the parser of, so
 * orlith.dll supplies it: GNU getopt's interface, behaviour and messages
 * (option permutation, "--", abbreviated long names, arguments after '=' or
 * as the next word, POSIXLY_CORRECT and the '+', '-' and ':' prefixes of the
 * option string).  The Windows build puts this header's directory ahead of
 * the system's, so that <getopt.h> in a program linked against orlith names
 * the library's parser and not another copy.  On POSIX systems the C
 * library's getopt is the one parser and orlith exports none.
 */
#ifndef ORLITH_GETOPT_H
#define ORLITH_GETOPT_H

#include "orlith.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The argument of the option just returned, or null. */
ORLITH_API extern char *optarg;
/* The index of the next element of argv to look at; 0 starts a new scan. */
ORLITH_API extern int optind;
/* Non-zero (the default): diagnostics are printed on standard error. */
ORLITH_API extern int opterr;
/* The option character (or the long option's value) that caused an error. */
ORLITH_API extern int optopt;

/* One long option: its name, whether it takes an argument, and what it
 * returns: VAL, or 0 after storing VAL in *FLAG when FLAG is not null. */
struct option {
    const char *name;
    int has_arg;
    int *flag;
    int val;
};

#define no_argument 0
#define required_argument 1
#define optional_argument 2

/* Returns the next option character of ARGV as OPTSTRING describes it, '?'
 * (or ':') after an error, and -1 at the end of the options. */
ORLITH_API int getopt(int argc, char *const argv[], const char *optstring);

/* As getopt, and "--name" options from LONGOPTS (ended by an entry with a
 * null name); *LONGINDEX, when given, receives the index of the entry. */
ORLITH_API int getopt_long(int argc, char *const argv[], const char *optstring,
                           const struct option *longopts, int *longindex);

/* As getopt_long, and long options introduced by a single '-' too. */
ORLITH_API int getopt_long_only(int argc, char *const argv[], const char *optstring,
                                const struct option *longopts, int *longindex);

#ifdef __cplusplus
}
#endif

#endif /* ORLITH_GETOPT_H */
