/*
 * orlith.h - the run-time support library of the distribution.
 *
 * TeX-family programs link against liborlith to read the distribution's
 * configuration store, find their input files along search paths and through
 * the file name database, open TFM/VF/PK font files, and get the run-time
 * services that programs translated from Pascal expect.
 *
 * This header is valid C99 and C++.  Every function and datum declared here
 * has C linkage; nothing else of the library is visible.
 *
 * No function lets an exception out, whatever happens inside, running out of
 * memory included: each then gives the failure value named with it (for a
 * function without a result, it does nothing more).
 */
#ifndef ORLITH_H
#define ORLITH_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#if defined(_WIN32)
#  if defined(ORLITH_BUILDING)
#    define ORLITH_API __declspec(dllexport)
#  else
#    define ORLITH_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define ORLITH_API __attribute__((visibility("default")))
#else
#  define ORLITH_API
#endif

#if defined(__GNUC__)
#  define ORLITH_NORETURN __attribute__((noreturn))
#  define ORLITH_PRINTF(f, a) __attribute__((format(printf, f, a)))
#elif defined(_MSC_VER)
#  define ORLITH_NORETURN __declspec(noreturn)
#  define ORLITH_PRINTF(f, a)
#else
#  define ORLITH_NORETURN
#  define ORLITH_PRINTF(f, a)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Size of every path buffer the library and its callers exchange: at most
 * 259 characters and the terminator. */
#define ORLITH_PATH_BUFFER 260
/* Size of the buffers that hold a search path read from the configuration. */
#define ORLITH_SEARCH_PATH_BUFFER 2048
/* Number of slots of pcvargv. */
#define ORLITH_ARGV_SLOTS 20

/* ------------------------------------------------------------------------ */
/* Pascal file record                                                        */
/* ------------------------------------------------------------------------ */

/* A Pascal file: the stream, then directly behind it the file's buffer
 * variable, which always holds the element at the current position.  This is
 * the record of a file of bytes (a text file, a TFM or VF file); a program
 * with other element types declares its own record with PCV_FILE_OF, whose
 * layout starts with the stream in the same way. */
#define PCV_FILE_OF(element_type) \
    struct {                      \
        FILE *stream;             \
        element_type buf;         \
    }

typedef struct pcv_file {
    FILE *stream;      /* null while the file is not open */
    unsigned char buf; /* the buffer variable */
} pcv_file;

/* ------------------------------------------------------------------------ */
/* Configuration store, diagnostics and file utilities                       */
/* ------------------------------------------------------------------------ */

/* Reads value NAME of SECTION (names compare without regard to case) into
 * BUFFER of CAPACITY bytes, terminator included.  Returns BUFFER, or DEFLT
 * unchanged when the value is absent or does not fit (the failure value). */
ORLITH_API char *get_cfg_value(const char *section, const char *name,
                               char *buffer, unsigned int capacity,
                               const char *deflt);

/* Stores VALUE as value NAME of SECTION, creating the section when needed.
 * Returns 0, or -1 (the failure value) after printing the system's error
 * text when there is one. */
ORLITH_API int set_cfg_value(const char *section, const char *name,
                             const char *value);

/* Prints "PROGRAM: MESSAGE\n" on standard error, PROGRAM being pcvargv[0],
 * and ends the process with exit status 1. */
ORLITH_API ORLITH_NORETURN void fatal_error(const char *format, ...)
    ORLITH_PRINTF(1, 2);

/* Writes " (Orlith 1.07)" to the stream of FILE, ending a banner line. */
ORLITH_API void orlithbanner(pcv_file *file);

/* Writes the user's home directory into BUFFER (ORLITH_PATH_BUFFER bytes) or,
 * when BUFFER is null, into one static buffer; returns the buffer used.  On
 * failure the buffer holds the fallback home directory ("/" on POSIX). */
ORLITH_API char *get_home_directory(char *buffer);

/* Opens PATH as a fully buffered stream: 'r' in MODE opens for reading, any
 * other mode for writing with creation and truncation; 'b' selects binary
 * mode.  Returns null (the failure value) when the file cannot be opened. */
ORLITH_API FILE *open_file(const char *path, const char *mode);

/* Makes directory PATH with every missing parent and returns 1.  A failure,
 * running out of memory included, ends the process through fatal_error. */
ORLITH_API int make_path(const char *path);

/* ------------------------------------------------------------------------ */
/* File lookup                                                               */
/* ------------------------------------------------------------------------ */

/* Finds NAME along SEARCH_PATH (elements separated by ';', "~" for the home
 * directory, "//" for a search of all subdirectories), first in the file name
 * database, then on the disk.  Returns 1 with the path in RESULT
 * (ORLITH_PATH_BUFFER bytes), else 0 (the failure value). */
ORLITH_API int find_file(const char *name, const char *search_path,
                         char *result);

/* As find_file, in the file name database alone: the disk is never walked.
 * Returns 1 with the path in RESULT, 0 when the database lists no such file
 * along SEARCH_PATH, -1 when there is no usable database (the failure value). */
ORLITH_API int find_listed_file(const char *name, const char *search_path,
                                char *result);

/* ------------------------------------------------------------------------ */
/* Font file openers                                                         */
/* ------------------------------------------------------------------------ */

/* Splits a qualified name "[section]value:file" in place.  Each of the three
 * addresses may be null; a field that is not found leaves its pointer as it
 * was, so callers preload them with their defaults. */
