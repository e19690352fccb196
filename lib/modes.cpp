// modes.cpp - the METAFONT modes: listing the output devices that modes.mf
// defines, and storing the chosen one in the user's .dvipsrc.
//
// Both files are read a whole line at a time, however long the line, so a
// piece of a long line is never judged as a line of its own.  The .dvipsrc
// rewrite goes through a replacement file beside it: the user's file is
// always either the old version or the new one, even when the process is
// killed half way.
#include "ascii.h"
#include "dvipsrc_reader.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/safe_write.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace orlith {
namespace {

// Reads the next line of STREAM into LINE, its line feed included, whatever
// its length and whatever bytes it holds.  False at the end of the file.
bool read_whole_line(std::FILE *stream, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(stream)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return !line.empty();
}

// ---------------------------------------------------------------------------
// modes.mf
// ---------------------------------------------------------------------------

using ascii::is_digit;
using ascii::is_letter;

// The text of a modes.mf line as the rules judge it: up to its line feed
// (and a carriage return before it, which a text-mode read drops), and up
// to a NUL byte, which ends the text the way it ends a C string.
std::string_view line_text(const std::string &line)
{
    std::string_view text(line);
    text = text.substr(0, text.find('\0'));
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

// A decimal number of modes.mf at POS of TEXT ("300", "118.11", ".841"),
// read by hand so that no locale decides the decimal point.  POS moves past
// it.
struct Decimal {
    int64_t whole = 0; // the digits before the point, at most 2^31 - 1
    double value = 0;
    bool has_fraction = false;
};

Decimal read_decimal(std::string_view text, std::size_t &pos)
{
    Decimal number;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        number.whole = std::min<int64_t>(number.whole * 10 + (text[pos] - '0'), INT32_MAX);
        number.value = number.value * 10 + (text[pos] - '0');
    }
    if (pos + 1 < text.size() && text[pos] == '.' && is_digit(text[pos + 1])) {
        number.has_fraction = true;
        double scale = 0.1;
        for (++pos; pos < text.size() && is_digit(text[pos]); ++pos, scale /= 10)
            number.value += (text[pos] - '0') * scale;
    }
    return number;
}

// Where the number after the first WORD of TEXT begins: its first digit,
// or the point before it (".841").  npos when no digit follows.
std::size_t number_start(std::string_view text, std::string_view word)
{
    std::size_t i = text.find(word);
    if (i == std::string_view::npos)
        return i;
    while (i < text.size() && !is_digit(text[i]))
        ++i;
    if (i == text.size())
        return std::string_view::npos;
    return (i > 0 && text[i - 1] == '.') ? i - 1 : i;
}

// The whole number at the first digit after WORD: 0 when no digit follows,
// 2147483647 for a run of digits beyond the 32-bit range, and a fraction
// cut off (118.11 gives 118).
int32_t resolution_after(std::string_view text, std::string_view word)
{
    std::size_t pos = number_start(text, word);
    if (pos == std::string_view::npos)
        return 0;
    if (text[pos] == '.')
        ++pos; // the digits, not the point
    return static_cast<int32_t>(read_decimal(text, pos).whole);
}

std::size_t skip_blanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    return pos;
}

// The vertical resolution that an aspect_ratio line gives a mode whose
// horizontal resolution is HORIZONTAL.  modes.mf mostly writes the ratio as
// "V / pixels_per_inch", whose first number is the vertical resolution
// itself; a few devices write the ratio as a number ("0.5", ".841") or as a
// quotient of numbers ("4/3"), and taking that first number would give a
// vertical resolution of 0, 4 or 841.  Those forms are evaluated against the
// horizontal resolution instead, and leave the vertical resolution as it is
// (nothing) while the horizontal one is not known.  A plain whole number is
// taken as it stands.
std::optional<int32_t> vertical_resolution_after(std::string_view text, int32_t horizontal)
{
    constexpr std::string_view word = "aspect_ratio";
    const int32_t first_number = resolution_after(text, word);
    std::size_t pos = number_start(text, word);
    if (pos == std::string_view::npos)
        return 0;
    const Decimal first = read_decimal(text, pos);
    double ratio = first.value;
    bool is_ratio = first.has_fraction;
    pos = skip_blanks(text, pos);
    if (pos < text.size() && text[pos] == '/') {
        pos = skip_blanks(text, pos + 1);
        if (text.substr(pos).starts_with("pixels_per_inch"))
            return first_number;
        if (pos < text.size() && (is_digit(text[pos]) || text[pos] == '.')) {
            const Decimal divisor = read_decimal(text, pos);
            if (divisor.value > 0) {
                ratio /= divisor.value;
                is_ratio = true;
            }
        }
    }
    if (!is_ratio)
        return first_number;
    if (horizontal <= 0)
        return std::nullopt;
    // A ratio beyond the range, and one of two numbers beyond any range
    // (infinity over infinity is no number at all), is clamped as every
    // number of the reader is.
    const double vertical = std::floor(ratio * horizontal + 0.5);
    return vertical < INT32_MAX ? static_cast<int32_t>(vertical) : INT32_MAX;
}

