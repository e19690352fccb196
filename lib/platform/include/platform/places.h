// places.h - where things are: the home directory's choices, the current
// directory and drive, the temporary directory and the installation's
// programs.
#ifndef ORLITH_PLATFORM_PLACES_H
#define ORLITH_PLATFORM_PLACES_H

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace orlith::sys {

// The home directory when the environment names none ("/" on POSIX).
const char *fallback_home_directory();

// Joins the two parts of a home location given by the environment, when the
// platform has them (HOMEDRIVE and HOMEPATH); nothing otherwise.
std::optional<std::string> two_part_home_directory();

// The home directory's choices in order: the two-part location of the
// environment, HOME, the platform's fallback (always there, so the list is
// never empty).
inline std::vector<std::string> home_directory_choices()
{
    std::vector<std::string> choices;
    if (auto joined = two_part_home_directory())
        choices.push_back(std::move(*joined));
    if (const char *home = std::getenv("HOME"))
        choices.emplace_back(home);
    choices.emplace_back(fallback_home_directory());
    return choices;
}

// The current directory; nothing when it cannot be read.
std::optional<std::string> current_directory();
bool change_directory(const char *path);

// Drives: on systems with one current directory per drive letter these keep
// the drive current; elsewhere the drive is always 0 and changing it
// succeeds without doing anything.
int current_drive();
int drive_of_path(const char *path);
bool change_drive(int drive);

// The system's temporary directory ($TMPDIR or /tmp on POSIX).
std::string temp_directory();

// The path of program NAME of the installation below ROOT:
// ROOT/orlith/bin/NAME on POSIX, ROOT\orlith\bin\NAME.exe on Windows.
std::string program_path(const std::string &root, const char *name);

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_PLACES_H
