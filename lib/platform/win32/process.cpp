// process.cpp - Windows: starting a program with an argument vector and
// waiting for it, and stopping it when the caller is interrupted.
//
// Windows hands a program one command line, which the program's run-time
// library splits into arguments again.  The line is built here by the rules
// that library applies, so that every element of the vector (blanks, quotes
// and backslashes included) reaches the child as exactly one argument.
//
// A child inherits its three standard handles and nothing else: whatever
// inheritable handles the host program holds (a TeX program's open files,
// say) stay with it.
#include "platform/process.h"
#include "win32_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace orlith::sys {
namespace {

// ---------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------

bool needs_quotes(const std::string &arg)
{
    return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
}

// Argument 0 is read up to the next blank, or between two quotes, without
// any escapes: it is quoted when it has blanks and taken as it is otherwise.
void append_program_name(std::string &line, const std::string &arg)
{
    if (!needs_quotes(arg)) {
        line += arg;
        return;
    }
    line += '"';
    for (char c : arg)
        if (c != '"') // cannot stand in argument 0; a file name has none
            line += c;
    line += '"';
}

// Every later argument: inside quotes, backslashes are literal except before
// a quote, where 2n backslashes stand for n and 2n+1 for n and a quote.
void append_argument(std::string &line, const std::string &arg)
{
    line += ' ';
    if (!needs_quotes(arg)) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            line.append(2 * backslashes + 1, '\\');
        else
            line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, '\\'); // they precede the closing quote
    line += '"';
}

std::string command_line(const std::vector<std::string> &args)
{
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i == 0)
            append_program_name(line, args[0]);
        else
            append_argument(line, args[i]);
    }
    return line;
}

// ---------------------------------------------------------------------------
// Standard streams of the child
// ---------------------------------------------------------------------------

// An inheritable duplicate of one of this process's standard handles, or
// none when this process has none.
win32::Handle inheritable_copy(DWORD which)
{
    const HANDLE own = ::GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE)
        return {};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return {};
    return win32::Handle(copy);
}

// The file or the null device that becomes the child's standard output.
win32::Handle open_output(const OutputTarget &output)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const char *path = output.kind == OutputTarget::Kind::null_device ? "NUL"
                                                                      : output.path.c_str();
    return win32::Handle(::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
}

// The handles the child may inherit: its standard streams, each once.  The
// console's own pseudo-handles of older Windows versions (the low two bits
// set) are no kernel handles and cannot be listed; the console hands them
// on by itself.
std::vector<HANDLE> handles_to_inherit(std::initializer_list<HANDLE> candidates)
{
    std::vector<HANDLE> handles;
    for (HANDLE h : candidates) {
        if (!h || h == INVALID_HANDLE_VALUE)
            continue;
        const bool console_pseudo_handle = (reinterpret_cast<std::uintptr_t>(h) & 3) == 3 &&
                                           ::GetFileType(h) == FILE_TYPE_CHAR;
        if (!console_pseudo_handle && std::find(handles.begin(), handles.end(), h) == handles.end())
            handles.push_back(h);
    }
    return handles;
}

