// preload.cpp - what the launcher added to load the front is taken back
// off as the front is loaded, so that the program's children start without it.
#include "platform.h"

#include <cstdlib>

// Last: the path library's header, which front.h includes, defines macros
// that the C++ headers must not see.
#include "front.h"

namespace orlith::front {
namespace {

// What the launcher added to LD_PRELOAD and LD_LIBRARY_PATH to load the
// front into the one program it starts is taken off again here, so that
// whatever that program starts is started without it: a TeX Live program
// among them comes through the launcher again, and the rest (shells, the
// generators' steps, which set up their own searches) owe the front
// nothing.
void take_off(const char *variable, const char *added)
{
    const char *value = std::getenv(variable);
    if (!value)
        return;
    const std::string_view text(value), prefix(added);
    if (text == prefix)
        sys::unset_environment(variable);
    else if (text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == ':')
        sys::set_environment(variable, std::string(text.substr(prefix.size() + 1)).c_str());
}

__attribute__((constructor)) void leave_children_alone()
{
    for (const auto &[variable, record] : {std::pair{"LD_PRELOAD", "ORLITH_FRONT_PRELOAD"},
                                           std::pair{"LD_LIBRARY_PATH", "ORLITH_FRONT_DIRECTORY"}}) {
        const char *added = std::getenv(record);
        if (!added)
            continue;
        const std::string copy = added;
        sys::unset_environment(record);
        take_off(variable, copy.c_str());
    }
}

} // namespace
} // namespace orlith::front
