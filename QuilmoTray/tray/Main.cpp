#include "settings/Settings.h"
#include "tray/TrayBody.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#ifdef QMO_CRASH_TEST_SWITCH
#include "SharedNames.h"

#include <thread>
#endif

namespace qmo {

#ifdef QMO_CRASH_TEST_SWITCH
namespace {

// Only in the crash test's build of the program, never in the shipped one: "/CRASHTEST main"
// crashes the main thread at once, "/CRASHTEST thread" starts the resident program and crashes a
// worker thread once the tray window is there, "/CRASHTEST oneshot" crashes the main thread as a
// one-shot mode ("/STOP") would.
void CrashTestSwitch(std::vector<std::wstring>& arguments) {
    if (arguments.size() < 2 || arguments[0] != L"/CRASHTEST") return;
    if (arguments[1] == L"main") *static_cast<volatile int*>(nullptr) = 1;
    if (arguments[1] == L"oneshot") {
        StartDiagnostics(TProgramMode::Stop);
        *static_cast<volatile int*>(nullptr) = 3;
    }
    if (arguments[1] == L"thread") {
        std::thread([] {
            while (!::FindWindowW(kTrayFormClassName, kTrayFormCaption)) ::Sleep(20);
            *static_cast<volatile int*>(nullptr) = 2;
        }).detach();
        arguments.clear();
    }
}

} // namespace
#endif

namespace {

// The install, uninstall and update modes run elevated from the program folder, often with a
// working folder that a standard user can write to; a library found in either runs with those
// rights. From here on every library without a full path comes from the system folder only.
// The system libraries the program imports are known DLLs (always taken from the system folder)
// or delay-loaded (cmake/DelayLoad.cmake), so nothing was looked up elsewhere before this ran: no
// static initializer, TLS callback or runtime start-up code calls into a delay-loaded library.
void LoadLibrariesFromTheSystemFolderOnly() {
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    // Looked up, so that the program still starts where the function is missing (Windows 7
    // without its loader update); there at least the working folder leaves the search order.
    const auto setDefault = reinterpret_cast<TSetDefaultDllDirectories>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"));
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) ::SetDllDirectoryW(L"");
}

} // namespace

} // namespace qmo

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    using namespace qmo;
    LoadLibrariesFromTheSystemFolderOnly();
    InitializeProcessSettings();
    std::vector<std::wstring> arguments;
    int argc = 0;
    if (const qmo::TLocalPtr<LPWSTR> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc)); argv) {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv.Get()[i]);
    }
    StartDiagnostics(ModeFromArgument(arguments.empty() ? std::wstring() : arguments[0]));
#ifdef QMO_CRASH_TEST_SWITCH
    CrashTestSwitch(arguments);
#endif
    int rc = TrayMain(arguments);
    FinalizeProcessSettings();
    return rc;
}
