/*
 * Tests the settings object against the real registry under Wine: the lookup order of per-user
 * value, machine-wide value, built-in configuration and code default; which hive each writer uses;
 * dates stored in the user's number format; URL placeholder filling, search-query encoding and the
 * checks before a URL reaches the shell; the UID; and the computed folders. Each test starts from
 * deleted keys in both hives and both registry views, with the shell call replaced by a recorder
 * that appends to GCalls. TearDown puts the call back and deletes the keys again. DecimalComma
 * adds a user decimal separator of "," on top, and skips when it cannot be set.
 */
#include "settings/Settings.h"

#include "settings/ProductUrls.h"
#include "shell/SystemPaths.h"
#include "sysutil/Registry.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// One shell call as the recorder saw it. HasParams tells a null parameter pointer from an empty
// text, since both are stored as "".
struct TShellCall {
    std::wstring Verb, File, Params;
    bool HasParams = false;
};
// Calls in the order made; SetUp clears it, so each test sees only its own calls.
std::vector<TShellCall> GCalls;

// Stands in for the shell: null texts become empty strings, and a fixed value is returned in place
// of a real result.
INT_PTR RecordShellCall(const wchar_t* verb, const wchar_t* file, const wchar_t* params) {
    GCalls.push_back({verb ? verb : L"", file ? file : L"", params ? params : L"", params != nullptr});
    return 42;
}

// Deletes the key under both roots and through both the 32-bit and 64-bit views, so no value left
// by a test or an earlier run reaches a later lookup, whichever view the settings use. A root
// whose Software key cannot be opened is passed over.
void DeleteSettingsKeys() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY software;
            if (::RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | view, &software) == ERROR_SUCCESS) {
                ::RegDeleteTreeW(software, L"Quilmo");
                ::RegCloseKey(software);
            }
        }
}

// Every test starts with no stored settings, the main thread in the 32-bit view as in the
// program, and the shell call recorded instead of made.
class SettingsTest : public ::testing::Test {
protected:
    // The keys are deleted before the settings are created, because some values are read only at
    // creation (see SysOptButtonIsReadOnceAtCreation). The call can only be saved once the object
    // exists.
    void SetUp() override {
        DeleteSettingsKeys();
        InitializeProcessSettings();
        ASSERT_NE(nullptr, Settings);
        GCalls.clear();
        FSavedUrlCall = Settings->OpenUrlCall;
        Settings->OpenUrlCall = &RecordShellCall;
    }
    void TearDown() override {
        // Settings may have been made anew by the test; the call goes back on the one that is.
        if (Settings) Settings->OpenUrlCall = FSavedUrlCall;
        DeleteSettingsKeys();
    }
    // ASSERT_TRUE in a void helper ends only the helper on failure; the calling test runs on with
    // the failure recorded.
    static void WriteUser(const wchar_t* name, const wchar_t* value) {
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kSettingsKeyPath, name, value));
    }
    static void WriteMachine(const wchar_t* name, const wchar_t* value) {
        ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kSettingsKeyPath, name, value));
    }
    static std::wstring Stored(HKEY root, const wchar_t* name) {
        std::wstring text;
        return ReadRegString(root, kSettingsKeyPath, name, text) ? text : L"<none>";
    }
    // Saved in SetUp, once the settings exist.
    TOpenUrlShellCall FSavedUrlCall = nullptr;
};

