/*
 * Implements the settings store. Named values are looked up in the per-user registry key, then the
 * machine-wide key, then the "name=value" lines split out of the CONFIG resource at construction,
 * then the caller's default. Typed accessors wrap that lookup with a TSetting name and a code
 * default. Dates go through it as text in the user's decimal format. OpenURL fills placeholders,
 * keeps only http and https targets and hands them to OpenUrlCall. The single process instance is
 * created by InitializeProcessSettings after the calling thread has chosen the 32-bit registry
 * view, and freed by FinalizeProcessSettings.
 */
#include "settings/Settings.h"

#include "settings/DateText.h"
#include "settings/ProductUrls.h"
#include "settings/StringHash.h"
#include "settings/UrlPlaceholders.h"
#include "shell/ShellCallGuard.h"
#include "shell/ShellExecute.h"
#include "shell/SystemPaths.h"
#include "sysutil/Registry.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cmath>
#include <string_view>

namespace qmo {

// Set only by InitializeProcessSettings and cleared by FinalizeProcessSettings; GetSearchURL
// checks it for null before use.
TSettings* Settings = nullptr;

INT_PTR DefaultOpenUrlShellCall(const wchar_t* verb, const wchar_t* file, const wchar_t* params) {
    // On a worker thread, so the UI thread never calls the shell itself.
    return ShellExecuteInThread(nullptr, verb, file, params, nullptr, SW_SHOWNORMAL);
}

namespace {

// Day count of 1 July 2008, the start of install week 1.
constexpr double kInstallWeekOrigin = 39630;

// False when the prefix is longer than the text, so substr never asks for more characters than
// exist; an empty prefix matches any text.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && SameTextOrdinal(text.substr(0, prefix.size()), prefix);
}

// GetLocaleInfoW returns a count that includes the terminating nul, so 0 (failure) or 1 (an empty
// separator) falls back to a dot. ReadDate and WriteDate both call this, so stored dates follow
// the current user's format.
std::wstring UserDecimalSeparator() {
    wchar_t buffer[8] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) <= 1) return L".";
    return buffer;
}

// Starts at MAX_PATH and doubles while GetModuleFileNameW fills the whole buffer, since a return
// equal to the size means the path was cut. E.g. a 300-character path fills 260, fits in 520 and
// is resized to 300. Returns empty when the call fails.
std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Up to and including the last backslash or colon.
std::wstring FolderOf(const std::wstring& path) {
    // E.g. "C:\Q\tray.exe" gives "C:\Q\", so InstallFolder + "Update" stays a valid path; a bare
    // file name gives an empty folder.
    const size_t last = path.find_last_of(L"\\:");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    qmo::TCoTaskMem<wchar_t> path;
    // Empty when the shell call fails or yields no path; TCoTaskMem frees the shell's buffer.
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, path.Put())) || !path) return {};
    return FinishFolderText(path.Get());
}

// Single-byte text split at CR LF, lone CR or lone LF; a final line break adds no empty line.
std::vector<std::wstring> SplitConfigLines(const char* bytes, int size) {
    std::vector<std::wstring> lines;
    // A zero or negative size gives no lines.
    if (size <= 0) return lines;
    const std::wstring text = TrimAtNul(AnsiToWide(std::string_view(bytes, static_cast<size_t>(size))));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR followed directly by LF is skipped as one break. E.g. "A=1\r\n\r\nB=2" yields
        // "A=1", "" and "B=2". A trailing break ends the loop because start reaches the size.
        start = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
    }
    return lines;
}

// The URL settings can be changed remotely (the daily report's reply writes any setting), so a URL
// reaching the shell must not be able to start a program or open a local file: only web pages
// are opened.
bool IsWebUrl(const std::wstring& url) { return StartsWithNoCase(url, L"http:") || StartsWithNoCase(url, L"https:"); }

} // namespace

TSettings::TSettings() : TSettings(::GetModuleHandleW(nullptr)) {}

