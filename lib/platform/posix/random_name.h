// random_name.h - POSIX: the random letters of the names the backend makes
// for workspaces and replacement files.
//
// The generator is reseeded whenever the process is no longer the one that
// seeded it: a child forked after the parent made a name would otherwise
// make the parent's next names, and so would all its siblings, each trying
// the names that the others (or killed runs before them) left behind until
// its attempts were used up.
#ifndef ORLITH_POSIX_RANDOM_NAME_H
#define ORLITH_POSIX_RANDOM_NAME_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>

namespace orlith::sys {

// The letters of the names made beside a destination (replacement files,
// copies, lock files).
constexpr std::string_view name_letters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// COUNT letters picked at random from LETTERS.
inline std::string random_letters(std::string_view letters, std::size_t count)
{
    thread_local std::mt19937_64 generator;
    thread_local pid_t seeded_for = 0;
    if (const pid_t self = ::getpid(); self != seeded_for) {
        std::random_device device;
        generator.seed((std::uint64_t{device()} << 32 | device()) ^
                       static_cast<std::uint64_t>(self));
        seeded_for = self;
    }
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string out(count, ' ');
    for (char &c : out)
        c = letters[pick(generator)];
    return out;
}

} // namespace orlith::sys

#endif
