// own_path.cpp - a path the program names itself (kpse_path_search),
// answered by the front when some directory of it lies below the root.
#include "front.h"


namespace orlith::front {
namespace {

// A path in TeX Live's form (':' between directories, already expanded) in
// the store's, when the front can answer along it: some directory of it
// lies below the root, and none is one of the path library's own forms
// ("!!" for its databases alone, variables and braces left unexpanded).
std::optional<std::vector<std::string>> own_elements(const char *path)
{
    const char *why = nullptr;
    auto elements = texlive_path_elements(path, why);
    if (!elements)
        return std::nullopt;
    for (const auto &element : *elements)
        if (covered_by_database(element))
            return elements;
    return std::nullopt;
}

} // namespace

char *path_search_answer(kpathsea kpse, const char *path, const char *name, boolean must_exist,
                         bool &answered)
{
    answered = false;
    if (!kpse || !name || !*name || asking_path_library())
        return nullptr;
    try {
        const auto elements = own_elements(path);
        if (!elements)
            return nullptr;
        answered = true;
        const std::vector<std::string> names{name};
        const auto found =
            is_explicit(name) ? explicit_file(kpse, names) : search_elements(*elements, names, must_exist);
        say("kpathsea front: %s -> %s\n", name, found ? found->c_str() : "not found");
        return found ? copy_for_caller(*found) : nullptr;
    } catch (...) {
        answered = false;
        return nullptr;
    }
}

} // namespace orlith::front