// Order matters. MRUFile and TraceFile build on DataFolder, and UpdateFolder builds on
// InstallFolder. LoadConfig must run before GetSysOptBtn so that SysOptButton can see a CONFIG
// value.
TSettings::TSettings(HMODULE resourceModule) {
    InstallFolder = FolderOf(ProgramPath());
    DataFolder = GetAppDataFolder() + L"Quilmo";
    MRUFile = DataFolder + L"\\mru.dat";
    TraceFile = DataFolder + L"\\trace.log";
    UpdateFolder = InstallFolder + L"Update";
    UserProgramsFolder = KnownFolder(FOLDERID_Programs);
    CommonProgramsFolder = KnownFolder(FOLDERID_CommonPrograms);
    WindowsFolder = GetWindowsFolder();
    SystemFolder32 = GetSystemFolder32();
    ProgramFilesFolder32 = GetProgramFilesFolder32();
    CommonDesktopFolder = GetCommonDesktopFolder();
    UserDesktopFolder = GetUserDesktopFolder();
    // On 32-bit Windows both native folders stay empty.
    if (IsWin64()) {
        NativeSystemFolder = GetSystemFolder();
        NativeProgramFilesFolder = GetNativeProgramFilesFolder();
    }
    LoadConfig(resourceModule);
    SysOptButton = GetSysOptBtn();
}

// Any failure leaves Config empty (the catch clears it), so lookups fall from the registry
// straight to the code defaults.
void TSettings::LoadConfig(HMODULE module) {
    try {
        HRSRC info = ::FindResourceW(module, L"CONFIG", RT_RCDATA);
        if (!info) return;
        HGLOBAL data = ::LoadResource(module, info);
        const void* bytes = data ? ::LockResource(data) : nullptr;
        const DWORD size = ::SizeofResource(module, info);
        if (!bytes || !size) return;
        // The lines are decoded into owned strings, so Config does not refer to the resource
        // memory.
        Config = SplitConfigLines(static_cast<const char*>(bytes), static_cast<int>(size));
    } catch (...) {
        TraceCaught();
        Config.clear();
    }
}

// The per-user value beats the machine-wide one, which beats CONFIG. Within CONFIG, the first line
// whose text before its first '=' matches the name wins. E.g. a CONFIG line "TBID=123" with no
// registry value yields "123". Lines without '=' are ignored, and any exception returns the
// default.
std::wstring TSettings::ReadValue(const std::wstring& name, const std::wstring& defaultValue) const {
    try {
        std::wstring text;
        if (ReadRegString(HKEY_CURRENT_USER, kSettingsKeyPath, name, text)) return text;
        if (ReadRegString(HKEY_LOCAL_MACHINE, kSettingsKeyPath, name, text)) return text;
        for (const std::wstring& line : Config) {
            const size_t eq = line.find(L'=');
            if (eq != std::wstring::npos && SameTextOrdinal(std::wstring_view(line).substr(0, eq), name))
                return line.substr(eq + 1);
        }
        return defaultValue;
    } catch (...) {
        TraceCaught();
        return defaultValue;
    }
}

// The result of WriteRegString is dropped. GetUID, for one, notices a failed write only when the
// next read comes back empty.
void TSettings::WriteValue(const std::wstring& name, const std::wstring& value, bool machineWide) const {
    (void)WriteRegString(machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kSettingsKeyPath, name, value);
}

void TSettings::WriteUserValue(const std::wstring& name, const std::wstring& value) const {
    WriteValue(name, value, false);
}

// Both layers are removed, so later lookups fall through to CONFIG or the default.
void TSettings::DeleteValue(const std::wstring& name) const {
    DeleteRegValue(HKEY_CURRENT_USER, kSettingsKeyPath, name);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kSettingsKeyPath, name);
}

double TSettings::ReadDate(const std::wstring& name) const {
    try {
        // The parse result is ignored: a missing or unparsable value leaves date at its initial 0.
        double date = 0;
        (void)ParseDateNumber(ReadValue(name, L""), UserDecimalSeparator(), date);
        return date;
    } catch (...) {
        TraceCaught();
        return 0;
    }
}

void TSettings::WriteDate(const std::wstring& name, double date, bool machineWide) const {
    try {
        WriteValue(name, FormatDateNumber(date, UserDecimalSeparator()), machineWide);
    } catch (...) {
        TraceCaught();
    }
}

