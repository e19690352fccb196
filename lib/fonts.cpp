// fonts.cpp - the font file openers: TFM and VF files for the TeX-family
// programs, PK fonts for the DVI tools.
//
// A font file name may name its own search path: "[section]value:file" takes
// the path from that value of the configuration store.  A TFM file that
// cannot be found is made on demand by the font metric generator, which the
// opener starts and waits for before it searches once more.  That is the one
// place where the library starts a program, and the font name comes from a
// TeX document, so only a plain font name ever reaches the generator.
//
// TFM files and PK fonts found where generated files live (the user's cache,
// ROOT/var) are used only when nobody but root and this user could have put
// them there or changed them; any other is passed over as if it were not
// there, and the search goes on along the path.
#include "ascii.h"
#include "file_kinds.h"
#include "internal.h"
#include "pk_template.h"
#include "plain_name.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/process.h"
#include "platform/trust.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace orlith {
namespace {

// What tells the TFM and VF openers apart: where each takes its search path
// from (its kind's store value), what it searches for when the caller's name
// does not say, and whether it makes a missing file.
struct OpenerDefaults {
    const char *section;
    const char *value_name;
    const char *file_name;
    bool makes_missing;
};

constexpr OpenerDefaults defaults_of(kinds::Opener opener, const char *file_name)
{
    const kinds::FileKind *kind = kinds::kind_opened_by(opener);
    return {kind->section, kind->value, file_name, kind->maker == kinds::Maker::metric};
}

constexpr OpenerDefaults tfm_defaults = defaults_of(kinds::Opener::tfm, "fixme.tfm");
constexpr OpenerDefaults vf_defaults = defaults_of(kinds::Opener::vf, "fixme.vf");

// A parsed font file name.  The fields point into the private copy, which
// lives as long as the object; the caller's string is never written.
class FontRequest {
public:
    FontRequest(const char *name, const OpenerDefaults &defaults)
        : copy_(name ? name : ""), section_(const_cast<char *>(defaults.section)),
          value_name_(const_cast<char *>(defaults.value_name)),
          file_name_(const_cast<char *>(defaults.file_name))
    {
        parse_web_filename(copy_.data(), &section_, &value_name_, &file_name_);
    }
    FontRequest(const FontRequest &) = delete;
    FontRequest &operator=(const FontRequest &) = delete;

    const char *section() const { return section_; }
    const char *value_name() const { return value_name_; }
    const char *file_name() const { return file_name_; }

private:
    std::string copy_;
    char *section_;
    char *value_name_;
    char *file_name_;
};

bool read_value(const char *section, const char *name, char *buffer, unsigned int capacity)
{
    return get_cfg_value(section, name, buffer, capacity, nullptr) != nullptr;
}

// The search path the request names, read into BUFFER.
bool read_search_path(const FontRequest &request, char (&buffer)[ORLITH_SEARCH_PATH_BUFFER])
{
    return read_value(request.section(), request.value_name(), buffer, sizeof buffer);
}

std::string root_directory()
{
    char root[ORLITH_PATH_BUFFER];
    return read_value("Orlith", "Root Directory", root, sizeof root) ? std::string(root)
                                                                    : std::string();
}

// NAME along SEARCH_PATH as find_file finds it, but never a generated file
// that this user cannot trust: when the first answer is one, the path is
// searched again element by element, each such answer passed over.
bool find_usable_file(const char *name, const char *search_path, char *found)
{
    return sys::find_usable(name, search_path, root_directory(), debug_switch, found, find_file);
}

// Opens FOUND for binary reading into FILE and primes its buffer variable
// with the first byte, as a Pascal reset does.  An empty file still opens; a
// directory is no font file (reading it would end the program).
bool open_into_record(pcv_file *file, const char *found)
{
    if (const auto status = sys::file_status(found); status && status->is_directory)
        return false;
    std::FILE *stream = open_file(found, "rb");
    if (!stream)
        return false;
    file->stream = stream;
    _pcv_fread(stream, &file->buf, 1);
    return true;
}

// The generator's font argument: the file name cut at its first ".tfm".
// Nothing when the name is too long for a path or not a plain font name.
std::optional<std::string> generator_font_argument(std::string_view file_name)
{
    if (file_name.size() >= ORLITH_PATH_BUFFER)
        return std::nullopt;
    std::string font(file_name.substr(0, file_name.find(".tfm")));
    if (!names::is_plain_name(font))
        return std::nullopt;
    return font;
}

// Starts the font metric generator for FONT and waits for it.  True only
// when it ran and ended with status 0.
bool generate_tfm(const std::string &font)
{
    char temp_dir[ORLITH_PATH_BUFFER];
    char root[ORLITH_PATH_BUFFER];
    if (!read_value("TeX", "Font Metric Temp Dir", temp_dir, sizeof temp_dir))
        return false;
    if (!read_value("Orlith", "Root Directory", root, sizeof root))
        return false;
    const std::string generator = sys::program_path(root, "Kilnmetric");
    if (generator.size() >= ORLITH_PATH_BUFFER)
        return false;
    // A user who may not write the machine-wide directory makes the file in
    // the same place of the user's own cache, which the path also names.
    const std::string destination = sys::generated_destination(temp_dir, root, "tfm");
    const int status = sys::run_program(generator, {generator, "-v", "-D", destination, font});
    if (status < 0 && debug_switch)
        std::fprintf(stderr, "cannot start %s: %s\n", generator.c_str(),
                     sys::last_error_text().c_str());
    return status == 0;
}

} // namespace

