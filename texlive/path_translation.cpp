// path_translation.cpp - the store's search paths in TeX Live's form.
#include "path_translation.h"

#include "home_element.h"
#include "messages.h"
#include "pk_template.h"
#include "platform.h"

#include <optional>

namespace orlith::texlive {

namespace {

// TeX Live reads ':' as a separator, '$' as a variable, braces as
// alternatives and a leading "!!" as "the ls-R database only": a directory
// holding them would be searched as something else, so it is refused.
std::optional<char> foreign_character(std::string_view element)
{
    for (char c : element)
        if (c == ':' || c == '$' || c == '{' || c == '}')
            return c;
    if (element.substr(0, 2) == "!!")
        return '!';
    return std::nullopt;
}

// The PK template's "%m" becomes TeX Live's mode variable; a last component
// "dpi%d" is left to TeX Live, which looks for dpiDPI/FONT.pk below each
// directory itself; any other "%d" becomes the resolution variable.  The
// rest is read as the library reads the template (an unknown "%x" is
// "whatcontrol" there too).
std::string pk_element(const std::string &element)
{
    std::string text = element;
    while (text.size() > 1 && text.back() == '/' && text[text.size() - 2] != '/')
        text.pop_back();
    if (text.size() >= 6 && text.compare(text.size() - 6, 6, "/dpi%d") == 0)
        text.resize(text.size() - 6);
    return *pk::expand_percent_template(text, [](char letter) {
        return pk::search_template_piece(letter, "$MAKETEX_MODE", "${KPATHSEA_DPI}");
    });
}

} // namespace

std::string home_expanded(const std::string &element)
{
    if (home::is_home_element(element))
        return home::in_home_directory(element, sys::home_directory_choices().front());
    return sys::cache_expanded(element).value_or(element);
}

std::string texlive_path(const StoreValue &value, const std::string &path, bool pk_template)
{
    std::string out;
    // An empty element would bring in TeX Live's defaults: it is dropped.
    for (const auto &element : search_path::store_elements(path)) {
        std::string directory = home_expanded(element);
        if (const auto c = foreign_character(directory))
            fail("value " + quoted(value.name) + " of section " + quoted(value.section) +
                 " in " + sys::store_location() + ": the directory '" + directory +
                 "' cannot be handed to TeX Live's programs (they read '" + *c +
                 "' as part of a search path)");
        if (pk_template)
            directory = pk_element(directory);
        if (!out.empty())
            out += ':';
        out += directory;
    }
    if (out.empty())
        missing(value);
    return out;
}

std::string element_directory(const std::string &element)
{
    std::string directory = home_expanded(element);
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return directory;
}

std::string with_default(std::string_view user, std::string_view default_path)
{
    std::string filled(user);
    const std::string fallback(default_path);
    if (filled.starts_with(':'))
        filled.insert(0, fallback);
    else if (filled.ends_with(':'))
        filled += fallback;
    else if (const auto doubled = filled.find("::"); doubled != std::string::npos)
        filled.insert(doubled + 1, fallback);
    std::string out;
    search_path::for_each_element(filled, search_path::texlive_separator,
                                  search_path::EmptyElements::dropped,
                                  [&](std::string_view element) {
                                      if (!out.empty())
                                          out += search_path::texlive_separator;
                                      out.append(element);
                                      return false;
                                  });
    return out;
}

std::string absolute(const std::string &path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    const auto here = sys::current_directory();
    return here ? *here + "/" + path : path;
}

} // namespace orlith::texlive
