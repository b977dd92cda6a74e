// The settings store of the tray program: named text values looked up in the per-user registry key,
// then the machine-wide key, then the built-in "CONFIG" resource, then a default of the code; and
// the well-known folders the program works with, computed once at creation.
//
// One instance per process (`Settings`), created on the main thread by InitializeProcessSettings
// before anything else runs and freed by FinalizeProcessSettings. The folder fields and `Config`
// never change after creation, so any thread may read them. Every other read and write goes
// straight to the registry in the calling thread's registry view: a thread that reads settings
// selects the 32-bit view first (UseRegistry32View), as the main thread does. `OpenUrlCall` is
// set before the object is used and not changed while it is. Nothing throws.
#pragma once

#include "settings/Setting.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qmo {

// Below HKEY_CURRENT_USER (per-user layer) and HKEY_LOCAL_MACHINE (machine-wide layer).
inline constexpr wchar_t kSettingsKeyPath[] = L"Software\\Quilmo";

// The shell call behind OpenURL; tests record the calls instead.
using TOpenUrlShellCall = INT_PTR (*)(const wchar_t* verb, const wchar_t* file, const wchar_t* params);
// ShellExecuteInThread(no owner, verb, file, params, no directory, SW_SHOWNORMAL).
INT_PTR DefaultOpenUrlShellCall(const wchar_t* verb, const wchar_t* file, const wchar_t* params);

class TSettings {
public:
    // The built-in configuration is read from the program file (GetModuleHandleW(nullptr)).
    TSettings();
    explicit TSettings(HMODULE resourceModule);
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    // The layered lookup; `defaultValue` when no layer has the name. A per-user or machine-wide
    // value counts only when it is a REG_SZ (an empty one too).
    std::wstring ReadValue(const std::wstring& name, const std::wstring& defaultValue) const;
    // Silent on failure; the key is created when missing.
    void WriteValue(const std::wstring& name, const std::wstring& value, bool machineWide) const;
    void WriteUserValue(const std::wstring& name, const std::wstring& value) const;
    // From the per-user key, then from the machine-wide key; silent on failure.
    void DeleteValue(const std::wstring& name) const;

    // Dates: days since 30 December 1899, the time of day as fraction, stored as text in the
    // user's regional number format. A missing or unparsable value reads as 0.
    double ReadDate(const std::wstring& name) const;
    void WriteDate(const std::wstring& name, double date, bool machineWide) const;

    // One accessor per key. Flags are true exactly when the text is "1".
    std::wstring GetCFG() const; // CFG, default "1"
    std::wstring GetTBID() const; // TBID, default "60992"
    bool GetWebSearch() const; // WEBSEARCH, default "0"
    bool GetTrace() const; // TRACE, default "0": trace lines also go to TraceFile
    bool GetHighlightedBtns() const; // HIGHLIGHTEDBTNS, default "0"
    bool GetSysOptBtn() const; // SYSOPTBTN, default "0" (see also SysOptButton)
    bool GetWinKeyHook() const; // WINKEYHOOK, default "1"
    bool GetUpdated32To64() const; // UPDATED32TO64, default "0"
    // USAGEREPORTS: whether the daily, install and uninstall reports are sent. The user's choice
    // (the layered flag, default "1"), unless the machine-wide key holds the name with any text
    // but "1": an administrator's "no", which no user choice overrides.
    bool GetUsageReports() const;
    // The user's own choice alone (USAGEREPORTS, default "1"), what the tray menu shows as long as
    // the machine allows it.
    bool GetUserUsageReports() const;
    // The machine-wide key holds USAGEREPORTS as text other than "1".
    bool UsageReportsOffForMachine() const;
    double GetLastUpdate() const; // LAST_UPDATE
    double GetLastHit() const; // LAST_HIT
    double GetInstallDate() const; // INSTALL_DATE
    std::wstring GetURLInstallHit() const; // URL_INSTALLHIT
    std::wstring GetURLDailyHit() const; // URL_DAILYHIT
    std::wstring GetURLSearch() const; // URL_SEARCH
    std::wstring GetURLSOLP() const; // URL_SOLP
    std::wstring GetURL24x7LP() const; // URL_24x7LP
    std::wstring GetURLHYBLP() const; // URL_HYBLP
    std::wstring GetURLWDLP() const; // URL_WDLP
    std::wstring GetURLReview() const; // URL_REVIEW

    void SetWinKeyHook(bool on) const; // per-user
    void SetUpdated32To64() const; // per-user "1"
    void SetUsageReports(bool on) const; // per-user
    void SetLastUpdate(double date) const; // per-user
    void SetLastHit(double date) const; // per-user
    void SetInstallDate(double date) const; // machine-wide

    // UID; generated and stored machine-wide on first use. When the machine-wide key cannot be
    // written, every call generates a new one.
    std::wstring GetUID() const;
    // The week number for %IWK%: ((d + 2) div 7) + 1 for d whole days since 1 July 2008 when
    // d > 0; empty otherwise.
    std::wstring GetInstallWeek() const;

    // %TBID%, %CFG%, %CFGID%, %CFG_ID% and %IWK% replaced wherever they occur, in any case.
    std::wstring FillUrlPlaceholders(const std::wstring& url) const;
    // Fills the placeholders and opens the result with the verb "open": in Internet Explorer
    // ("iexplore.exe" with the URL as its parameters) or with the URL's own handler. Only http and
    // https URLs are opened; errors are not reported.
    void OpenURL(const std::wstring& url, bool useInternetExplorer) const;

    // The lines of the "CONFIG" resource; empty when the resource is missing.
    std::vector<std::wstring> Config;
    std::wstring InstallFolder; // folder of the program file, ends in a backslash
    std::wstring MRUFile; // DataFolder + "\mru.dat"
    std::wstring DataFolder; // roaming application data + "Quilmo", no trailing backslash
    std::wstring TraceFile; // DataFolder + "\trace.log"
    std::wstring UpdateFolder; // InstallFolder + "Update"
    std::wstring UserProgramsFolder; // the folders below end in a backslash or are empty
    std::wstring CommonProgramsFolder;
    std::wstring WindowsFolder;
    std::wstring NativeSystemFolder; // 64-bit Windows only
    std::wstring NativeProgramFilesFolder; // 64-bit Windows only
    std::wstring SystemFolder32;
    std::wstring ProgramFilesFolder32;
    std::wstring UserDesktopFolder;
    std::wstring CommonDesktopFolder;
    bool SysOptButton = false; // SYSOPTBTN, read once at creation
    TOpenUrlShellCall OpenUrlCall = &DefaultOpenUrlShellCall; // what OpenURL calls

private:
    void LoadConfig(HMODULE module);
    bool ReadFlag(TSetting setting, const wchar_t* defaultValue) const;
    std::wstring ReadSetting(TSetting setting, const wchar_t* defaultValue) const;
};

// The settings of the process; null before InitializeProcessSettings and after
// FinalizeProcessSettings.
extern TSettings* Settings;

// Process start, on the main thread before any other thread: selects the 32-bit registry view for
// the calling thread, captures the shell-call guard's environment values and creates `Settings`.
void InitializeProcessSettings();
void FinalizeProcessSettings();

// URL_SEARCH with its first "%QUERY%" replaced by the percent-encoded query; empty without
// `Settings`. The caller opens it with OpenURL, which fills the other placeholders.
std::wstring GetSearchURL(const std::wstring& query);

// A new UID: the decimal text of a non-negative 64-bit hash of a fresh GUID and the tick count.
std::wstring GenerateUID();

} // namespace qmo
