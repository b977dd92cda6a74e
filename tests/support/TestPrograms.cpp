/*
 * Finds the build folder from the test program's own path and forms the paths of the built
 * programs from it.
 */
#include "support/TestPrograms.h"

#include <windows.h>

namespace testsupport {

std::wstring BuildFolder() {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    // "C:\b\tests\sysutil\t.exe" loses three tails and becomes "C:\b".
    for (int i = 0; i < 3; ++i) path.resize(path.rfind(L'\\')); // the program, its subsystem, tests
    return path;
}

std::wstring TrayExe() { return BuildFolder() + L"\\QuilmoTray\\tray\\QuilmoTray64.exe"; }
std::wstring DeskDll() { return BuildFolder() + L"\\QuilmoDesk\\QuilmoDesk64.dll"; }
std::wstring BandHostExe() { return BuildFolder() + L"\\tests\\desk\\QuilmoBandHost.exe"; }

} // namespace testsupport
