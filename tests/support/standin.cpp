// standin.cpp - plays an outside TeX-family program in tests.
//
// Installed under the name of the program it plays (virmf, gftopk, initex,
// mptotex, tex, dvitomp, virtex, ...).  It appends what it was given to the
// file $STANDIN_LOG:
//     CALL <name>
//     CWD <current directory>
//     ARG <argument 0>
//     ARG <argument 1> ...
//     END
// and then behaves as the environment tells it, NAME being its own name in
// upper case:
//     STANDIN_<NAME>_STDOUT  text written on standard output
//     STANDIN_<NAME>_MKDIR   ';'-separated directories to make in the current
//                            directory, before the files are created
//     STANDIN_<NAME>_CREATE  ';'-separated files to create in the current
//                            directory; {last} and {argN} are replaced by the
//                            last argument and argument N
//     STANDIN_<NAME>_SLEEP   milliseconds to wait before finishing
//     STANDIN_<NAME>_SIGNAL  a signal number to end itself with (Windows has
//                            no such signals: the stand-in is terminated
//                            with status 128 + the number, as a shell
//                            reports a program killed by that signal)
//     STANDIN_<NAME>_EXIT    the exit status (default 0)
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char *separators = "/\\";
#else
constexpr const char *separators = "/";
#endif

std::string setting(const std::string &name, const char *what)
{
    std::string key = "STANDIN_" + name + "_" + what;
    const char *value = std::getenv(key.c_str());
    return value ? value : "";
}

std::string expand(const std::string &pattern, int argc, char **argv)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 6, "{last}") == 0) {
            out += argv[argc - 1];
            i += 6;
        } else if (pattern.compare(i, 4, "{arg") == 0) {
            const auto close = pattern.find('}', i);
            const int n = std::atoi(pattern.substr(i + 4, close - i - 4).c_str());
            if (n < argc)
                out += argv[n];
            i = close + 1;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

#ifdef _WIN32
// Ends the stand-in on Ctrl+C or Ctrl+Break as Windows ends a program that
// has no handler of its own, with STATUS_CONTROL_C_EXIT.  (Wine ends such a
// program with status 0, which would pass for success.)
BOOL WINAPI end_on_interrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // Byte for byte on every platform: what it writes is compared in tests.
    _setmode(_fileno(stdout), _O_BINARY);
    ::SetConsoleCtrlHandler(end_on_interrupt, TRUE);
#endif
    std::string base = argv[0];
    if (const auto slash = base.find_last_of(separators); slash != std::string::npos)
        base = base.substr(slash + 1);
#ifdef _WIN32
    // Installed as NAME.exe: it plays NAME.
    if (base.size() > 4 && (base.compare(base.size() - 4, 4, ".exe") == 0 ||
                            base.compare(base.size() - 4, 4, ".EXE") == 0))
        base.resize(base.size() - 4);
#endif
    std::string name;
    for (char c : base)
        name += static_cast<char>(std::isalnum(static_cast<unsigned char>(c))
                                      ? std::toupper(static_cast<unsigned char>(c))
                                      : '_');

    if (const char *log = std::getenv("STANDIN_LOG")) {
        if (std::FILE *f = std::fopen(log, "ab")) {
            char cwd[4096];
            std::fprintf(f, "CALL %s\nCWD %s\n", base.c_str(), getcwd(cwd, sizeof cwd) ? cwd : "?");
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "ARG %s\n", argv[i]);
            std::fprintf(f, "END\n");
            std::fclose(f);
        }
    }

    const std::string text = setting(name, "STDOUT");
    if (!text.empty())
        std::fputs(text.c_str(), stdout);

    const std::string directories = setting(name, "MKDIR");
    for (std::size_t pos = 0; pos < directories.size();) {
        auto end = directories.find(';', pos);
        if (end == std::string::npos)
            end = directories.size();
        std::error_code ignored;
        std::filesystem::create_directories(directories.substr(pos, end - pos), ignored);
        pos = end + 1;
    }

    const std::string create = setting(name, "CREATE");
    for (std::size_t pos = 0; pos < create.size();) {
        auto end = create.find(';', pos);
        if (end == std::string::npos)
            end = create.size();
        const std::string file = expand(create.substr(pos, end - pos), argc, argv);
        if (!file.empty())
            if (std::FILE *f = std::fopen(file.c_str(), "wb")) {
                std::fprintf(f, "made by %s\n", base.c_str());
                std::fclose(f);
            }
        pos = end + 1;
    }

    const std::string sleep_ms = setting(name, "SLEEP");
    if (!sleep_ms.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(sleep_ms.c_str())));
    }
    const std::string sig = setting(name, "SIGNAL");
    if (!sig.empty()) {
        std::fflush(stdout);
#ifdef _WIN32
        ::TerminateProcess(::GetCurrentProcess(), 128 + std::atoi(sig.c_str()));
#else
        std::signal(std::atoi(sig.c_str()), SIG_DFL);
        std::raise(std::atoi(sig.c_str()));
#endif
    }
    const std::string status = setting(name, "EXIT");
    return status.empty() ? 0 : std::atoi(status.c_str());
}