ORLITH_API void parse_web_filename(char *name, char **section,
                                   char **value_name, char **file_name);

/* Finds and opens a TFM file (plain or qualified name) for binary reading,
 * making it with Kilnmetric when it is missing.  On success fills FILE (the
 * stream and the first byte) and returns 1; else returns 0 (the failure
 * value), FILE unchanged. */
ORLITH_API int olopentfmfil(pcv_file *file, const char *name);

/* As olopentfmfil for virtual font files, without generation (failure
 * value 0). */
ORLITH_API int olopenvffile(pcv_file *file, const char *name);

/* Finds FONT.pk along the PK search path template, expanded for MODE (may be
 * null) and DPI.  Returns what find_file returns (failure value 0); the
 * path goes to RESULT (ORLITH_PATH_BUFFER bytes). */
ORLITH_API int find_pk_file(const char *font, const char *mode, int32_t dpi,
                            char *result);

/* ------------------------------------------------------------------------ */
/* METAFONT modes                                                            */
/* ------------------------------------------------------------------------ */

/* One output device of modes.mf.  Both strings are heap copies owned by the
 * caller (release them with free). */
typedef struct metafont_mode {
    char *name;
    char *description;
    int32_t horizontal_resolution;
    int32_t vertical_resolution;
} metafont_mode;

/* Fills MODES (COUNT records) from the installation's modes.mf.  Returns the
 * number of complete modes stored, or -1 (the failure value) when modes.mf
 * cannot be found or opened.  When memory runs out part-way, the modes
 * complete by then are stored and counted. */
ORLITH_API int get_metafont_modes(metafont_mode *modes, unsigned int count);

/* Stores MODE in the user's .dvipsrc: the "M" line receives its name, the
 * "D" line its horizontal resolution.  Returns 0, or -1 (the failure value)
 * on failure. */
ORLITH_API int set_metafont_mode(const metafont_mode *mode);

/* ------------------------------------------------------------------------ */
/* Run-time support for programs translated from Pascal                      */
/* ------------------------------------------------------------------------ */

ORLITH_API extern pcv_file input;        /* standard input, buffer '\n' */
ORLITH_API extern pcv_file output;       /* standard output, buffer 0 */
ORLITH_API extern int32_t pcvargc;       /* argument count, program included */
ORLITH_API extern char *pcvargv[ORLITH_ARGV_SLOTS]; /* slot 0: program name */
ORLITH_API extern char pcvpline[128];    /* " arg1 arg2 ..." */
ORLITH_API extern int32_t pcvplen;       /* strlen(pcvpline) */
ORLITH_API extern struct tm _pcv_start_time; /* local time at start-up */

/* Records the command line and the start time and sets up input and output;
 * returns 0, or -1 (the failure value) when memory ran out while recording
 * the command line (input and output are set up all the same). */
ORLITH_API int _pcv_startup(int argc, char **argv);

/* Returns the character in the buffer variable and reads the next one into
 * it (0xFF at the end of the file, also the failure value). */
ORLITH_API int _pcv_get_char(pcv_file *file);

/* Reads an optionally signed decimal integer at the current position,
 * modulo 2^32, without skipping anything before it (failure value 0). */
ORLITH_API int32_t _pcv_get_int(pcv_file *file);

/* Not available: prints a message and ends the process with status 1. */
ORLITH_API ORLITH_NORETURN double _pcv_get_real(pcv_file *file);

/* Consumes the rest of the current line, its line feed included. */
ORLITH_API void _pcv_skip_to_eoln(pcv_file *file);

/* Opens NAME with open_file and MODE into *STREAM.  Returns 1 when open;
 * else ends the process when MUST_OPEN is set, or returns 0 (the failure
 * value). */
ORLITH_API int _pcv_fopen(FILE **stream, int32_t unused1, int32_t unused2,
                          const char *name, const char *mode, int must_open);

/* Reads COUNT elements of SIZE bytes into DEST with one read; after a
 * complete read the buffer variable BUF holds the last element. */
ORLITH_API void _pcv_fread_n(FILE *stream, void *buf, size_t size,
                             void *dest, size_t count);

/* Reads the next element into the buffer variable BUF. */
ORLITH_API void _pcv_fread(FILE *stream, void *buf, size_t size);

/* Writes one element of SIZE bytes; a failure ends the process. */
ORLITH_API void _pcv_fwrite(FILE *stream, const void *data, size_t size);

/* Rewinds the stream and fills the buffer variable. */
ORLITH_API void _pcv_reset(FILE *stream, void *buf, size_t size);

/* Moves the stream to OFFSET from ORIGIN (SEEK_SET, SEEK_CUR, SEEK_END) and
 * fills the buffer variable. */
ORLITH_API void _pcv_fseek(FILE *stream, void *buf, size_t size,
                           int32_t offset, int origin);

/* Rounds half away from zero into the 32-bit signed range (it cannot fail;
 * the failure value would be 0). */
ORLITH_API int32_t _pcv_round(double x);

/* Hooks at the start of a run, after initialisation and at its end; with the
 * debug switch on, ollastword prints the elapsed time. */
ORLITH_API void olfirstword(void);
ORLITH_API void olafterinit(void);
ORLITH_API void ollastword(void);

#ifdef __cplusplus
}
#endif

#endif /* ORLITH_H */
