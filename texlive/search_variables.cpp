// search_variables.cpp - the store's search paths in TeX Live's variables:
// the user's own settings kept around the store's path, the user's tree
// where TEXMFHOME puts it, formats only where they are trusted, and the
// --first directories ahead of all.
#include "search_variables.h"

#include "format_trust.h"
#include "path_syntax.h"
#include "path_translation.h"
#include "platform.h"
#include "store_snapshot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::texlive {

namespace {

// PATH with the --first directories given for VARIABLE before it, in the
// order given.
std::string with_firsts(const std::vector<FirstDirectory> &firsts, std::string_view variable,
                        const std::string &path)
{
    std::string before;
    for (const auto &first : firsts)
        if (first.variable == variable)
            before += first.directory + ':';
    return before + path;
}

// The user's own tree as TeX Live finds it: orlith-setup writes its
// directories as "~/texmf/SUB" (TeX Live's default TEXMFHOME), and a
// TEXMFHOME the user sets (one directory) takes that place, as it does on
// TeX Live alone.  A TEXMFHOME of several trees or with variables is left
// as it is: the store's ~/texmf stays.
std::string with_users_tree(const std::string &stored)
{
    const char *home_tree = std::getenv("TEXMFHOME");
    if (!home_tree || home_tree[0] != '/' || std::strpbrk(home_tree, ":;{}$!,"))
        return stored;
    constexpr std::string_view default_tree = "~/texmf";
    std::string out;
    for (const auto &element : search_path::store_elements(stored)) {
        if (!out.empty())
            out += ';';
        const std::string_view view = element;
        if (search_path::in_directory(view, default_tree))
            out += home_tree + element.substr(default_tree.size());
        else
            out += element;
    }
    return out;
}

// VARIABLE, and each of its forms for one program (TEXINPUTS.pdflatex),
// which TeX Live's path library takes before it: the user's own setting with
// its empty element standing for the store's path STORED, or STORED alone
// where the user set nothing.
void set_search_path(const char *variable, const std::string &stored,
                     const std::vector<FirstDirectory> &firsts)
{
    const auto user_or_stored = [&](const char *name) {
        const char *user = std::getenv(name);
        return user && *user ? with_default(user, stored) : stored;
    };
    for (const auto &name : sys::environment_names(std::string(variable) + "."))
        sys::set_environment(name.c_str(),
                             with_firsts(firsts, variable, user_or_stored(name.c_str())).c_str());
    sys::set_environment(variable, with_firsts(firsts, variable, user_or_stored(variable)).c_str());
}

// The formats' path as TeX Live's default has it, the current directory
// first (where a user dumps a format of a document's preamble), then this
// user's own format directory and the store's;
// or the user's own TEXFORMATS (its form for PROGRAM before it), its empty
// element standing for that default.  TeX runs what a format holds, so of
// all of it only the directories nobody but this user and root can write
// to are searched.  The kpathsea front is handed the same directories in
// the store's form.
void set_format_path(const PathVariable &entry, const std::string &stored,
                     const std::vector<FirstDirectory> &firsts, const std::string &program)
{
    const std::string own_default = std::string(".") + search_path::texlive_separator +
                                    texlive_path(entry.value, format_dirs_with_users(stored), false);
    const std::string form =
        std::string(entry.variable) + "." + program.substr(program.find_last_of('/') + 1);
    const char *user = std::getenv(form.c_str());
    if (!user || !*user)
        user = std::getenv(entry.variable);
    const std::string wanted =
        with_firsts(firsts, entry.variable, user && *user ? with_default(user, own_default) : own_default);
    std::string judged;
    std::string judged_in_store_form;
    search_path::for_each_element(
        wanted, search_path::texlive_separator, search_path::EmptyElements::dropped,
        [&](std::string_view element) {
            const std::string directory(element);
            if (directory.find(search_path::store_separator) != std::string::npos ||
                !trusted_format_directory(directory))
                return false;
            if (!judged.empty()) {
                judged += search_path::texlive_separator;
                judged_in_store_form += search_path::store_separator;
            }
            judged += directory;
            judged_in_store_form += directory;
            return false;
        });
    if (judged.empty()) {
        // An empty TEXFORMATS would bring TeX Live's own default in.
        judged_in_store_form = user_format_directory();
        judged = texlive_path(entry.value, judged_in_store_form, false);
    }
    sys::set_environment("ORLITH_FORMAT_DIRS", judged_in_store_form.c_str());
    sys::set_environment(entry.variable, judged.c_str());
    if (std::getenv(form.c_str()))
        sys::set_environment(form.c_str(), judged.c_str());
}

// The glyphs' path: the store's PK input path, or its fallback.
void set_glyph_variables()
{
    auto pk = read_value(pk_input_value);
    const StoreValue &pk_value = pk ? pk_input_value : pk_input_fallback;
    if (!pk)
        pk = read_value(pk_input_fallback);
    if (!pk)
        missing(pk_input_value);
    const std::string glyphs = texlive_path(pk_value, *pk, true);
    sys::set_environment("PKFONTS", glyphs.c_str());
    sys::set_environment("GFFONTS", glyphs.c_str());
}

} // namespace

bool is_search_variable(const std::string &variable)
{
    return std::any_of(std::begin(path_variables), std::end(path_variables),
                       [&](const PathVariable &v) { return variable == v.variable; });
}

void set_search_variables(const std::vector<FirstDirectory> &firsts, const std::string &program)
{
    for (const auto &entry : path_variables) {
        std::optional<std::string> stored =
            entry.required ? required(entry.value) : read_value(entry.value);
        if (!stored || stored->find_first_not_of("; \t") == std::string::npos)
            continue;
        if (std::string_view(entry.variable) == "TEXFORMATS") {
            set_format_path(entry, *stored, firsts, program);
            continue;
        }
        set_search_path(entry.variable,
                        texlive_path(entry.value, with_users_tree(*stored), entry.pk_template),
                        firsts);
    }
    set_glyph_variables();
}

} // namespace orlith::texlive
