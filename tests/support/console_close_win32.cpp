// console_close_win32.cpp - a program for the platform tests on Windows that
// plays a generator whose console is closed while a child runs.
//
//   console_close WORKSPACE CHILD [EVENT]
//
// Creates the directory WORKSPACE, starts CHILD (which runs until it is
// stopped) under an InterruptGuard, and meanwhile, from a thread of its
// own, delivers console event EVENT (default CTRL_CLOSE_EVENT) to the
// guard's handler as Windows does: when the handler returns, the process is
// ended at once, with status 99.  The main thread, once the child has
// stopped, takes its time to clean up (it removes WORKSPACE after a pause)
// and exits with 1.  Status 1 and no WORKSPACE left mean the clean-up ran
// before the handler let the process end.
#include "platform/files.h"
#include "platform/process.h"
#include "win32_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DWORD event_to_deliver = CTRL_CLOSE_EVENT;

DWORD WINAPI deliver_event(void *)
{
    ::Sleep(500); // the child is running by now
    orlith::sys::win32::on_console_event(event_to_deliver);
    ::TerminateProcess(::GetCurrentProcess(), 99); // as Windows ends it
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    namespace sys = orlith::sys;
    if (argc < 3)
        return 2;
    if (argc > 3)
        event_to_deliver = static_cast<DWORD>(std::atoi(argv[3]));
    const std::string workspace = argv[1];
    if (!sys::make_directory(workspace.c_str()))
        return 3;
    sys::InterruptGuard guard;
    ::CloseHandle(::CreateThread(nullptr, 0, deliver_event, nullptr, 0, nullptr));
    sys::run_program(argv[2], {argv[2]});
    if (!sys::interrupted())
        return 4;
    ::Sleep(1000); // a clean-up that takes a while
    sys::remove_directory(workspace.c_str());
    std::exit(1);
}