bool TSettings::ReadFlag(TSetting setting, const wchar_t* defaultValue) const {
    // An exact comparison: "1" is true, while "true", " 1" or "01" are false.
    return ReadSetting(setting, defaultValue) == L"1";
}

std::wstring TSettings::ReadSetting(TSetting setting, const wchar_t* defaultValue) const {
    return ReadValue(SettingName(setting), defaultValue);
}

std::wstring TSettings::GetCFG() const { return ReadSetting(TSetting::Cfg, L"1"); }
std::wstring TSettings::GetTBID() const { return ReadSetting(TSetting::Tbid, L"60992"); }
bool TSettings::GetWebSearch() const { return ReadFlag(TSetting::WebSearch, L"0"); }
bool TSettings::GetTrace() const { return ReadFlag(TSetting::Trace, L"0"); }
bool TSettings::GetHighlightedBtns() const { return ReadFlag(TSetting::HighlightedBtns, L"0"); }
bool TSettings::GetSysOptBtn() const { return ReadFlag(TSetting::SysOptBtn, L"0"); }
bool TSettings::GetWinKeyHook() const { return ReadFlag(TSetting::WinKeyHook, L"1"); }
bool TSettings::GetUpdated32To64() const { return ReadFlag(TSetting::Updated32To64, L"0"); }
bool TSettings::GetUserUsageReports() const { return ReadFlag(TSetting::UsageReports, L"1"); }
bool TSettings::UsageReportsOffForMachine() const {
    // Read from the machine-wide key alone: the layered lookup would let the user's own value hide
    // it. Only administrators can write there, so neither the user nor a reply can lift it.
    std::wstring text;
    // An absent machine-wide value means not off. Any present text other than "1", including "0"
    // or an empty string, means off.
    return ReadRegString(HKEY_LOCAL_MACHINE, kSettingsKeyPath, SettingName(TSetting::UsageReports), text) &&
        text != L"1";
}
bool TSettings::GetUsageReports() const { return !UsageReportsOffForMachine() && GetUserUsageReports(); }
double TSettings::GetLastUpdate() const { return ReadDate(SettingName(TSetting::LastUpdate)); }
double TSettings::GetLastHit() const { return ReadDate(SettingName(TSetting::LastHit)); }
double TSettings::GetInstallDate() const { return ReadDate(SettingName(TSetting::InstallDate)); }
std::wstring TSettings::GetURLInstallHit() const { return ReadSetting(TSetting::UrlInstallHit, kUrlInstallHit); }
std::wstring TSettings::GetURLDailyHit() const { return ReadSetting(TSetting::UrlDailyHit, kUrlDailyHit); }
std::wstring TSettings::GetURLSearch() const { return ReadSetting(TSetting::UrlSearch, kUrlSearch); }
std::wstring TSettings::GetURLSOLP() const { return ReadSetting(TSetting::UrlSOLP, kUrlSOLP); }
std::wstring TSettings::GetURL24x7LP() const { return ReadSetting(TSetting::Url24x7LP, kUrl24x7LP); }
std::wstring TSettings::GetURLHYBLP() const { return ReadSetting(TSetting::UrlHYBLP, kUrlHYBLP); }
std::wstring TSettings::GetURLWDLP() const { return ReadSetting(TSetting::UrlWDLP, kUrlWDLP); }
std::wstring TSettings::GetURLReview() const { return ReadSetting(TSetting::UrlReview, kUrlReview); }

void TSettings::SetWinKeyHook(bool on) const { WriteUserValue(SettingName(TSetting::WinKeyHook), on ? L"1" : L"0"); }
void TSettings::SetUpdated32To64() const { WriteUserValue(SettingName(TSetting::Updated32To64), L"1"); }
void TSettings::SetUsageReports(bool on) const {
    WriteUserValue(SettingName(TSetting::UsageReports), on ? L"1" : L"0");
}
void TSettings::SetLastUpdate(double date) const { WriteDate(SettingName(TSetting::LastUpdate), date, false); }
void TSettings::SetLastHit(double date) const { WriteDate(SettingName(TSetting::LastHit), date, false); }
void TSettings::SetInstallDate(double date) const { WriteDate(SettingName(TSetting::InstallDate), date, true); }

