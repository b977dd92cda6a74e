#include "tray/InstallModes.h"

#include "reports/Hits.h"
#include "search/SearchCatalog.h"
#include "settings/Settings.h"
#include "shell/ShellExecute.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Registry.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "tray/OneShotModes.h"
#include "tray/TrayBody.h"
#include "update/ProgramFiles.h"

#include "SharedNames.h"
#include "UniqueHandle.h"

#include <string>

namespace qmo {

namespace {

BOOL CALLBACK MatchBandWindow(HWND window, LPARAM found) {
    wchar_t className[261] = {};
    if (::GetClassNameW(window, className, 261) > 0 && SameTextOrdinal(className, kStartButtonClassName)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ProgramFolder() {
    const std::wstring program = ProgramPath();
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

// Both by full path: these modes run elevated, and a bare name would let a file planted in the
// working folder (a regsvr32.exe, a QuilmoDesk64.dll) run with administrator rights.
std::wstring DeskBandPath() { return ProgramFolder() + kDeskBandFile; }

std::wstring Regsvr32Path() {
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(system, length) + L"\\regsvr32.exe";
}

// Its result is not examined.
void RunRegsvr32(const std::wstring& switches) {
    const std::wstring regsvr32 = Regsvr32Path();
    if (regsvr32.empty()) return;
    (void)ShellOpenAndWait(regsvr32, switches + L" \"" + DeskBandPath() + L"\"", nullptr, ProgramFolder());
}

void ShowBandInTaskbar() {
    // The band from its full path, the libraries it imports from the system folder only: the
    // altered search order would look for them in the program folder first, in this elevated mode.
    qmo::TModule dll(::LoadLibraryExW(DeskBandPath().c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!dll) return;
    using TShowBand = HRESULT(STDAPICALLTYPE*)();
    const auto showBand = reinterpret_cast<TShowBand>(::GetProcAddress(dll.Get(), "ShowBand"));
    if (!showBand) return;
    int calls = 0;
    // Explorer may need a few seconds to notice the new registration; it answers E_FAIL meanwhile.
    (void)ShowBandWithRetries([showBand] { return showBand(); }, [](DWORD ms) { ::Sleep(ms); }, calls);
}

} // namespace

HWND FindBandWindow() {
    HWND found = nullptr;
    ::EnumChildWindows(::GetDesktopWindow(), MatchBandWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

void SetRunAtLogon(bool on) {
    if (on)
        (void)WriteRegString(HKEY_LOCAL_MACHINE, kRunKeyPath, kRunValueName, L"\"" + ProgramPath() + L"\" /STARTUP");
    else (void)DeleteRegValue(HKEY_LOCAL_MACHINE, kRunKeyPath, kRunValueName);
}

HRESULT ShowBandWithRetries(const std::function<HRESULT()>& showBand, const std::function<void(DWORD)>& pause,
                            int& calls, int maxRetries) {
    calls = 1;
    HRESULT hr = showBand();
    for (int retries = 0; hr == E_FAIL && retries < maxRetries; ++retries) {
        pause(1000);
        ++calls;
        hr = showBand();
    }
    return hr;
}

// Every step goes on from whatever the previous one achieved; an exception abandons the rest.
//
// No settings key or folder is opened to the world group. The per-user key already belongs to
// the user, and one open to everybody would let another user point the update and report URLs at
// a server of theirs (that key is read first). The program folder and its update folder get a
// protected DACL whatever folder the setup chose: a folder outside Program Files would otherwise
// inherit rights that let any user replace the program, which runs elevated during updates, or
// plant a DLL beside it. The data folder and the machine-wide key keep what they inherit.
//
// Earlier installations did give both settings keys a world entry, which would stay through an
// upgrade: it is taken out of each key that exists.
void InstallMode() {
    try {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            if (!RemoveRegKeyWorldAccess(root, kSettingsKeyPath) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
                TraceAt(L"InstallMode.RemoveRegKeyWorldAccess", ErrorText(::GetLastError()));
        (void)WriteRegString(HKEY_LOCAL_MACHINE, kSettingsKeyPath, L"", L"");
        (void)WriteRegString(HKEY_CURRENT_USER, kSettingsKeyPath, L"", L"");
        // A program folder that cannot be made the administrators' alone is no place to start the
        // program from at every log-on, nor for Explorer to load the band from: nothing that
        // would do so is set up. (The setup package refuses such a folder before it gets here.)
        if (!ProtectProgramFolder(ProgramFolder())) {
            Trace(L"the program folder could not be secured; no Run value, no band: " + ProgramFolder());
            return;
        }
        if (Settings && IsExistingFolder(Settings->UpdateFolder) && !ProtectProgramFolder(Settings->UpdateFolder))
            Trace(L"the update folder could not be secured: " + Settings->UpdateFolder);
        SetRunAtLogon(true);
        if (IsExistingFile(DeskBandPath())) {
            RunRegsvr32(L"/s");
            ShowBandInTaskbar();
        }
        SendInstallReport();
    } catch (...) {
        TraceCaught();
    }
}

void UninstallMode() {
    try {
        // Every resident instance, of every logged-on user, quits at its next tick.
        RequestStop();
        ::Sleep(3000);
        SendUninstallReport();
        SetRunAtLogon(false);
        if (const HWND band = FindBandWindow()) {
            const UINT removeMessage = ::RegisterWindowMessageW(kBandRemoveMessage);
            ::SendMessageW(band, removeMessage, 0, 0);
        }
        if (IsExistingFile(DeskBandPath())) RunRegsvr32(L"/s /u");
        (void)RemoveFolderTree(Settings->UpdateFolder, true);
        // The data folder is the user's: they may hold a file open in it, and after this run swap
        // a folder for a link, so a delete scheduled for the next restart there would delete, as
        // SYSTEM, whatever the link names. What cannot go now stays; the removal traces it.
        (void)RemoveFolderTree(Settings->DataFolder, false);
        // The search catalog kept in the local (not roaming) application data: the same holds.
        if (const std::wstring kept = KeptSearchCatalogFile(); !kept.empty())
            (void)RemoveFolderTree(kept.substr(0, kept.rfind(L'\\')), false);
        DeleteLeftoverFiles(true);
        (void)DeleteRegKey(HKEY_CURRENT_USER, kSettingsKeyPath);
        (void)DeleteRegKey(HKEY_LOCAL_MACHINE, kSettingsKeyPath);
        // Last, as this mode's own trace goes there: the one-shot modes' log folder. It lies in the
        // administrators-only install folder, where a restart-time delete is safe.
        StopTraceFile();
        (void)RemoveFolderTree(AdminLogFolder(), true);
    } catch (...) {
        TraceCaught();
    }
}

} // namespace qmo
