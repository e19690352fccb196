// launch.cpp - POSIX: the environment, and a program that takes this
// process's place (the launcher of TeX Live's programs).
#include "platform/files.h"
#include "platform/launch.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace orlith::sys {

void set_environment(const char *name, const char *value)
{
    ::setenv(name, value, 1);
}

void unset_environment(const char *name)
{
    ::unsetenv(name);
}

std::vector<std::string> environment_names(std::string_view prefix)
{
    std::vector<std::string> names;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos && equals > 0 && text.starts_with(prefix))
            names.emplace_back(text.substr(0, equals));
    }
    return names;
}

// Returns only when execv fails, and then with -1; on success the new program runs in this process
// and nothing after the call happens. Buffered stdio output is flushed first because exec discards
// it.
int replace_process(const std::string &program, const std::vector<std::string> &args)
{
    (void)std::fflush(nullptr);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    // execv finds the end of the vector by this null pointer.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return -1;
}

bool is_executable(const char *path)
{
    const auto status = file_status(path);
    // X_OK alone would also accept a directory, where it means search permission.
    return status && !status->is_directory && ::access(path, X_OK) == 0;
}

unsigned long process_id()
{
    return static_cast<unsigned long>(::getpid());
}

std::optional<std::string> canonical_path(const char *path)
{
    char resolved[PATH_MAX];
    if (!::realpath(path, resolved))
        return std::nullopt;
    return std::string(resolved);
}

} // namespace orlith::sys
