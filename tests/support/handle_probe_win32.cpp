// handle_probe_win32.cpp - a child for the platform tests on Windows: tells
// whether it inherited a handle that its parent holds.
//
//   handle_probe HANDLE TOKEN
//
// HANDLE is the value of an inheritable handle to a file that holds TOKEN
// in the parent.  Exits with 1 when that value names the file here too (the
// handle leaked into the child), 0 when it does not; writes "probe" on
// standard output either way, so that the parent sees its standard streams
// still arrive.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::fputs("probe\n", stdout);
    std::fflush(stdout);
    const auto value = static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10));
    const HANDLE h = reinterpret_cast<HANDLE>(value);
    const std::string token = argv[2];
    std::string read(token.size(), '\0');
    DWORD n = 0;
    if (::SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !::ReadFile(h, read.data(), static_cast<DWORD>(read.size()), &n, nullptr))
        return 0;
    return (n == token.size() && read == token) ? 1 : 0;
}
