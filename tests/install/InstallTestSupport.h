// What the install tests share: the build's programs, starting them with a working folder,
// registry and folder probes, and the scratch install folder they copy the programs into.
#pragma once

#include "../net/TestHttpServer.h" // winsock2.h before windows.h
#include "support/TestPrograms.h"
#include "support/TestProcess.h"

#include <windows.h>

#include <string>
#include <vector>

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
std::wstring PlantedLibrary(); // a library that leaves "<its name>-loaded.txt" when loaded
std::wstring PrepareFolderExe(); // the setup package's folder step
std::wstring AlteredPathHostExe(); // loads the band the way Explorer's COM loader does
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

// Grants the world group full access to the folder, as a folder that a standard user made below a
// drive root has (modify for everyone signed in). Wine keeps no DACLs but turns this one into
// Unix mode bits, and reports the folder as writable by everyone from then on.
[[nodiscard]] bool OpenToEverybody(const std::wstring& folder);
// The folder's owner and DACL as the system reports them now let nobody but administrators (and
// the administrator running the tests) change it or what it holds.
[[nodiscard]] bool OnlyAdministratorsCanChange(const std::wstring& folder);
// The names in a folder, sorted, without "." and "..".
std::vector<std::wstring> FolderNames(const std::wstring& folder);

// The system libraries the programs use that are not known DLLs, and so could be found beside
// them on Windows. Wine loads its own user32 with version.dll as an ordinary import, found through
// the program's folder first, and has no known DLLs: under Wine every program that uses user32
// loads a version.dll planted beside it, which no change of ours can prevent (on Windows user32
// is a known DLL that does not import it). Tests that start a program next to planted libraries
// therefore plant the others.
inline const std::vector<std::wstring> kPlantableLibraries = {
    L"dwmapi", L"wtsapi32", L"uxtheme", L"comctl32", L"msimg32", L"oleacc", L"wininet", L"crypt32", L"wintrust"};

// For the life of the object, programs started by the test prefer a library found beside them (or
// wherever their search order finds it first) to Wine's own for the given names, as Windows does
// for libraries that are not known DLLs; and a planted library that gets loaded leaves its marker
// in a folder of the object's own. Wine's override list in the test prefix's registry says so.
class TPlantedLibraries {
public:
    explicit TPlantedLibraries(std::vector<std::wstring> names);
    ~TPlantedLibraries();
    TPlantedLibraries(const TPlantedLibraries&) = delete;
    TPlantedLibraries& operator=(const TPlantedLibraries&) = delete;

    // Copies the planted library into `folder` under every name ("<name>.dll").
    [[nodiscard]] bool PlantIn(const std::wstring& folder) const;
    // The names of the planted libraries that were loaded by anybody so far.
    [[nodiscard]] std::vector<std::wstring> Loaded() const;

private:
    std::vector<std::wstring> FNames;
    std::wstring FMarkers;
    std::vector<std::wstring> FSavedOverrides; // "<none>" where there was none
};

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
