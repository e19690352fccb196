// test_support_win32.cpp - the test helpers of test_support.h for Windows
// (run under Wine in CI).
//
// Differences from the POSIX helpers, and why:
// - Programs are started with CreateProcessA and a command line quoted by
//   the run-time library's rules; their standard streams go to files, which
//   are read after the child has ended (no pipe is left for helper processes
//   to inherit).  Standard output and error are in text mode on Windows:
//   run() hands them back with every "\r\n" turned into "\n".
// - Built programs and stand-ins are files NAME.exe; run() accepts a path
//   without ".exe" as a user's shell does.  TestRoot copies programs (and
//   orlith.dll beside them) instead of linking them.
// - The configuration store is the registry, shared by every process of the
//   machine.  TestRoot empties the store's key when it is made and writes
//   what write_store() is given into it, and holds a machine-wide mutex for
//   the rest of the process, so that tests that use the store run one at a
//   time even under "ctest -j".  The machine's own configuration survives:
//   the first use in a process saves the whole key (in memory and in a file
//   in the temporary directory) and the process puts it back when it ends;
//   a process that was killed first leaves the file, from which the next
//   test process puts the key back before it saves it again.
// - The temporary directory of programs run in a TestRoot is given by TMP
//   and TEMP (GetTempPathA and _tempnam read those), besides TMPDIR.
// - A program Started in the background gets a console of its own, without
//   a window: interrupt() joins that console for a moment and raises Ctrl+C
//   in it, which is how a user interrupts a Windows program.  (A console
//   with a window would make Wine start its desktop process, which keeps
//   the test's output open for many seconds after the test.)
#include "test_support.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace orlith::test {
namespace {

constexpr const char *store_root = "Software\\Zor\\Orlith\\CurrentVersion";

std::string random_name()
{
    static std::mt19937_64 generator{(static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                                     ::GetTickCount64() ^ std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string s(8, 'x');
    for (char &c : s)
        c = letters[pick(generator)];
    return s;
}

std::string without_carriage_returns(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Quoting by the rules the run-time library splits a command line with.
void append_quoted(std::string &line, const std::string &arg, bool program_name)
{
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    if (program_name) {
        line += arg;
    } else {
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\');
    }
    line += '"';
}

std::string command_line(const std::vector<std::string> &argv)
{
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0)
            line += ' ';
        append_quoted(line, argv[i], i == 0);
    }
    return line;
}

struct NoCase {
    bool operator()(const std::string &a, const std::string &b) const
    {
        return ::lstrcmpiA(a.c_str(), b.c_str()) < 0;
    }
};

// This process's environment with OVERRIDES applied (names compare without
// regard to case, as Windows compares them), as a CreateProcessA block.
std::string environment_block(const std::map<std::string, std::optional<std::string>> &overrides)
{
    std::map<std::string, std::string, NoCase> merged;
    std::vector<std::string> drive_entries; // "=C:=C:\dir": per-drive directories
    if (char *block = ::GetEnvironmentStringsA()) {
        for (const char *e = block; *e; e += std::strlen(e) + 1) {
            if (*e == '=') {
                drive_entries.emplace_back(e);
                continue;
            }
            const char *eq = std::strchr(e, '=');
            if (eq)
                merged[std::string(e, eq)] = eq + 1;
        }
        ::FreeEnvironmentStringsA(block);
    }
    for (const auto &[name, value] : overrides) {
        if (value)
            merged[name] = *value;
        else
            merged.erase(name);
    }
    std::string out;
    for (const auto &entry : drive_entries) {
        out += entry;
        out += '\0';
    }
    for (const auto &[name, value] : merged) {
        out += name;
        out += '=';
        out += value;
        out += '\0';
    }
    out += '\0';
    return out;
}

HANDLE inheritable_file(const std::string &path, bool for_writing)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

std::string with_backslashes(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Registry helpers for TestRoot.
void clear_store()
{
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, store_root);
}

void set_store_value(const std::string &section, const std::string &name,
                     const std::string &value)
{
    const std::string key = std::string(store_root) + "\\" + section;
    HKEY k = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create registry key " + key);
    const LONG rc = ::RegSetValueExA(k, name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE *>(value.c_str()),
                                     static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(k);
    if (rc != ERROR_SUCCESS)
        throw std::runtime_error("cannot set registry value " + name);
}

std::string trim(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Writes the text form of a store (the format of the POSIX store file) into
// the registry, after emptying it.
void write_store_to_registry(const std::string &text)
{
    clear_store();
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string body = trim(line);
        if (body.empty() || body[0] == '#' || body[0] == ';')
            continue;
        if (body[0] == '[') {
            const auto close = body.rfind(']');
            if (close != std::string::npos) {
                section = trim(body.substr(1, close - 1));
                continue;
            }
        }
        const auto eq = body.find('=');
        if (eq == std::string::npos || section.empty())
            continue;
        std::string value = trim(body.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        set_store_value(section, trim(body.substr(0, eq)), value);
    }
}

// ---------------------------------------------------------------------------
// The machine's configuration, saved and put back
// ---------------------------------------------------------------------------

// Everything below a registry key: each key (by its path relative to the
// saved one, "" for itself) with its values, type and bytes as stored.
struct SavedValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};
struct SavedKey {
    std::string path;
    std::vector<SavedValue> values;
};
struct SavedStore {
    bool existed = false;
    // Whether Software\Zor and Software\Zor\Orlith existed: keys the tests
    // create around the store's key go again.
    bool vendor_existed = false;
    bool product_existed = false;
    std::vector<SavedKey> keys;
};

constexpr const char *vendor_key = "Software\\Zor";
constexpr const char *product_key = "Software\\Zor\\Orlith";

bool key_exists(const char *path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

void save_key(HKEY key, const std::string &path, std::vector<SavedKey> &keys)
{
    DWORD subkeys = 0, longest_subkey = 0, values = 0, longest_name = 0, longest_data = 0;
    if (::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr,
                           &values, &longest_name, &longest_data, nullptr,
                           nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot read the registry key " + path);
    SavedKey saved{path, {}};
    for (DWORD i = 0; i < values; ++i) {
        std::string name(longest_name + 1, '\0');
        std::string data(longest_data + 1, '\0');
        DWORD name_size = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        if (::RegEnumValueA(key, i, name.data(), &name_size, nullptr, &type,
                            reinterpret_cast<BYTE *>(data.data()), &data_size) != ERROR_SUCCESS)
            throw std::runtime_error("cannot read a value of the registry key " + path);
        name.resize(name_size);
        data.resize(data_size);
        saved.values.push_back({name, type, data});
    }
    keys.push_back(std::move(saved));
    for (DWORD i = 0; i < subkeys; ++i) {
        std::string name(longest_subkey + 1, '\0');
        DWORD size = static_cast<DWORD>(name.size());
        if (::RegEnumKeyExA(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            throw std::runtime_error("cannot list the registry key " + path);
        name.resize(size);
        HKEY child = nullptr;
        if (::RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open the registry key " + path + "\\" + name);
        save_key(child, path.empty() ? name : path + "\\" + name, keys);
        ::RegCloseKey(child);
    }
}

SavedStore save_store()
{
    SavedStore saved;
    saved.vendor_existed = key_exists(vendor_key);
    saved.product_existed = key_exists(product_key);
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, store_root, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        saved.existed = true;
        save_key(key, "", saved.keys);
        ::RegCloseKey(key);
    }
    return saved;
}

// Deletes PATH when it exists and is empty (a key the tests' writes made).
void remove_if_empty(const char *path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 0, values = 0;
    const bool empty = ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                          nullptr, &values, nullptr, nullptr, nullptr,
                                          nullptr) == ERROR_SUCCESS &&
                       subkeys == 0 && values == 0;
    ::RegCloseKey(key);
    if (empty)
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
}

void restore_store(const SavedStore &saved)
{
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, store_root);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, store_root);
    if (saved.existed) {
        for (const auto &k : saved.keys) {
            const std::string path =
                k.path.empty() ? std::string(store_root) : std::string(store_root) + "\\" + k.path;
            HKEY key = nullptr;
            if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr) != ERROR_SUCCESS)
                continue;
            for (const auto &v : k.values)
                ::RegSetValueExA(key, v.name.c_str(), 0, v.type,
                                 reinterpret_cast<const BYTE *>(v.data.data()),
                                 static_cast<DWORD>(v.data.size()));
            ::RegCloseKey(key);
        }
        return;
    }
    if (!saved.product_existed)
        remove_if_empty(product_key);
    if (!saved.vendor_existed)
        remove_if_empty(vendor_key);
}

// The saved store as a file of lines, so that it outlives a killed process:
// "S existed vendor product", then "K path" for each key and "V name type
// data" for each of its values, every text in hexadecimal after an 'x'.
std::string hex(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "x";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string &text)
{
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

void write_saved_store(const fs::path &file, const SavedStore &saved)
{
    std::ostringstream out;
    out << "S " << saved.existed << ' ' << saved.vendor_existed << ' ' << saved.product_existed
        << '\n';
    for (const auto &k : saved.keys) {
        out << "K " << hex(k.path) << '\n';
        for (const auto &v : k.values)
            out << "V " << hex(v.name) << ' ' << v.type << ' ' << hex(v.data) << '\n';
    }
    const fs::path partial = file.string() + ".partial";
    write_file(partial, out.str());
    fs::rename(partial, file);
}

SavedStore read_saved_store(const fs::path &file)
{
    SavedStore saved;
    std::istringstream in(read_file(file));
    for (std::string tag; in >> tag;) {
        if (tag == "S") {
            in >> saved.existed >> saved.vendor_existed >> saved.product_existed;
        } else if (tag == "K") {
            std::string path;
            in >> path;
            saved.keys.push_back({unhex(path), {}});
        } else if (tag == "V" && !saved.keys.empty()) {
            std::string name, data;
            DWORD type = REG_NONE;
            in >> name >> type >> data;
            saved.keys.back().values.push_back({unhex(name), type, unhex(data)});
        }
    }
    return saved;
}

fs::path saved_store_file()
{
    char base[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof base, base);
    if (n == 0 || n >= sizeof base)
        throw std::runtime_error("GetTempPathA failed");
    return fs::path(base) / "orlith-test-store.saved";
}

// Puts the machine's configuration back when the process ends, while it
// still holds the store's mutex.
class StoreKeeper {
public:
    StoreKeeper() : file_(saved_store_file())
    {
        if (fs::exists(file_)) // a test process ended before it put the key back
            restore_store(read_saved_store(file_));
        saved_ = save_store();
        write_saved_store(file_, saved_);
    }
    ~StoreKeeper()
    {
        restore_store(saved_);
        std::error_code ec;
        fs::remove(file_, ec);
    }
    StoreKeeper(const StoreKeeper &) = delete;
    StoreKeeper &operator=(const StoreKeeper &) = delete;

private:
    fs::path file_;
    SavedStore saved_;
};

// Tests that use the machine-wide store run one at a time: the first
// TestRoot of a process waits for this mutex and keeps it until the process
// ends (an abandoned mutex passes to the next waiter).  The store is saved
// once the mutex is held and put back before it is given up.
void hold_store_for_this_process()
{
    static HANDLE mutex = [] {
        HANDLE m = ::CreateMutexA(nullptr, FALSE, "orlith-test-store");
        if (!m)
            throw std::runtime_error("cannot create the store mutex");
        const DWORD rc = ::WaitForSingleObject(m, INFINITE);
        if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED)
            throw std::runtime_error("cannot take the store mutex");
        return m;
    }();
    static StoreKeeper keeper;
    (void)mutex;
}

} // namespace

TempDir::TempDir()
{
    char base[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof base, base);
    if (n == 0 || n >= sizeof base)
        throw std::runtime_error("GetTempPathA failed");
    for (int i = 0; i < 100; ++i) {
        const std::string candidate = std::string(base) + "orlith-test-" + random_name();
        if (::CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Read-only files cannot be deleted on Windows: make everything writable.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    if (const char *old = std::getenv(name_.c_str()))
        old_ = old;
    // An empty value removes the variable, as Windows cannot hold an empty
    // one in the run-time library's copy.
    ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
}

ScopedEnv::~ScopedEnv()
{
    ::_putenv_s(name_.c_str(), old_ ? old_->c_str() : "");
}

RunResult run(const std::vector<std::string> &argv, const RunOptions &options)
{
    if (argv.empty())
        throw std::runtime_error("run: no program");
    std::string program = argv[0];
    if (::GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetFileAttributesA((program + ".exe").c_str()) != INVALID_FILE_ATTRIBUTES)
        program += ".exe";

    TempDir streams;
    const std::string in_path = (streams / "stdin").string();
    const std::string out_path = (streams / "stdout").string();
    const std::string err_path = (streams / "stderr").string();
    write_file(in_path, options.input);

    HANDLE in = inheritable_file(in_path, false);
    HANDLE out = inheritable_file(out_path, true);
    HANDLE err = inheritable_file(err_path, true);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the child's standard streams");

    std::string line = command_line(argv);
    std::string env = environment_block(options.env);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    const std::string application = with_backslashes(program);
    const BOOL started = ::CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          0, env.data(),
                                          options.cwd.empty() ? nullptr : options.cwd.c_str(),
                                          &startup, &child);
    const DWORD start_error = ::GetLastError();
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);

    RunResult result;
    if (!started) {
        // As a shell reports a program it cannot find or start.
        result.status = start_error == ERROR_FILE_NOT_FOUND || start_error == ERROR_PATH_NOT_FOUND
                            ? 127
                            : 126;
        return result;
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    result.status = static_cast<int>(code);
    result.out = without_carriage_returns(read_file(out_path));
    result.err = without_carriage_returns(read_file(err_path));
    return result;
}

Started::Started(const std::vector<std::string> &argv, const RunOptions &options)
{
    if (argv.empty())
        throw std::runtime_error("Started: no program");
    std::string program = argv[0];
    if (::GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetFileAttributesA((program + ".exe").c_str()) != INVALID_FILE_ATTRIBUTES)
        program += ".exe";

    HANDLE in = inheritable_file("NUL", false);
    HANDLE out = inheritable_file((files_ / "out").string(), true);
    HANDLE err = inheritable_file((files_ / "err").string(), true);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the child's standard streams");
    std::string line = command_line(argv);
    std::string env = environment_block(options.env);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    const std::string application = with_backslashes(program);
    // A console of its own (with no window), so that a Ctrl+C raised there
    // reaches the program and the children it starts, and nothing else.
    const BOOL started = ::CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NO_WINDOW, env.data(),
                                          options.cwd.empty() ? nullptr : options.cwd.c_str(),
                                          &startup, &child);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started)
        throw std::runtime_error("cannot start " + program);
    ::CloseHandle(child.hThread);
    child_ = reinterpret_cast<long long>(child.hProcess);
    id_ = child.dwProcessId;
}

