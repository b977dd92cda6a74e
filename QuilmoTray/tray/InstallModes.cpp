#include "tray/InstallModes.h"

#include "settings/Settings.h"
#include "shell/ShellExecute.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Registry.h"
#include "reports/Hits.h"
#include "tray/OneShotModes.h"
#include "tray/TrayBody.h"

#include "UniqueHandle.h"

#include <string>

namespace {

BOOL CALLBACK MatchBandWindow(HWND window, LPARAM found) {
    wchar_t className[261] = {};
    if (::GetClassNameW(window, className, 261) > 0 &&
        ::CompareStringOrdinal(className, -1, kBandWindowClass, -1, TRUE) == CSTR_EQUAL) {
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
        if (length < path.size()) { path.resize(length); return path; }
        path.resize(path.size() * 2);
    }
}

// regsvr32 finds the bare file name in the working folder; its result is not examined.
void RunRegsvr32(const wchar_t* parameters) {
    (void)ShellOpenAndWait(L"regsvr32", parameters, nullptr, std::wstring());
}

void ShowBandInTaskbar() {
    qmo::TModule dll(::LoadLibraryW(kDeskBandFile));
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
    else
        (void)DeleteRegValue(HKEY_LOCAL_MACHINE, kRunKeyPath, kRunValueName);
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
// Only the per-user settings key is opened to the world group. The program folder, the update and
// data folders and the machine-wide settings key keep the permissions they inherit: a program
// folder or machine-wide key that every user may write would let any local user replace the
// program that every user starts at log-on and that runs elevated during updates.
void InstallMode() {
    try {
        (void)WriteRegString(HKEY_LOCAL_MACHINE, kSettingsKeyPath, L"", L"");
        (void)WriteRegString(HKEY_CURRENT_USER, kSettingsKeyPath, L"", L"");
        (void)SetRegKeyEveryoneAccess(HKEY_CURRENT_USER, kSettingsKeyPath);
        SetRunAtLogon(true);
        if (IsExistingFile(kDeskBandFile)) {
            RunRegsvr32(L"/s QuilmoDesk64.dll");
            ShowBandInTaskbar();
        }
        SendInstallReport();
    } catch (...) {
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
        if (IsExistingFile(kDeskBandFile)) RunRegsvr32(L"/s /u QuilmoDesk64.dll");
        (void)RemoveFolderTree(Settings->UpdateFolder, true);
        (void)RemoveFolderTree(Settings->DataFolder, true);
        DeleteLeftoverFiles(true);
        (void)DeleteRegKey(HKEY_CURRENT_USER, kSettingsKeyPath);
        (void)DeleteRegKey(HKEY_LOCAL_MACHINE, kSettingsKeyPath);
    } catch (...) {
    }
}