struct ModeHeader {
    std::string_view name;
    std::string_view description;
};

// A "mode_def" line that opens a listed entry: the name is the run of letters
// after "mode_def", the description the text after the "%\[" marker.
std::optional<ModeHeader> parse_mode_def(std::string_view text)
{
    constexpr std::string_view keyword = "mode_def";
    constexpr std::string_view marker = "%\\[";
    if (text.substr(0, keyword.size()) != keyword)
        return std::nullopt;
    std::size_t i = keyword.size();
    while (i < text.size() && !is_letter(text[i]))
        ++i;
    if (i == text.size())
        return std::nullopt;
    const std::size_t name_start = i;
    while (i < text.size() && is_letter(text[i]))
        ++i;
    if (i == text.size())
        return std::nullopt; // nothing after the name
    ModeHeader header;
    header.name = text.substr(name_start, i - name_start);
    if (header.name == "help")
        return std::nullopt;
    const std::string_view rest = text.substr(i + 1); // the character after the name goes
    std::size_t at = rest.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    at += marker.size();
    while (at < rest.size() && ascii::is_space(rest[at]))
        ++at;
    header.description = rest.substr(at);
    return header;
}

char *copy_string(std::string_view text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

void release_open_entry(metafont_mode &mode)
{
    std::free(mode.name);
    std::free(mode.description);
    mode.name = nullptr;
    mode.description = nullptr;
}

// Reads the lines of STREAM into MODES while there is room; STORED counts the
// complete modes, INSIDE tells that modes[STORED] is open.
void read_mode_lines(std::FILE *stream, metafont_mode *modes, unsigned int count,
                     unsigned int &stored, bool &inside)
{
    std::string line;
    while (stored < count && read_whole_line(stream, line)) {
        const std::string_view text = line_text(line);
        metafont_mode &current = modes[stored];
        if (!inside) {
            const auto header = parse_mode_def(text);
            if (!header)
                continue;
            current.name = copy_string(header->name);
            current.description = copy_string(header->description);
            // Both resolutions start at 0, so a definition without a
            // pixels_per_inch line never hands out what the record held.
            current.horizontal_resolution = 0;
            current.vertical_resolution = 0;
            if (!current.name || !current.description) {
                release_open_entry(current);
                break; // out of memory: what is complete stands
            }
            inside = true;
        } else if (text.substr(0, 7) == "enddef;") {
            ++stored;
            inside = false;
        } else if (current.horizontal_resolution == 0 &&
                   text.find("pixels_per_inch") != std::string_view::npos) {
            current.horizontal_resolution = resolution_after(text, "pixels_per_inch");
            current.vertical_resolution = current.horizontal_resolution;
        } else if (text.find("aspect_ratio") != std::string_view::npos) {
            if (const auto vertical =
                    vertical_resolution_after(text, current.horizontal_resolution))
                current.vertical_resolution = *vertical;
        }
    }
}

} // namespace