Started::~Started()
{
    const HANDLE process = reinterpret_cast<HANDLE>(child_);
    if (!waited_) {
        ::TerminateProcess(process, 1);
        ::WaitForSingleObject(process, INFINITE);
    }
    ::CloseHandle(process);
}

namespace {

// The test process's own answer to a Ctrl+C it raises in a program's
// console: it goes on.  (A handler, unlike the flag that ignores Ctrl+C, is
// not passed on to the programs started later.)
BOOL WINAPI go_on_after_ctrl_c(DWORD event)
{
    return event == CTRL_C_EVENT;
}

} // namespace

void Started::interrupt() const
{
    // Windows raises Ctrl+C for a console: the test process joins the
    // program's console just long enough to raise it there.
    static const bool handled = ::SetConsoleCtrlHandler(go_on_after_ctrl_c, TRUE) != 0;
    (void)handled;
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::FreeConsole();
    if (::AttachConsole(id_)) {
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        ::FreeConsole();
    }
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, err);
}

RunResult Started::wait()
{
    const HANDLE process = reinterpret_cast<HANDLE>(child_);
    ::WaitForSingleObject(process, INFINITE);
    waited_ = true;
    DWORD code = 1;
    ::GetExitCodeProcess(process, &code);
    RunResult result;
    result.status = static_cast<int>(code);
    result.out = without_carriage_returns(read_file(files_ / "out"));
    result.err = without_carriage_returns(read_file(files_ / "err"));
    return result;
}