std::optional<std::string> expand_pk_template(std::string_view pattern, const char *mode,
                                              int32_t dpi, std::size_t limit)
{
    return pk::expand_template(pattern, mode, dpi, limit);
}

namespace {

// What the exports do; each export runs it through the guard.

void parse_web_filename_unguarded(char *name, char **section, char **value_name, char **file_name)
{
    if (!name)
        return;
    if (name[0] != '[') {
        if (file_name)
            *file_name = name;
        return;
    }

    char *p = name + 1;
    while (*p == ']')
        ++p;
    if (*p == '\0')
        return; // no section
    char *const section_start = p;
    while (*p && *p != ']')
        ++p;
    const bool section_closed = *p == ']';
    if (section_closed)
        *p++ = '\0';
    if (section)
        *section = section_start;
    if (!section_closed)
        return;

    while (*p == ':')
        ++p;
    if (*p == '\0')
        return; // no value name
    char *const value_start = p;
    while (*p && *p != ':')
        ++p;
    const bool value_closed = *p == ':';
    if (value_closed)
        *p++ = '\0';
    if (value_name)
        *value_name = value_start;
    // Without the ':' after the value name there is no file name; the
    // caller's default stays.
    if (value_closed && file_name)
        *file_name = p;
}

// Finds the file the caller's NAME asks for along its search path, makes it
// when the opener makes missing files and it is not there, and opens it
// into FILE.
int open_font_file(pcv_file *file, const char *name, const OpenerDefaults &defaults)
{
    if (!file)
        return 0;
    const FontRequest request(name, defaults);
    char search_path[ORLITH_SEARCH_PATH_BUFFER];
    if (!read_search_path(request, search_path))
        return 0;
    char found[ORLITH_PATH_BUFFER];
    if (!find_usable_file(request.file_name(), search_path, found)) {
        if (!defaults.makes_missing)
            return 0;
        const auto font = generator_font_argument(request.file_name());
        if (!font || !generate_tfm(*font))
            return 0;
        // The file name database is not reloaded, so the new file is found
        // on the disk, when the search path covers the directory it went to.
        if (!find_usable_file(request.file_name(), search_path, found))
            return 0;
    }
    return open_into_record(file, found) ? 1 : 0;
}

int find_pk_file_unguarded(const char *font, const char *mode, int32_t dpi, char *result)
{
    if (!font || !result)
        return 0;
    const std::string pk_name = std::string(font) + ".pk";
    if (pk_name.size() >= ORLITH_PATH_BUFFER)
        return 0;

    char configured[ORLITH_PATH_BUFFER];
    const kinds::FileKind &pk_kind = *kinds::kind_opened_by(kinds::Opener::pk);
    const char *pattern = get_cfg_value(pk_kind.section, pk_kind.value, configured,
                                        sizeof configured, nullptr);
    if (!pattern)
        pattern = get_cfg_value("dvips", "texpks", configured, sizeof configured, nullptr);
    if (!pattern)
        pattern = "fixme";

    const std::string_view pattern_text(pattern);
    const auto search_path =
        expand_pk_template(pattern_text, mode, dpi, pattern_text.size() + ORLITH_PATH_BUFFER - 1);
    if (!search_path)
        return 0;
    return find_usable_file(pk_name.c_str(), search_path->c_str(), result) ? 1 : 0;
}

} // namespace
} // namespace orlith

using namespace orlith;

extern "C" {

ORLITH_API void parse_web_filename(char *name, char **section, char **value_name, char **file_name)
{
    guarded([&] { parse_web_filename_unguarded(name, section, value_name, file_name); });
}

ORLITH_API int olopentfmfil(pcv_file *file, const char *name)
{
    return guarded(0, [&] { return open_font_file(file, name, tfm_defaults); });
}

ORLITH_API int olopenvffile(pcv_file *file, const char *name)
{
    return guarded(0, [&] { return open_font_file(file, name, vf_defaults); });
}

ORLITH_API int find_pk_file(const char *font, const char *mode, int32_t dpi, char *result)
{
    return guarded(0, [&] { return find_pk_file_unguarded(font, mode, dpi, result); });
}

} // extern "C"