std::wstring TSettings::GetUID() const {
    try {
        std::wstring uid = ReadSetting(TSetting::Uid, L"");
        // An empty stored UID counts as none, so a new one is generated and written machine-wide.
        // If that write fails, the next call reads empty again and gets a different UID.
        if (uid.empty()) {
            uid = GenerateUID();
            WriteValue(SettingName(TSetting::Uid), uid, true);
        }
        return uid;
    } catch (...) {
        TraceCaught();
        return {};
    }
}

std::wstring TSettings::GetInstallWeek() const {
    // E.g. an install date of 39640 gives d = 10 and week (10 + 2) / 7 + 1 = 2; d = 4 gives week 1
    // and d = 5 gives week 2. Dates on or before the origin, including the 0 of an unset date,
    // give empty, and !(days > 0) rejects NaN as well.
    const double days = std::trunc(GetInstallDate() - kInstallWeekOrigin);
    // Far-off dates would overflow the week arithmetic; no real install date comes near them.
    if (!(days > 0) || days > 1e9) return {};
    const long long d = static_cast<long long>(days);
    return std::to_wstring((d + 2) / 7 + 1);
}

std::wstring TSettings::FillUrlPlaceholders(const std::wstring& url) const {
    return qmo::FillUrlPlaceholders(url, TUrlPlaceholderValues{GetTBID(), GetCFG(), GetInstallWeek()});
}

void TSettings::OpenURL(const std::wstring& url, bool useInternetExplorer) const {
    try {
        const std::wstring target = FillUrlPlaceholders(url);
        // Checked after filling, so the final text itself must begin with http: or https: whatever
        // the placeholders held.
        if (!IsWebUrl(target)) return;
        if (useInternetExplorer) {
            // The URL is Internet Explorer's command line: a blank or a quote (never part of a
            // valid URL) would let a remotely set URL add switches of its own.
            if (target.find_first_of(L" \t\"") != std::wstring::npos) return;
            OpenUrlCall(L"open", L"iexplore.exe", target.c_str());
        } else {
            // The URL is passed as the file to open, with no parameters, so the shell picks its
            // registered handler.
            OpenUrlCall(L"open", target.c_str(), nullptr);
        }
    } catch (...) {
        TraceCaught();
    }
}

std::wstring GetSearchURL(const std::wstring& query) {
    // Empty both without Settings and when anything throws.
    if (!Settings) return {};
    try {
        return FillSearchQuery(Settings->GetURLSearch(), query);
    } catch (...) {
        TraceCaught();
        return {};
    }
}

std::wstring GenerateUID() {
    try {
        GUID guid{};
        (void)::CoCreateGuid(&guid);
        wchar_t buffer[40] = {};
        ::StringFromGUID2(guid, buffer, 40);
        std::wstring text = buffer;
        // Drop the braces and the hyphens: 32 hexadecimal digits.
        if (text.size() >= 2) text = text.substr(1, text.size() - 2);
        std::erase(text, L'-');
        // The tick count makes the hashed text differ from the GUID's digits alone.
        text += std::to_wstring(static_cast<unsigned long>(::GetTickCount()));
        const std::int64_t hash = HashString(text, false);
        // Negated as unsigned so that even the smallest 64-bit value gives a digits-only text.
        const std::uint64_t magnitude =
            hash < 0 ? 0 - static_cast<std::uint64_t>(hash) : static_cast<std::uint64_t>(hash);
        return std::to_wstring(magnitude);
    } catch (...) {
        TraceCaught();
        return {};
    }
}

void InitializeProcessSettings() {
    // Must come before creating TSettings, whose constructor reads settings through this thread's
    // registry view.
    UseRegistry32View = true;
    InitShellCallGuard();
    if (!Settings) Settings = new TSettings();
}

void FinalizeProcessSettings() {
    // Trace output is stopped before the settings object is freed.
    StopTraceFile();
    delete Settings;
    Settings = nullptr;
}

} // namespace qmo
