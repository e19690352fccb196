// pascal.cpp - the run-time layer of the programs translated from Pascal.
//
// A Pascal file variable has a buffer variable that always holds the element
// at the current position, so a program may look at the next element before
// it consumes it.  The record keeps it directly behind the stream; every read
// here moves it one element ahead.  Start-up records the command line in the
// fixed slots the translated programs read (pcvargv, pcvpline), and three
// hooks mark the start of a run, the end of its initialisation and its end.
#include "ascii.h"
#include "internal.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/process.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

extern "C" {
ORLITH_API pcv_file input;
ORLITH_API pcv_file output;
ORLITH_API int32_t pcvargc;
ORLITH_API char pcvpline[128];
ORLITH_API int32_t pcvplen;
ORLITH_API struct tm _pcv_start_time;
}

namespace orlith {
namespace {

constexpr unsigned char end_of_file_byte = 0xFF;
constexpr std::size_t pline_capacity = sizeof pcvpline; // terminator included

// The argument copies live as long as the process.  They are kept here as
// well as in pcvargv, so that a second start-up (tests do that) does not turn
// the first copies into leaks.
std::vector<std::unique_ptr<char[]>> &argument_copies()
{
    static auto *copies = new std::vector<std::unique_ptr<char[]>>;
    return *copies;
}

char *keep_copy(const char *text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    argument_copies().push_back(std::move(copy));
    return argument_copies().back().get();
}

// Appends " ARG" to pcvpline when it fits whole; false when it does not.
bool append_to_pline(std::size_t &length, const char *argument)
{
    const std::size_t size = std::strlen(argument);
    if (length + 1 + size + 1 > pline_capacity)
        return false;
    pcvpline[length] = ' ';
    std::memcpy(pcvpline + length + 1, argument, size);
    length += 1 + size;
    pcvpline[length] = '\0';
    return true;
}

void warn_command_line_cut(int first_dropped, int argc)
{
    std::fprintf(stderr,
                 "%s: warning: the command line is too long (at most %d arguments and %d "
                 "characters); arguments %d to %d are ignored\n",
                 pcvargv[0] ? pcvargv[0] : "orlith", ORLITH_ARGV_SLOTS - 1,
                 static_cast<int>(pline_capacity - 1), first_dropped, argc - 1);
}

// The start clock of the run timing.  It starts at load time, so that
// ollastword without olfirstword measures from the start of the process.
std::uint64_t start_clock = sys::monotonic_milliseconds();

[[noreturn]] void die_on_read_error()
{
    std::fprintf(stderr, "%s\n", sys::last_error_text().c_str());
    std::exit(1);
}


// What the exports do; each export runs it through the guard.

int _pcv_startup_unguarded(int argc, char **argv)
{
    const std::time_t now = std::time(nullptr);
    if (const std::tm *local = std::localtime(&now))
        _pcv_start_time = *local;

    for (auto &slot : pcvargv)
        slot = nullptr;
    pcvpline[0] = '\0';
    pcvargc = 0;
    std::size_t length = 0;
    if (argc > 0 && argv && argv[0]) {
        pcvargv[0] = keep_copy(argv[0]);
        pcvargc = 1;
        // An argument is stored only while it has a slot and fits pcvpline
        // whole, so pcvargv, pcvargc and pcvpline always tell the same
        // command line: its leading arguments, never a piece of one.
        int i = 1;
        for (; i < argc && argv[i] && i < ORLITH_ARGV_SLOTS; ++i) {
            if (!append_to_pline(length, argv[i]))
                break;
            pcvargv[i] = keep_copy(argv[i]);
            pcvargc = i + 1;
        }
        if (i < argc && argv[i])
            warn_command_line_cut(i, argc);
    }
    pcvplen = static_cast<int32_t>(length);
    return 0;
}

int _pcv_get_char_unguarded(pcv_file *file)
{
    const unsigned char current = file->buf;
    const int next = file->stream ? std::fgetc(file->stream) : EOF;
    file->buf = next == EOF ? end_of_file_byte : static_cast<unsigned char>(next);
    return current;
}

int32_t _pcv_get_int_unguarded(pcv_file *file)
{
    int ch = _pcv_get_char(file);
    const bool negative = ch == '-';
    if (ch == '+' || ch == '-')
        ch = _pcv_get_char(file);
    // Unsigned arithmetic wraps modulo 2^32, as the translated programs
    // expect of an unchecked integer.
    std::uint32_t value = 0;
    while (ascii::is_digit(static_cast<char>(ch))) { // ch is a byte, 0 to 255
        value = value * 10u + static_cast<std::uint32_t>(ch - '0');
        ch = _pcv_get_char(file);
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

double _pcv_get_real_unguarded(pcv_file *)
{
    std::fputs("\n_pcv_get_real: not yet implemented\n", stderr);
    std::exit(1);
}

void _pcv_skip_to_eoln_unguarded(pcv_file *file)
{
    while (file->stream && !std::feof(file->stream)) {
        if (_pcv_get_char(file) == '\n')
            return;
    }
}

int _pcv_fopen_unguarded(FILE **stream, int32_t, int32_t, const char *name, const char *mode,
                         int must_open)
{
    *stream = open_file(name, mode);
    if (*stream)
        return 1;
    if (must_open) {
        sys::report_error(name ? name : "");
        std::exit(1);
    }
    return 0;
}

void _pcv_fread_n_unguarded(FILE *stream, void *buf, size_t size, void *dest, size_t count)
{
    // Reading no elements (or elements of no size) moves nothing, so the
    // buffer variable keeps its value.  A file that is not open reads as
    // one at its end.
    if (!stream || size == 0 || count == 0)
        return;
    const std::size_t got = std::fread(dest, size, count, stream);
    if (got < count) {
        if (std::ferror(stream))
            die_on_read_error();
        return; // end of file part-way: the buffer variable stays
    }
    if (buf != dest)
        std::memmove(buf, static_cast<const char *>(dest) + (count - 1) * size, size);
}

void _pcv_fread_unguarded(FILE *stream, void *buf, size_t size)
{
    _pcv_fread_n(stream, buf, size, buf, 1);
}

void _pcv_fwrite_unguarded(FILE *stream, const void *data, size_t size)
{
    if (size == 0)
        return;
    if (!stream || std::fwrite(data, size, 1, stream) != 1 || std::ferror(stream)) {
        std::fputs("\n_pcv_fwrite: write error\n", stderr);
        std::exit(1);
    }
}

void _pcv_reset_unguarded(FILE *stream, void *buf, size_t size)
{
    if (stream)
        std::rewind(stream);
    _pcv_fread(stream, buf, size);
}

void _pcv_fseek_unguarded(FILE *stream, void *buf, size_t size, int32_t offset, int origin)
{
    if (stream)
        (void)std::fseek(stream, offset, origin);
    _pcv_fread(stream, buf, size);
}

int32_t _pcv_round_unguarded(double x)
{
    // The Pascal rounding: halves away from zero (as std::round does; adding
    // one half and truncating would round the largest double below one half
    // up to 1); everything outside the 32-bit range (and a value that is not
    // a number) is pinned to its ends.
    if (x > 2147483647.0)
        return INT32_MAX;
    if (x < -2147483648.0 || std::isnan(x))
        return INT32_MIN;
    return static_cast<int32_t>(std::round(x));
}

void olfirstword_unguarded()
{
    if (debug_switch)
        start_clock = sys::monotonic_milliseconds();
}

void olafterinit_unguarded()
{
}

void ollastword_unguarded()
{
    if (!debug_switch)
        return;
    const std::uint64_t now = sys::monotonic_milliseconds();
    const std::uint64_t seconds = now > start_clock ? (now - start_clock) / 1000 : 0;
    std::printf("\n%u'%02u\n", static_cast<unsigned>(seconds / 60),
                static_cast<unsigned>(seconds % 60));
}

} // namespace
} // namespace orlith

using namespace orlith;

extern "C" {

ORLITH_API int _pcv_startup(int argc, char **argv)
{
    // The streams are set up whatever happens to the command line.
    const int recorded = guarded(-1, [&] { return _pcv_startup_unguarded(argc, argv); });
    input.stream = stdin;
    input.buf = '\n';
    output.stream = stdout;
    output.buf = 0;
    return recorded;
}

ORLITH_API int _pcv_get_char(pcv_file *file)
{
    return guarded(static_cast<int>(end_of_file_byte),
                   [&] { return _pcv_get_char_unguarded(file); });
}

ORLITH_API int32_t _pcv_get_int(pcv_file *file)
{
    return guarded(0, [&] { return _pcv_get_int_unguarded(file); });
}

ORLITH_API double _pcv_get_real(pcv_file *file)
{
    guarded([&] { _pcv_get_real_unguarded(file); });
    std::exit(1);
}

ORLITH_API void _pcv_skip_to_eoln(pcv_file *file)
{
    guarded([&] { _pcv_skip_to_eoln_unguarded(file); });
}

ORLITH_API int _pcv_fopen(FILE **stream, int32_t unused1, int32_t unused2, const char *name,
                          const char *mode, int must_open)
{
    const int opened = guarded(-1, [&] {
        return _pcv_fopen_unguarded(stream, unused1, unused2, name, mode, must_open);
    });
    if (opened < 0 && must_open) {
        std::fprintf(stderr, "%s: not enough memory\n", name ? name : "");
        std::exit(1);
    }
    return opened < 0 ? 0 : opened;
}

ORLITH_API void _pcv_fread_n(FILE *stream, void *buf, size_t size, void *dest, size_t count)
{
    guarded([&] { _pcv_fread_n_unguarded(stream, buf, size, dest, count); });
}

ORLITH_API void _pcv_fread(FILE *stream, void *buf, size_t size)
{
    guarded([&] { _pcv_fread_unguarded(stream, buf, size); });
}

ORLITH_API void _pcv_fwrite(FILE *stream, const void *data, size_t size)
{
    guarded([&] { _pcv_fwrite_unguarded(stream, data, size); });
}

ORLITH_API void _pcv_reset(FILE *stream, void *buf, size_t size)
{
    guarded([&] { _pcv_reset_unguarded(stream, buf, size); });
}

ORLITH_API void _pcv_fseek(FILE *stream, void *buf, size_t size, int32_t offset, int origin)
{
    guarded([&] { _pcv_fseek_unguarded(stream, buf, size, offset, origin); });
}

ORLITH_API int32_t _pcv_round(double x)
{
    return guarded(0, [&] { return _pcv_round_unguarded(x); });
}

ORLITH_API void olfirstword(void)
{
    guarded([&] { olfirstword_unguarded(); });
}

ORLITH_API void olafterinit(void)
{
    guarded([&] { olafterinit_unguarded(); });
}

ORLITH_API void ollastword(void)
{
    guarded([&] { ollastword_unguarded(); });
}

} // extern "C"
