// fuzz_support.h - what the fuzz targets share: a private directory that
// lives as long as the fuzzing process, a store file of their own, writing
// an input to a file, and stopping the run on a broken guarantee.
#ifndef ORLITH_FUZZ_SUPPORT_H
#define ORLITH_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orlith::fuzz {

[[noreturn]] inline void fault(const char *target, const char *what)
{
    std::fprintf(stderr, "fuzz_%s: %s\n", target, what);
    std::abort();
}

// A fresh directory below $TMPDIR (or /tmp).  It is left behind when the
// process ends, so that a crash can be examined; its name says what made it.
inline std::string private_directory(const char *target)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orlith-fuzz-" + target +
                          "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fault(target, "cannot make a private directory");
    return pattern;
}

inline void write_bytes(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        fault("support", "cannot write an input file");
}

inline void write_text(const std::string &path, const std::string &text)
{
    write_bytes(path, reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

// Makes DIRECTORY/orlith.ini with TEXT the store of this process.
inline void use_store(const std::string &directory, const std::string &text)
{
    const std::string store = directory + "/orlith.ini";
    write_text(store, text);
    ::setenv("ORLITH_CONFIG", store.c_str(), 1);
}

} // namespace orlith::fuzz

#endif
