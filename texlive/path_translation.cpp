// path_translation.cpp - the store's search paths in TeX Live's form.
#include "path_translation.h"

#include "home_element.h"
#include "messages.h"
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
// directory itself; any other "%d" becomes the resolution variable.
std::string pk_element(const std::string &element)
{
    std::string text = element;
    while (text.size() > 1 && text.back() == '/' && text[text.size() - 2] != '/')
        text.pop_back();
    if (text.size() >= 6 && text.compare(text.size() - 6, 6, "/dpi%d") == 0)
        text.resize(text.size() - 6);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            break;
        switch (text[i]) {
        case '%': out += '%'; break;
        case 'm': out += "$MAKETEX_MODE"; break;
        case 'd': out += "${KPATHSEA_DPI}"; break;
        default: break; // as find_pk_file: an unknown "%x" stands for nothing it can find
        }
    }
    return out;
}

} // namespace

std::vector<std::string> split_elements(std::string_view path)
{
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string element(path.substr(start, end - start));
        if (!element.empty()) // an empty element would bring in TeX Live's defaults
            elements.push_back(std::move(element));
        start = end + 1;
    }
    return elements;
}

std::string home_expanded(const std::string &element)
{
    if (home::is_home_element(element))
        return home::in_home_directory(element, sys::home_directory_choices().front());
    return sys::cache_expanded(element).value_or(element);
}

std::string texlive_path(const StoreValue &value, const std::string &path, bool pk_template)
{
    std::string out;
    for (const auto &element : split_elements(path)) {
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
    std::size_t start = 0;
    while (start <= filled.size()) {
        std::size_t end = filled.find(':', start);
        if (end == std::string::npos)
            end = filled.size();
        if (end > start) {
            if (!out.empty())
                out += ':';
            out.append(filled, start, end - start);
        }
        start = end + 1;
    }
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
