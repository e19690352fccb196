// huge_pages.cpp - the huge page tunable in the started program's
// environment.
#include "huge_pages.h"

#include "platform/launch.h"

#include <cstdlib>

namespace orlith::texlive {

namespace {

bool names_tunable(std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view item = list.substr(0, colon);
        if (item.substr(0, item.find('=')) == name)
            return true;
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

std::string with_huge_pages(std::string_view current)
{
    if (names_tunable(current, huge_page_tunable))
        return std::string(current);
    std::string value(current);
    if (!value.empty())
        value += ':';
    value += huge_page_tunable;
    value += "=1";
    return value;
}

void ask_for_huge_pages()
{
    const char *current = std::getenv("GLIBC_TUNABLES");
    sys::set_environment("GLIBC_TUNABLES", with_huge_pages(current ? current : "").c_str());
}

} // namespace orlith::texlive