// Reads the modes of STREAM into MODES; returns the number of complete ones.
int read_modes(std::FILE *stream, metafont_mode *modes, unsigned int count)
{
    unsigned int stored = 0;
    bool inside = false;
    // Out of memory for a line: what is complete stands, as when a copy of
    // a name cannot be made.
    try {
        read_mode_lines(stream, modes, count, stored, inside);
    } catch (const std::bad_alloc &) {
    }
    // An entry still open at the end is not part of the result.
    if (inside)
        release_open_entry(modes[stored]);
    return static_cast<int>(stored);
}

namespace {

// ---------------------------------------------------------------------------
// .dvipsrc
// ---------------------------------------------------------------------------

std::string dvipsrc_path()
{
    return home_directory() + sys::path_separator + ".dvipsrc";
}

// A mode name goes onto one line of .dvipsrc: it must be there and must not
// hold a line break or other control character that would split or garble
// the line.
bool is_storable_mode_name(const char *name)
{
    if (!name || !*name)
        return false;
    for (const char *p = name; *p; ++p) {
        if (ascii::is_control(*p))
            return false;
    }
    return true;
}

bool write_text(std::FILE *out, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

std::string mode_line(const metafont_mode &mode)
{
    return std::string("M ") + mode.name + "\n";
}

std::string resolution_line(const metafont_mode &mode)
{
    return "D " + std::to_string(mode.horizontal_resolution) + "\n";
}

} // namespace

// Copies IN to OUT, every "M" and "D" line replaced by the mode's.
bool copy_with_mode(std::FILE *in, std::FILE *out, const metafont_mode &mode)
{
    std::string line;
    while (read_whole_line(in, line)) {
        bool ok;
        if (dvipsrc::is_option_line(line, dvipsrc::mode_letter))
            ok = write_text(out, mode_line(mode));
        else if (dvipsrc::is_option_line(line, dvipsrc::resolution_letter))
            ok = write_text(out, resolution_line(mode));
        else
            ok = write_text(out, line);
        if (!ok)
            return false;
    }
    return !std::ferror(in) && !std::ferror(out);
}

namespace {

int create_dvipsrc(const std::string &path, const metafont_mode &mode)
{
    sys::ReplacementFile replacement;
    if (!replacement.open(path) || !write_text(replacement.stream(), mode_line(mode)))
        return -1;
    return replacement.commit() ? 0 : -1;
}

int rewrite_dvipsrc(const std::string &path, const metafont_mode &mode)
{
    sys::ReplacementFile replacement;
    {
        const sys::UniqueFile in(open_file(path.c_str(), "rb"));
        if (!in.get())
            return -1;
        if (!replacement.open(path))
            return -1;
        if (!copy_with_mode(in.get(), replacement.stream(), mode))
            return -1; // the unfinished replacement goes, the old file stays
    } // closed before it is replaced: Windows replaces no file that is open
    return replacement.commit() ? 0 : -1;
}


// What the exports do; each export runs it through the guard.

int get_metafont_modes_unguarded(metafont_mode *modes, unsigned int count)
{
    char search_path[ORLITH_SEARCH_PATH_BUFFER];
    if (!get_cfg_value("METAFONT", "Input Dirs", search_path, sizeof search_path, nullptr))
        return -1;
    char found[ORLITH_PATH_BUFFER];
    if (!find_file("modes.mf", search_path, found))
        return -1;
    if (const auto status = sys::file_status(found); status && status->is_directory)
        return -1;
    const sys::UniqueFile in(open_file(found, "r"));
    if (!in.get())
        return -1;
    return read_modes(in.get(), modes, modes ? count : 0);
}

int set_metafont_mode_unguarded(const metafont_mode *mode)
{
    if (!mode || !is_storable_mode_name(mode->name))
        return -1;
    const std::string path = dvipsrc_path();
    if (!sys::path_exists(path.c_str()))
        return create_dvipsrc(path, *mode);
    return rewrite_dvipsrc(path, *mode);
}

} // namespace
} // namespace orlith

using namespace orlith;

extern "C" {

ORLITH_API int get_metafont_modes(metafont_mode *modes, unsigned int count)
{
    return guarded(-1, [&] { return get_metafont_modes_unguarded(modes, count); });
}

ORLITH_API int set_metafont_mode(const metafont_mode *mode)
{
    return guarded(-1, [&] { return set_metafont_mode_unguarded(mode); });
}

} // extern "C"