// A second initialisation keeps the same object. After finalising and initialising again, the
// object is not the one SetUp patched, so TearDown restores the call on the new one.
TEST_F(SettingsTest, ProcessInitialisationSelectsThe32BitViewAndCreatesTheObject) {
    EXPECT_TRUE(UseRegistry32View);
    TSettings* first = Settings;
    InitializeProcessSettings();
    EXPECT_EQ(first, Settings);
    FinalizeProcessSettings();
    EXPECT_EQ(nullptr, Settings);
    InitializeProcessSettings();
    EXPECT_NE(nullptr, Settings);
    // The values live below the 32-bit view of the machine's Software key.
    Settings->WriteValue(L"PROBE", L"x", true);
    HKEY key;
    ASSERT_EQ(
        ERROR_SUCCESS,
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Quilmo", 0, KEY_READ | KEY_WOW64_64KEY, &key));
    ::RegCloseKey(key);
}

// A lookup tries per-user, then machine-wide, then the built-in configuration, then the code
// default, and stops at the first text found.
TEST_F(SettingsTest, BuiltInValueBeatsCodeDefaultAndRegistryBeatsBuiltIn) {
    EXPECT_TRUE(Settings->GetWebSearch()); // built-in "1", code default "0"
    EXPECT_EQ(L"1", Settings->ReadValue(L"websearch", L"0")); // names match in any case
    EXPECT_TRUE(Settings->GetWinKeyHook()); // code default, no built-in line
    EXPECT_EQ(L"4", Settings->GetCFG());
    EXPECT_EQ(L"60992", Settings->GetTBID());
    EXPECT_EQ(L"dflt", Settings->ReadValue(L"NO_SUCH_SETTING", L"dflt"));

    WriteUser(L"WEBSEARCH", L"0");
    EXPECT_FALSE(Settings->GetWebSearch());
    Settings->DeleteValue(L"WEBSEARCH");
    EXPECT_TRUE(Settings->GetWebSearch());

    WriteMachine(L"WEBSEARCH", L"0");
    EXPECT_FALSE(Settings->GetWebSearch()); // machine-wide beats built-in
    WriteUser(L"WEBSEARCH", L"1");
    EXPECT_TRUE(Settings->GetWebSearch()); // per-user beats machine-wide
    Settings->DeleteValue(L"WEBSEARCH");
    EXPECT_EQ(L"<none>", Stored(HKEY_CURRENT_USER, L"WEBSEARCH"));
    EXPECT_EQ(L"<none>", Stored(HKEY_LOCAL_MACHINE, L"WEBSEARCH"));

    // The empty text is found per-user, so the built-in "4" is never reached.
    WriteUser(L"CFG", L""); // an empty text still ends the lookup
    EXPECT_EQ(L"", Settings->GetCFG());
}

// A value that is not text is skipped as if missing, so the lookup goes on to the next layer.
TEST_F(SettingsTest, OnlyTextValuesCountAndOnlyOneIsTrue) {
    DWORD zero = 0;
    ASSERT_TRUE(WriteRegData(HKEY_CURRENT_USER, kSettingsKeyPath, L"WEBSEARCH", REG_DWORD, &zero, sizeof(zero)));
    EXPECT_TRUE(Settings->GetWebSearch()); // the DWORD is ignored
    WriteMachine(L"WEBSEARCH", L"0");
    EXPECT_FALSE(Settings->GetWebSearch());

    // Only the exact text "1" reads as true: words, spaces, a leading zero and the empty text all
    // read as false.
    for (const wchar_t* text : {L"true", L"yes", L" 1", L"1 ", L"01", L""}) {
        WriteUser(L"WINKEYHOOK", text);
        EXPECT_FALSE(Settings->GetWinKeyHook()) << text;
    }
    WriteUser(L"WINKEYHOOK", L"1");
    EXPECT_TRUE(Settings->GetWinKeyHook());
}

// Dates go to the per-user hive, except INSTALL_DATE, which is written machine-wide only.
TEST_F(SettingsTest, WritersUseTheirLayers) {
    Settings->SetWinKeyHook(false);
    EXPECT_EQ(L"0", Stored(HKEY_CURRENT_USER, L"WINKEYHOOK"));
    EXPECT_FALSE(Settings->GetWinKeyHook());
    Settings->SetWinKeyHook(true);
    EXPECT_EQ(L"1", Stored(HKEY_CURRENT_USER, L"WINKEYHOOK"));

    EXPECT_FALSE(Settings->GetUpdated32To64());
    Settings->SetUpdated32To64();
    EXPECT_EQ(L"1", Stored(HKEY_CURRENT_USER, L"UPDATED32TO64"));
    EXPECT_TRUE(Settings->GetUpdated32To64());

    // Dates are day counts with a fraction, and the fraction survives the round trip.
    Settings->SetLastHit(41000.25);
    Settings->SetLastUpdate(41001);
    Settings->SetInstallDate(41002.5);
    EXPECT_NE(L"<none>", Stored(HKEY_CURRENT_USER, L"LAST_HIT"));
    EXPECT_NE(L"<none>", Stored(HKEY_CURRENT_USER, L"LAST_UPDATE"));
    EXPECT_EQ(L"<none>", Stored(HKEY_CURRENT_USER, L"INSTALL_DATE"));
    EXPECT_NE(L"<none>", Stored(HKEY_LOCAL_MACHINE, L"INSTALL_DATE"));
    EXPECT_DOUBLE_EQ(41000.25, Settings->GetLastHit());
    EXPECT_DOUBLE_EQ(41001, Settings->GetLastUpdate());
    EXPECT_DOUBLE_EQ(41002.5, Settings->GetInstallDate());

    Settings->WriteUserValue(L"ANY_REMOTE_KEY", L"v"); // unknown keys are fine too
    EXPECT_EQ(L"v", Settings->ReadValue(L"ANY_REMOTE_KEY", L""));
}

TEST_F(SettingsTest, UrlsComeFromTheBuiltInConfigurationOrTheCode) {
    EXPECT_EQ(kUrlInstallHit, Settings->GetURLInstallHit()); // value with '=' inside
    EXPECT_EQ(kUrlDailyHit, Settings->GetURLDailyHit());
    EXPECT_EQ(kUrlSearch, Settings->GetURLSearch());
    EXPECT_EQ(kUrlSOLP, Settings->GetURLSOLP());
    EXPECT_EQ(kUrl24x7LP, Settings->GetURL24x7LP());
    EXPECT_EQ(kUrlHYBLP, Settings->GetURLHYBLP());
    EXPECT_EQ(kUrlWDLPBuiltIn, Settings->GetURLWDLP()); // built-in differs from code default
    EXPECT_EQ(kUrlReview, Settings->GetURLReview()); // no built-in line
    for (const wchar_t* url : {kUrlInstallHit, kUrlSearch, kUrlWDLP, kUrlReview})
        EXPECT_EQ(0u, std::wstring(url).rfind(L"https://", 0)) << url;
}

// kernel32 carries no built-in configuration resource, so Config stays empty and the code defaults
// show (WebSearch off, CFG "1"). A registry value still beats them.
TEST_F(SettingsTest, WithoutTheBuiltInResourceTheCodeDefaultsApply) {
    TSettings bare(::GetModuleHandleW(L"kernel32.dll"));
    EXPECT_TRUE(bare.Config.empty());
    EXPECT_FALSE(bare.GetWebSearch());
    EXPECT_EQ(L"1", bare.GetCFG());
    EXPECT_EQ(L"60992", bare.GetTBID());
    EXPECT_EQ(kUrlWDLP, bare.GetURLWDLP());
    WriteUser(L"WEBSEARCH", L"1");
    EXPECT_TRUE(bare.GetWebSearch());
}

// With d the whole days after 39630, the expected weeks fit (d + 2) / 7 + 1 for d of 2 or more.
// For example, d = 1645 gives 1647 / 7 = 235, plus 1 = 236. A d of 0 gives the empty text.
TEST_F(SettingsTest, InstallWeek) {
    EXPECT_EQ(L"", Settings->GetInstallWeek()); // no install date
    struct Case {
        double date;
        const wchar_t* week;
    };
    const Case cases[] = {
        {39600, L""},    {39630, L""}, // 1 July 2008
        {39630.9, L""}, // d truncates to 0
        {39632, L"1"}, // 3 July, d = 2
        {39634, L"1"}, // 5 July, d = 4
        {39635, L"2"}, // 6 July, d = 5
        {39637, L"2"}, // 8 July, d = 7
        {39644, L"3"}, // d = 14
        {41275, L"236"}, // 1 January 2013, d = 1645
    };
    for (const Case& c : cases) {
        Settings->SetInstallDate(c.date);
        EXPECT_EQ(c.week, Settings->GetInstallWeek()) << c.date;
    }
    // A machine-wide date that does not parse reads as 0, and a zero date gives no week.
    WriteMachine(L"INSTALL_DATE", L"not a date");
    EXPECT_EQ(0, Settings->GetInstallDate());
    EXPECT_EQ(L"", Settings->GetInstallWeek());
}

// Names match in any case. CFG, CFGID and CFG_ID all give the CFG value, and IWK gives the install
// week (39637 is d = 7, week 2). %QUERY% is left for GetSearchURL, and an unknown name such as
// %TBI% stays as written.
TEST_F(SettingsTest, PlaceholdersAreFilledInAnyCase) {
    EXPECT_EQ(L"a60992b", Settings->FillUrlPlaceholders(L"a%tbid%b"));
    Settings->SetInstallDate(39637);
    // The per-user TBID of 7 beats the built-in 60992.
    WriteUser(L"TBID", L"7");
    EXPECT_EQ(L"https://x.test/7?c=4&d=4&e=4&w=2&t=7&q=%QUERY%",
              Settings->FillUrlPlaceholders(
                  L"https://x.test/%TbId%?c=%Cfg%&d=%CFGID%&e=%cfg_id%&w=%iwk%&t=%TBID%&q=%QUERY%"));
    EXPECT_EQ(L"%TBI%D%", Settings->FillUrlPlaceholders(L"%TBI%D%"));
}

// With false, the filled URL is the file and no parameters are passed. With true, iexplore.exe is
// the file and the URL is its parameter text. The scheme matches in any case, as "HTTP" shows.
TEST_F(SettingsTest, OpenUrlHandsTheFilledUrlToTheShell) {
    Settings->OpenURL(L"https://x.test/a%tbid%b", false);
    Settings->OpenURL(L"HTTP://x.test/?cfg=%CFG%", true);
    ASSERT_EQ(2u, GCalls.size());
    EXPECT_EQ(L"open", GCalls[0].Verb);
    EXPECT_EQ(L"https://x.test/a60992b", GCalls[0].File);
    EXPECT_FALSE(GCalls[0].HasParams);
    EXPECT_EQ(L"open", GCalls[1].Verb);
    EXPECT_EQ(L"iexplore.exe", GCalls[1].File);
    EXPECT_EQ(L"HTTP://x.test/?cfg=4", GCalls[1].Params);
}

// URL settings can be set remotely: nothing but a web page may reach the shell.
TEST_F(SettingsTest, OpenUrlRefusesEverythingButWebPages) {
    // Local files, bare commands, paths, network shares, other schemes, a leading space, the empty
    // text and a placeholder with no scheme are each tried both ways, and none may reach the
    // recorder.
    for (const wchar_t* url : {L"file:///C:/windows/system32/cmd.exe", L"cmd", L"cmd.exe /c echo x",
                               L"C:\\windows\\notepad.exe", L"\\\\server\\share\\x.exe", L"javascript:alert(1)",
                               L"ftp://x.test/", L" http://x.test/", L"httpx://x.test/", L"", L"%TBID%"}) {
        Settings->OpenURL(url, false);
        Settings->OpenURL(url, true);
    }
    // Internet Explorer gets the URL as its command line: no extra switches.
    Settings->OpenURL(L"http://x.test/ -extoff", true);
    // A quote inside the URL could end the argument that Internet Explorer receives.
    Settings->OpenURL(L"http://x.test/\"a", true);
    EXPECT_TRUE(GCalls.empty());
}

// The query is percent-encoded from UTF-8: a space becomes %20, é becomes %C3%A9 and & becomes
// %26.
TEST_F(SettingsTest, SearchUrlEncodesTheQuery) {
    std::wstring expected = kUrlSearch;
    expected.replace(expected.find(L"%QUERY%"), 7, L"a%20b%C3%A9%26");
    EXPECT_EQ(expected, GetSearchURL(L"a b\u00e9&"));

    // Only the first %QUERY%, in that exact case, is replaced. Other placeholders stay until
    // OpenURL fills them, as the tbid=60992 found in the recorded call below shows.
    WriteUser(L"URL_SEARCH", L"https://s.test/?q=%QUERY%&again=%QUERY%&tb=%TBID%");
    EXPECT_EQ(L"https://s.test/?q=x%20y&again=%QUERY%&tb=%TBID%", GetSearchURL(L"x y"));
    WriteUser(L"URL_SEARCH", L"https://s.test/?q=%query%"); // exact case only
    EXPECT_EQ(L"https://s.test/?q=%query%", GetSearchURL(L"x"));

    Settings->DeleteValue(L"URL_SEARCH");
    Settings->OpenURL(GetSearchURL(L"notepad plus"), false);
    ASSERT_EQ(1u, GCalls.size());
    EXPECT_NE(std::wstring::npos, GCalls[0].File.find(L"qkw=notepad%20plus&tbid=60992"));
}

// The UID is digits only, stays the same on a second read, and is stored machine-wide and never
// per-user. Two fresh UIDs differ, and each is at most 20 characters long.
TEST_F(SettingsTest, UidIsGeneratedOnceAndStoredMachineWide) {
    const std::wstring uid = Settings->GetUID();
    ASSERT_FALSE(uid.empty());
    EXPECT_TRUE(std::all_of(uid.begin(), uid.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) << uid;
    EXPECT_EQ(uid, Settings->GetUID());
    EXPECT_EQ(uid, Stored(HKEY_LOCAL_MACHINE, L"UID"));
    EXPECT_EQ(L"<none>", Stored(HKEY_CURRENT_USER, L"UID"));

    const std::wstring a = GenerateUID(), b = GenerateUID();
    EXPECT_NE(a, b);
    EXPECT_LE(a.size(), 20u);
}

// Sets the user's decimal separator to ",". FChanged records whether to restore it. The test is
// skipped when the set fails or reading it back does not give ",". TearDown still runs after a
// skip, and restores the separator only if it was changed.
class DecimalComma : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        wchar_t original[8] = {};
        ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, original, 8), 0);
        FOriginal = original;
        FChanged = ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L",") != FALSE;
        wchar_t now[8] = {};
        ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, now, 8);
        if (!FChanged || std::wstring(now) != L",") GTEST_SKIP() << "the user's decimal separator cannot be set";
    }
    void TearDown() override {
        if (FChanged) ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, FOriginal.c_str());
        SettingsTest::TearDown();
    }
    std::wstring FOriginal;
    bool FChanged = false;
};