std::string system_program_path(const std::string &root, const std::string &name)
{
    return root + "\\orlith\\bin\\" + name + ".exe";
}

void write_store(const fs::path &file, const std::string &text)
{
    hold_store_for_this_process();
    write_file(file, text);
    write_store_to_registry(text);
}

TestStore::TestStore(fs::path file)
    : file_(std::move(file)), config_("ORLITH_CONFIG", file_.string())
{
    hold_store_for_this_process();
    clear_store();
}

std::map<std::string, std::optional<std::string>> temp_directory_env(const std::string &dir)
{
    return {{"TMPDIR", dir}, {"TMP", dir}, {"TEMP", dir}};
}

std::string built_program(const std::string &name)
{
    return std::string(ORLITH_BUILD_BIN) + "/" + name + ".exe";
}

std::string standin_program()
{
    return std::string(ORLITH_TEST_BIN) + "/standin.exe";
}

TestRoot::TestRoot()
{
    root_ = base_.path() / "root";
    fs::create_directories(bin());
    fs::create_directories(home());
    fs::create_directories(tmp());
    fs::create_directories(work());
    fs::create_directories(root_ / "orlith" / "config");
    hold_store_for_this_process();
    clear_store();
}

void TestRoot::add_standin(const std::string &name) const
{
    fs::copy_file(standin_program(), bin() / (name + ".exe"), fs::copy_options::overwrite_existing);
}

void TestRoot::add_program(const std::string &name) const
{
    fs::copy_file(built_program(name), bin() / (name + ".exe"),
                  fs::copy_options::overwrite_existing);
    // The programs find orlith.dll beside them.
    fs::copy_file(fs::path(ORLITH_BUILD_BIN) / "orlith.dll", bin() / "orlith.dll",
                  fs::copy_options::skip_existing);
}

} // namespace orlith::test
