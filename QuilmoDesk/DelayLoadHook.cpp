// Where the deskband's delay-loaded system libraries come from.
//
// Explorer (and the install mode) load the band by its full path; Explorer's COM loader does so
// with the altered search order, which looks for the band's own imports in the install folder
// before the system folder. The imports that are not known DLLs (those the system always takes
// from its own folder) are therefore bound at their first call, and this hook, which the MinGW
// runtime's delay-load helper asks before it loads a library itself, takes them from the system
// folder only. The band must not change the search order of the process it lives in, so it sets
// no default DLL directories of its own.
//
// Called on whichever thread makes the first call into a library; keeps no state.
#include <windows.h>
#include <delayimp.h>

namespace {

FARPROC WINAPI SystemFolderOnly(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
    // Not found there (which no supported Windows does to these libraries), the helper falls back
    // to the process's own search order, which does not hold the band's folder either.
    return reinterpret_cast<FARPROC>(::LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

} // namespace

// Defined here, the runtime's own (empty) definition is never linked; the helper reads it at every
// first call.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = SystemFolderOnly;
}