// Missing dates and dates that do not parse both read as 0.
TEST_F(SettingsTest, DatesRoundTripInTheUsersFormat) {
    Settings->WriteDate(L"SOME_DATE", 45000.123456789, false);
    EXPECT_DOUBLE_EQ(45000.123456789, Settings->ReadDate(L"SOME_DATE"));
    EXPECT_EQ(0, Settings->ReadDate(L"MISSING_DATE"));
    WriteUser(L"SOME_DATE", L"yesterday");
    EXPECT_EQ(0, Settings->ReadDate(L"SOME_DATE"));
}

// The stored text uses the user's comma. Text with a dot then fails to parse and reads as 0.
TEST_F(DecimalComma, DatesAreWrittenAndReadWithTheUsersSeparator) {
    Settings->SetLastHit(41275.75);
    EXPECT_EQ(L"41275,75", Stored(HKEY_CURRENT_USER, L"LAST_HIT"));
    EXPECT_DOUBLE_EQ(41275.75, Settings->GetLastHit());
    WriteUser(L"LAST_HIT", L"41275.75"); // another separator does not parse
    EXPECT_EQ(0, Settings->GetLastHit());
}

// InstallFolder ends with a backslash, and Update is appended without a separator. DataFolder
// appends the name directly to the AppData folder, while MRUFile adds its own backslash. Both
// program-menu folders must end in a backslash.
TEST_F(SettingsTest, ComputedFolders) {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring exe(path, n);
    EXPECT_EQ(exe.substr(0, exe.rfind(L'\\') + 1), Settings->InstallFolder);
    EXPECT_EQ(Settings->InstallFolder + L"Update", Settings->UpdateFolder);
    EXPECT_EQ(GetAppDataFolder() + L"Quilmo", Settings->DataFolder);
    EXPECT_EQ(Settings->DataFolder + L"\\mru.dat", Settings->MRUFile);
    EXPECT_EQ(GetWindowsFolder(), Settings->WindowsFolder);
    EXPECT_EQ(GetSystemFolder(), Settings->NativeSystemFolder);
    EXPECT_EQ(GetSystemFolder32(), Settings->SystemFolder32);
    EXPECT_EQ(GetNativeProgramFilesFolder(), Settings->NativeProgramFilesFolder);
    EXPECT_EQ(GetProgramFilesFolder32(), Settings->ProgramFilesFolder32);
    EXPECT_EQ(GetUserDesktopFolder(), Settings->UserDesktopFolder);
    EXPECT_EQ(GetCommonDesktopFolder(), Settings->CommonDesktopFolder);
    EXPECT_NE(Settings->NativeProgramFilesFolder, Settings->ProgramFilesFolder32);
    for (const std::wstring* f : {&Settings->UserProgramsFolder, &Settings->CommonProgramsFolder}) {
        ASSERT_FALSE(f->empty());
        EXPECT_EQ(L'\\', f->back());
    }
    wchar_t programs[MAX_PATH];
    ASSERT_EQ(S_OK, ::SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs));
    EXPECT_EQ(std::wstring(programs) + L"\\", Settings->UserProgramsFolder);
}

// SysOptButton is a field filled when the object is made, so a later write leaves it unchanged.
// GetSysOptBtn reads the registry on each call, and a new object picks up the write.
TEST_F(SettingsTest, SysOptButtonIsReadOnceAtCreation) {
    EXPECT_FALSE(Settings->SysOptButton);
    WriteUser(L"SYSOPTBTN", L"1");
    EXPECT_FALSE(Settings->SysOptButton);
    EXPECT_TRUE(Settings->GetSysOptBtn());
    TSettings fresh;
    EXPECT_TRUE(fresh.SysOptButton);
}

} // namespace
