// What the install tests share: the build's programs, starting them with a working folder,
// registry and folder probes, and the scratch install folder they copy the programs into.
#pragma once

#include "../net/TestHttpServer.h" // winsock2.h before windows.h
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include <windows.h>

#include <string>

namespace installtest {

inline constexpr const wchar_t* kClassKey = L"CLSID\\{B748FEF6-B4E1-42F4-A361-A2CE5735FAE5}";
inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kSettingsKey = L"Software\\Quilmo";

using testsupport::BandHostExe;
using testsupport::BuildFolder;
using testsupport::DeskDll;
using testsupport::Ended;
using testsupport::TrayExe;
std::wstring PlantedExe(); // a program that leaves "planted-ran.txt" beside itself
std::wstring DataFolder(); // roaming application data + "\Quilmo"

// Starts "<exe>" <arguments> with `directory` as working folder (none: ours); empty on failure.
inline qmo::TKernelHandle Start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& directory) {
    return testsupport::StartProgram(exe, arguments, directory);
}
// Starts and waits (up to `timeoutMs`); the exit code, or -1 when it did not start or end.
long RunAndWait(const std::wstring& exe, const std::wstring& arguments, const std::wstring& directory,
                DWORD timeoutMs = 120000);

[[nodiscard]] bool KeyExists(HKEY root, const std::wstring& path, REGSAM view);
// The REG_SZ value, or "<none>".
std::wstring ReadString(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view);
// True when the key's DACL holds an allow entry for the world group.
[[nodiscard]] bool KeyGrantsWorld(HKEY root, const std::wstring& path, REGSAM view);
[[nodiscard]] bool Exists(const std::wstring& path);
void WriteFile(const std::wstring& path);
void RemoveTree(const std::wstring& path);

HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs);
// Stops resident instances (/STOP) and waits until their windows are gone.
void StopResidents();
// Writes a REG_SZ value into the machine-wide settings key (32-bit view), creating the key.
void WriteMachineSetting(const std::wstring& name, const std::wstring& value);

// Takes away what an installation leaves in the prefix: Run value, settings keys, class key.
void RemoveInstallTraces();

} // namespace installtest

namespace installtest {

// A local server that takes the install and uninstall reports; the machine-wide settings point
// the program at it (URL_INSTALLHIT) before it is installed.
class TReportServer {
public:
    TReportServer();
    // Requests that name the action ("INQMO" install, "UNQMO" uninstall) in URL or form body.
    [[nodiscard]] int Count(const char* action) const;

private:
    TTestHttpServer FServer;
};

} // namespace installtest
