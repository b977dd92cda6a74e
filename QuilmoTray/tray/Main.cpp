#include "settings/Settings.h"
#include "tray/TrayBody.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    // The install and update modes run elevated, often with a working folder that a standard user
    // can write to: no library may be found there.
    ::SetDllDirectoryW(L"");
    InitializeProcessSettings();
    std::vector<std::wstring> arguments;
    int argc = 0;
    if (const qmo::TLocalPtr<LPWSTR> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc)); argv) {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv.Get()[i]);
    }
    int rc = TrayMain(arguments);
    FinalizeProcessSettings();
    return rc;
}
