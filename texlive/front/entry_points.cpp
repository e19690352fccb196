// entry_points.cpp - the path library's look-up entry points the front
// exports (front.map): each takes the front's answer, or the path
// library's where the front has none to give.
#include <cstdio>
#include <cstdlib>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

using namespace orlith::front;

namespace {

// The front's answer (ANSWER sets its flag when it has one), else the path
// library's own (PATH_LIBRARY), its databases read first since it searches
// with them.
template <typename Answer, typename PathLibrary>
string front_or_path_library(kpathsea kpse, Answer answer, PathLibrary path_library)
{
    bool answered = false;
    char *found = answer(answered);
    if (answered)
        return found;
    read_databases(kpse);
    return path_library();
}

} // namespace

// ---------------------------------------------------------------------------
// The entry points the programs call
// ---------------------------------------------------------------------------

extern "C" {

__attribute__((visibility("default"))) string kpathsea_find_file(kpathsea kpse, const_string name,
                                                                  kpse_file_format_type format,
                                                                  boolean must_exist)
{
    return front_or_path_library(
        kpse,
        [&](bool &answered) { return find_file_answer(kpse, name, format, must_exist, answered); },
        [&] { return NEXT(kpathsea_find_file)(kpse, name, format, must_exist); });
}

__attribute__((visibility("default"))) string kpse_find_file(const_string name,
                                                              kpse_file_format_type format,
                                                              boolean must_exist)
{
    return kpathsea_find_file(default_instance(), name, format, must_exist);
}

// All answers (kpsewhich -all) stay with the path library: the database
// gives the first.
__attribute__((visibility("default"))) string *
kpathsea_find_file_generic(kpathsea kpse, const_string name, kpse_file_format_type format,
                           boolean must_exist, boolean all)
{
    if (!all) {
        bool answered;
        char *found = find_file_answer(kpse, name, format, must_exist, answered);
        if (answered) {
            auto *list = static_cast<string *>(std::malloc(2 * sizeof(string)));
            if (list) {
                list[0] = found;
                list[1] = nullptr;
                return list;
            }
            std::free(found);
        }
    }
    read_databases(kpse);
    return NEXT(kpathsea_find_file_generic)(kpse, name, format, must_exist, all);
}

__attribute__((visibility("default"))) string *
kpse_find_file_generic(const_string name, kpse_file_format_type format, boolean must_exist,
                       boolean all)
{
    return kpathsea_find_file_generic(default_instance(), name, format, must_exist, all);
}

// A file the front finds is opened here; one it cannot find is left to the
// path library, whose message and exit the program expects.
__attribute__((visibility("default"))) FILE *kpathsea_open_file(kpathsea kpse, const_string name,
                                                                 kpse_file_format_type format)
{
    bool answered;
    char *found = find_file_answer(kpse, name, format, true, answered);
    if (found) {
        FILE *stream = std::fopen(found, kpse->format_info[format].binmode ? "rb" : "r");
        std::free(found);
        if (stream)
            return stream;
    }
    read_databases(kpse);
    return NEXT(kpathsea_open_file)(kpse, name, format);
}

__attribute__((visibility("default"))) FILE *kpse_open_file(const_string name,
                                                             kpse_file_format_type format)
{
    return kpathsea_open_file(default_instance(), name, format);
}

__attribute__((visibility("default"))) string kpathsea_find_glyph(kpathsea kpse,
                                                                   const_string font_name,
                                                                   unsigned dpi,
                                                                   kpse_file_format_type format,
                                                                   kpse_glyph_file_type *glyph_file)
{
    return front_or_path_library(
        kpse,
        [&](bool &answered) {
            return find_glyph_answer(kpse, font_name, dpi, format, glyph_file, answered);
        },
        [&] { return NEXT(kpathsea_find_glyph)(kpse, font_name, dpi, format, glyph_file); });
}

__attribute__((visibility("default"))) string kpse_find_glyph(const_string font_name, unsigned dpi,
                                                               kpse_file_format_type format,
                                                               kpse_glyph_file_type *glyph_file)
{
    return kpathsea_find_glyph(default_instance(), font_name, dpi, format, glyph_file);
}

__attribute__((visibility("default"))) string kpathsea_path_search(kpathsea kpse,
                                                                    const_string path,
                                                                    const_string name,
                                                                    boolean must_exist)
{
    return front_or_path_library(
        kpse,
        [&](bool &answered) { return path_search_answer(kpse, path, name, must_exist, answered); },
        [&] { return NEXT(kpathsea_path_search)(kpse, path, name, must_exist); });
}

__attribute__((visibility("default"))) string kpse_path_search(const_string path,
                                                                const_string name,
                                                                boolean must_exist)
{
    return kpathsea_path_search(default_instance(), path, name, must_exist);
}

// Every answer along a path stays with the path library, its databases read
// first.
__attribute__((visibility("default"))) string *kpathsea_all_path_search(kpathsea kpse,
                                                                         const_string path,
                                                                         const_string name)
{
    read_databases(kpse);
    return NEXT(kpathsea_all_path_search)(kpse, path, name);
}

__attribute__((visibility("default"))) string *kpse_all_path_search(const_string path,
                                                                     const_string name)
{
    return kpathsea_all_path_search(default_instance(), path, name);
}

__attribute__((visibility("default"))) string *
kpathsea_path_search_list_generic(kpathsea kpse, const_string path, const_string *names,
                                  boolean must_exist, boolean all)
{
    read_databases(kpse);
    return NEXT(kpathsea_path_search_list_generic)(kpse, path, names, must_exist, all);
}

} // extern "C"