// A process attribute list that restricts inheritance to a list of handles.
class InheritOnly {
public:
    explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles))
    {
        if (handles_.empty())
            return;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        initialized_ = true;
        if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                        handles_.data(), handles_.size() * sizeof(HANDLE),
                                        nullptr, nullptr))
            list_ = list;
    }
    ~InheritOnly()
    {
        if (initialized_)
            ::DeleteProcThreadAttributeList(
                reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
    InheritOnly(const InheritOnly &) = delete;
    InheritOnly &operator=(const InheritOnly &) = delete;

    // Nothing to inherit at all.
    bool nothing() const { return handles_.empty(); }
    // The list, or null when it could not be made (the reason in
    // GetLastError).
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool initialized_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// ---------------------------------------------------------------------------
// Interrupts
// ---------------------------------------------------------------------------

// Exit status given to a child stopped on an interrupt: 128 + SIGINT, as a
// shell reports a program ended by Ctrl+C.
constexpr UINT interrupted_status = 130;

volatile LONG interrupt_seen = 0;
CRITICAL_SECTION child_lock;
HANDLE running_child = nullptr; // guarded by child_lock
int guards = 0;

struct ChildLockSetup {
    ChildLockSetup() { ::InitializeCriticalSection(&child_lock); }
} child_lock_setup;

void set_running_child(HANDLE process)
{
    ::EnterCriticalSection(&child_lock);
    running_child = process;
    ::LeaveCriticalSection(&child_lock);
}

void stop_running_child()
{
    ::EnterCriticalSection(&child_lock);
    if (running_child)
        ::TerminateProcess(running_child, interrupted_status);
    ::LeaveCriticalSection(&child_lock);
}

} // namespace

namespace win32 {

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        ::InterlockedExchange(&interrupt_seen, 1);
        stop_running_child();
        return TRUE; // the caller cleans up and exits itself
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the process as soon as this handler returns, and the
        // clean-up runs in the main thread once the child has stopped: the
        // handler waits here and the main thread ends the process after its
        // clean-up (or the system does, when its time for the event is up).
        ::InterlockedExchange(&interrupt_seen, 1);
        stop_running_child();
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace win32

namespace {

// Statuses beyond one byte (the exception code of a crashed program, say)
// are failures too; they are reported as 255, never as success.
int exit_status_of(DWORD code)
{
    return code <= 255 ? static_cast<int>(code) : 255;
}

} // namespace

int run_program(const std::string &program, const std::vector<std::string> &args,
                const OutputTarget &output)
{
    std::fflush(nullptr);
    ::_flushall();

    win32::Handle out;
    if (output.kind == OutputTarget::Kind::standard_error) {
        out = inheritable_copy(STD_ERROR_HANDLE);
    } else if (output.kind != OutputTarget::Kind::inherit) {
        out = open_output(output);
        if (!out) {
            win32::fail();
            return -1;
        }
    } else {
        out = inheritable_copy(STD_OUTPUT_HANDLE);
    }
    win32::Handle in = inheritable_copy(STD_INPUT_HANDLE);
    win32::Handle err = inheritable_copy(STD_ERROR_HANDLE);

    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.get();
    startup.StartupInfo.hStdOutput = out.get();
    startup.StartupInfo.hStdError = err.get();
    const InheritOnly inherit(handles_to_inherit({in.get(), out.get(), err.get()}));
    if (!inherit.nothing() && !inherit.get()) {
        win32::fail();
        return -1;
    }
    startup.lpAttributeList = inherit.get();

    std::string line = command_line(args);
    PROCESS_INFORMATION child{};
    if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr,
                          inherit.nothing() ? FALSE : TRUE,
                          inherit.nothing() ? 0 : EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                          &startup.StartupInfo, &child)) {
        win32::fail();
        return -1;
    }
    win32::Handle process(child.hProcess);
    win32::Handle thread(child.hThread);
    // The child holds its own copies now.
    out.reset();
    in.reset();
    err.reset();

    set_running_child(process.get());
    if (interrupt_seen)
        stop_running_child();
    ::WaitForSingleObject(process.get(), INFINITE);
    set_running_child(nullptr);

    DWORD code = 1;
    if (!::GetExitCodeProcess(process.get(), &code))
        code = 1;
    // A child ended by Ctrl+C or Ctrl+Break got it from the console this
    // process shares, whose own handler runs in a thread of its own and may
    // not have run yet: the interrupt counts from here on, as it would on
    // POSIX, where the signal is handled before the wait returns.
    if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT) && guards > 0)
        ::InterlockedExchange(&interrupt_seen, 1);
    const int status = exit_status_of(code);
    return (interrupt_seen && status == 0) ? 1 : status;
}

InterruptGuard::InterruptGuard()
{
    // An interrupt belongs to the guarded run it came in.
    if (guards++ == 0) {
        ::InterlockedExchange(&interrupt_seen, 0);
        ::SetConsoleCtrlHandler(win32::on_console_event, TRUE);
    }
}

InterruptGuard::~InterruptGuard()
{
    if (--guards == 0) {
        ::SetConsoleCtrlHandler(win32::on_console_event, FALSE);
        ::InterlockedExchange(&interrupt_seen, 0);
    }
}

bool interrupted()
{
    return interrupt_seen != 0;
}

} // namespace orlith::sys
