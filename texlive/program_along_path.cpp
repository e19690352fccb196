// program_along_path.cpp - TeX Live's program found along PATH: the
// installation's bin directory and every launcher, whatever its name or
// place, passed over, and the mark that tells a launcher it was started in
// TeX Live's place.
#include "program_along_path.h"

#include "messages.h"
#include "path_syntax.h"
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlith::texlive {

namespace {

constexpr const char *launcher_name = "orlith-texlive";

// The directories of PATH as written, an empty one (the current directory)
// kept.
std::vector<std::string> path_texts()
{
    const char *path = std::getenv("PATH");
    return search_path::elements_of(path ? path : "", search_path::texlive_separator,
                                    search_path::EmptyElements::kept);
}

// The directories of PATH, each with the identity of the directory it names
// (none when it does not exist), taken once: one status call a directory,
// where resolving each name's links would cost one call a component.
struct PathDirectory {
    std::string text;
    std::optional<sys::FileIdentity> identity;
};

const std::vector<PathDirectory> &path_directories()
{
    static const std::vector<PathDirectory> directories = [] {
        std::vector<PathDirectory> list;
        for (auto &text : path_texts()) {
            auto identity = sys::file_identity(text.empty() ? "." : text.c_str());
            list.push_back({std::move(text), identity});
        }
        return list;
    }();
    return directories;
}

// Whether DIRECTORY is the installation's bin directory (whose identity is
// BIN), under whatever name.
bool is_bin(const PathDirectory &directory, const std::optional<sys::FileIdentity> &bin)
{
    return bin && directory.identity && directory.identity->device == bin->device &&
           directory.identity->node == bin->node;
}

std::string directory_of(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the two files hold the same bytes: one file under two names, or a
// copy.  Files of different sizes are told apart without being read.
bool same_content(const std::string &a, const std::string &b)
{
    const auto first = sys::file_identity(a.c_str());
    const auto second = sys::file_identity(b.c_str());
    if (!first || !second || first->size != second->size)
        return false;
    if (first->device == second->device && first->node == second->node)
        return true;
    const sys::UniqueFile one(sys::open_stream(a.c_str(), true, true, "rb"));
    const sys::UniqueFile two(sys::open_stream(b.c_str(), true, true, "rb"));
    if (!one.get() || !two.get())
        return false;
    char left[8192], right[8192];
    for (;;) {
        const std::size_t got = std::fread(left, 1, sizeof left, one.get());
        if (std::fread(right, 1, sizeof right, two.get()) != got ||
            std::memcmp(left, right, got) != 0)
            return false;
        if (got < sizeof left)
            return std::ferror(one.get()) == 0 && std::ferror(two.get()) == 0;
    }
}

// The wrappers are shell scripts that start the launcher beside them; each
// names it near its start.
bool is_wrapper_script(const std::string &path)
{
    const sys::UniqueFile stream(sys::open_stream(path.c_str(), true, true, "rb"));
    if (!stream.get())
        return false;
    char head[4096];
    const std::size_t got = std::fread(head, 1, sizeof head, stream.get());
    const std::string_view text(head, got);
    return text.substr(0, 2) == "#!" && text.find(launcher_name) != std::string_view::npos;
}

// Whether PATH is a launcher of some installation, whatever its name or
// place: a link to an orlith-texlive, a hard link or copy of the
// orlith-texlive beside it or of this one, or a wrapper.  Started in TeX
// Live's place it would look for TeX Live's program in its turn and could
// come back here.
bool is_launcher(const std::string &path, const std::optional<std::string> &self)
{
    const auto resolved = sys::canonical_path(path.c_str());
    if (!resolved)
        return false;
    if (base_name(resolved->c_str()) == launcher_name)
        return true;
    const std::string beside = directory_of(*resolved) + "/" + launcher_name;
    if ((self && same_content(*resolved, *self)) || same_content(*resolved, beside))
        return true;
    return is_wrapper_script(*resolved);
}

// A launcher marks the process it starts with its id and the program's
// name; the program started in its place keeps both.  A launcher that finds
// its own id and program there was started in TeX Live's place by a launcher
// for that program, through whatever programs replaced one another on the
// way: going on would loop.  Programs that TeX Live's programs start have ids
// of their own, so a TeX run that starts a TeX run (figures typeset by the
// document's own run) stays free to.
constexpr const char *launched_marker = "ORLITH_TEXLIVE_LAUNCHED";

std::string launch_mark(const std::string &program)
{
    return std::to_string(sys::process_id()) + " " + program;
}

} // namespace

std::string base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string real_program(const std::string &program, const std::string &bin)
{
    if (program.find('/') != std::string::npos)
        return program;
    const auto bin_identity = sys::file_identity(bin.c_str());
    const auto self = sys::canonical_path((bin + "/" + launcher_name).c_str());
    bool passed_launcher = false;
    for (const auto &directory : path_directories()) {
        if (is_bin(directory, bin_identity))
            continue;
        std::string candidate =
            (directory.text.empty() ? "." : directory.text) + "/" + program;
        if (!sys::is_executable(candidate.c_str()))
            continue;
        if (!is_launcher(candidate, self))
            return candidate;
        passed_launcher = true;
    }
    fail(program + " is not installed: no TeX Live program of that name along PATH (outside " +
         bin + (passed_launcher ? ", and passing over the launchers of other installations)"
                                : ")"));
}

void refuse_reentry(const std::string &program)
{
    const char *marker = std::getenv(launched_marker);
    if (marker && launch_mark(program) == marker)
        fail("a launcher started this launcher in place of TeX Live's " + program +
             ", which would loop; another installation's launcher (or a link to one) lies "
             "along PATH where TeX Live's program was looked for");
}

void mark_launched(const std::string &program)
{
    sys::set_environment(launched_marker, launch_mark(program).c_str());
}

std::string path_with_bin_first(const std::string &bin)
{
    const auto bin_identity = sys::file_identity(bin.c_str());
    std::string path = bin;
    for (const auto &directory : path_directories())
        if (!is_bin(directory, bin_identity))
            path += ":" + directory.text;
    return path;
}

} // namespace orlith::texlive
