// library_entry_win32.cpp - Windows: the DLL's entry point.  The process-attach
// call runs the library's load hook, once per process, before any export is
// used; the thread and detach calls do nothing.  Nothing else goes here.
#include "internal.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ::DisableThreadLibraryCalls(instance);
        orlith::on_library_load();
    }
    return TRUE; // loading never fails on the hook's account
}
