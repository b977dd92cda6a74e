// The daily, install and uninstall reports as the local report service receives and decodes them.
#include "../update/ServiceClient.h"

#include "reports/DailyHitThread.h"
#include "reports/Hits.h"
#include "reports/InstallHitThread.h"
#include "settings/StringHash.h"
#include "sysutil/Clock.h"
#include "sysutil/FileVersion.h"
#include "sysutil/Registry.h"
#include "update/DailyCheck.h"
#include "update/UpdateEnvironment.h"

#include <gtest/gtest.h>

using namespace qmo;

using namespace testsvc;

namespace {

double gNow = 46000.25;
double FixedClock() { return gNow; }
int gAsked = 0;
bool NeverAsked(const std::wstring&, const std::wstring&) { return ++gAsked, false; }

std::vector<std::wstring> Names(const TRecordedReport& report) {
    std::vector<std::wstring> names;
    for (const auto& pair : report.Pairs) names.push_back(pair.first);
    return names;
}

class HitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ServiceDir().empty()) << "QMO_SERVICE_DIR is not set";
        EnsureSettings();
        DateClock = &FixedClock;
        gNow = 46000.25;
        gAsked = 0;
        Environment.Calls.AskYesNo = &NeverAsked;
        Install = ScratchFolder(L"report-install");
        FSavedInstall = Settings->InstallFolder;
        Settings->InstallFolder = Install;
        for (const wchar_t* name : {L"LAST_HIT", L"LAST_UPDATE", L"INSTALL_DATE"}) Settings->DeleteValue(name);
        Settings->WriteUserValue(L"URL_DAILYHIT", BaseURL() + L"/api/client.asmx/SendLog?CR=%CR%");
        Settings->WriteUserValue(L"URL_INSTALLHIT", BaseURL() + L"/api/client.asmx/GetXML?CR=%CR%&Action=%Action%");
        SetReply(R"(<ClientResult Status="OK"/>)");
        ClearLog();
    }
    void TearDown() override {
        Settings->InstallFolder = FSavedInstall;
        DateClock = nullptr;
        for (const wchar_t* name :
             {L"URL_DAILYHIT", L"URL_INSTALLHIT", L"INSTALL_DATE", L"USAGEREPORTS", L"QMO_TEST_R"})
            Settings->DeleteValue(name);
    }
    // The user's and the machine's value of the reports switch; nullptr: none.
    static void SetReportsSwitch(const wchar_t* user, const wchar_t* machine) {
        Settings->DeleteValue(L"USAGEREPORTS");
        if (user) Settings->WriteValue(L"USAGEREPORTS", user, false);
        if (machine) Settings->WriteValue(L"USAGEREPORTS", machine, true);
    }
    static std::wstring Stored(HKEY root) {
        std::wstring text;
        return ReadRegString(root, kSettingsKeyPath, L"USAGEREPORTS", text) ? text : L"<none>";
    }
    std::wstring Install;
    TUpdateEnvironment Environment;

private:
    std::wstring FSavedInstall;
};

TEST_F(HitsTest, DailyReportOncePerDayAndAgainWhenTheClockGoesBack) {
    // The tray program's own file stands for every program file: it carries a version resource.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring tray = std::wstring(self).substr(0, std::wstring(self).find_last_of(L'\\')) +
        L"\\..\\..\\QuilmoTray\\tray\\QuilmoTray64.exe";
    const std::wstring version = GetFileVersionText(tray);
    ASSERT_FALSE(version.empty());
    for (const wchar_t* name : {L"QuilmoTray.exe", L"QuilmoDesk.dll", L"QuilmoDesk64.dll", L"QuilmoTray64.exe"})
        ASSERT_TRUE(CopyFileW(tray.c_str(), (Install + name).c_str(), FALSE));
    Settings->SetInstallDate(46000.0); // installed this morning

    RunDailyCheck(Environment);
    gNow += 0.5;
    RunDailyCheck(Environment); // the same day: nothing is sent
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Path, L"/api/client.asmx/SendLog");
    EXPECT_EQ(Names(log[0]),
              (std::vector<std::wstring>{L"CFG", L"UID", L"INS", L"CLS", L"IS64", L"VER", L"RANDOMIZER"}));
    auto pairs = log[0].Map();
    EXPECT_EQ(pairs[L"CFG"], Settings->GetCFG());
    EXPECT_EQ(pairs[L"UID"], std::to_wstring(HashString(Settings->GetUID(), true)));
    EXPECT_EQ(pairs[L"INS"], L"0");
    EXPECT_EQ(pairs[L"CLS"], L"");
    EXPECT_EQ(pairs[L"IS64"], L"1");
    const std::wstring v = version + L",";
    EXPECT_EQ(pairs[L"VER"], L"TRAYAPP=" + v + L"DESKDLL=" + v + L"DESKDLL64=" + v + L"TRAYAPP64=" + v);
    EXPECT_NEAR(Settings->GetLastHit(), 46000.25, 1e-6);

    // More than a day back: sent again. A missing file is left out of the versions.
    DeleteFileW((Install + L"QuilmoDesk.dll").c_str());
    gNow = 46000.25 - 1.5;
    RunDailyCheck(Environment);
    log = Log();
    ASSERT_EQ(log.size(), 2u);
    pairs = log[1].Map();
    EXPECT_EQ(pairs[L"VER"], L"TRAYAPP=" + v + L"DESKDLL64=" + v + L"TRAYAPP64=" + v);
    EXPECT_EQ(pairs[L"INS"], L"-2"); // counted from the midnight of the earlier day
    EXPECT_EQ(gAsked, 0);
}

TEST_F(HitsTest, DaysSinceInstallRoundsHalfToEven) {
    EXPECT_EQ(DaysSinceInstall(46000.9, 46000.0), 0);
    EXPECT_EQ(DaysSinceInstall(46003.1, 46000.5), 2); // 2.5 -> 2
    EXPECT_EQ(DaysSinceInstall(46004.1, 46000.5), 4); // 3.5 -> 4
    EXPECT_EQ(DaysSinceInstall(46000.2, 0), 46000); // never installed: days since 1899
}

TEST_F(HitsTest, InstallReportOnlyOnTheFirstInstallation) {
    SendInstallReport();
    SendInstallReport();
    const auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Path, L"/api/client.asmx/GetXML");
    EXPECT_EQ(Names(log[0]), (std::vector<std::wstring>{L"CFG", L"UID", L"RANDOMIZER", L"FORM_Action"}));
    EXPECT_EQ(log[0].Map().at(L"FORM_Action"), L"INQMO");
    EXPECT_NEAR(Settings->GetInstallDate(), gNow, 1e-6);
    EXPECT_NEAR(Settings->GetLastUpdate(), gNow, 1e-6);
}

TEST_F(HitsTest, UninstallReportEveryTime) {
    SendUninstallReport();
    SendUninstallReport();
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Map().at(L"FORM_Action"), L"UNQMO");
}

// The reports switch: the user's choice, which the administrator's machine-wide "no" overrides.
// Off, no report of any kind leaves (the daily check, the install and the uninstall report); on,
// all three arrive as ever. The install date is stored either way: the start menu and the first
// update offer go by it.
TEST_F(HitsTest, NoReportOfAnyKindWhileTheReportsAreSwitchedOff) {
    struct TCase {
        const char* Name;
        const wchar_t* User;
        const wchar_t* Machine;
        bool Sent;
    };
    const TCase cases[] = {
        {"nothing stored", nullptr, nullptr, true},
        {"both on", L"1", L"1", true},
        {"the user said no", L"0", nullptr, false},
        {"the machine says no, the user yes", L"1", L"0", false},
    };
    const std::vector<std::wstring> all = {L"/api/client.asmx/SendLog ", L"/api/client.asmx/GetXML INQMO",
                                           L"/api/client.asmx/GetXML UNQMO"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const wchar_t* name : {L"LAST_HIT", L"INSTALL_DATE"}) Settings->DeleteValue(name);
        SetReportsSwitch(c.User, c.Machine);
        ClearLog();
        RunDailyCheck(Environment);
        SendInstallReport();
        SendUninstallReport();
        std::vector<std::wstring> arrived;
        for (const auto& report : Log()) arrived.push_back(report.Path + L" " + report.Map()[L"FORM_Action"]);
        EXPECT_EQ(c.Sent ? all : std::vector<std::wstring>{}, arrived);
        EXPECT_NEAR(Settings->GetInstallDate(), gNow, 1e-6);
        // Switched on again, the daily report goes at the next tick.
        EXPECT_EQ(c.Sent, Settings->GetLastHit() != 0);
    }
}

// A reply can neither set nor delete the switch, the user's value or the machine's; the rest of
// its settings changes still apply.
TEST_F(HitsTest, AReplyCannotTouchTheReportsSwitch) {
    SetReportsSwitch(L"1", L"1");
    SetReply(
        "<ClientResult Status=\"OK\"><Vars><ToSet>USAGEREPORTS=0,usageReports=0,QMO_TEST_R=1</ToSet>"
        "<ToDel>USAGEREPORTS\nUsageReports</ToDel></Vars></ClientResult>");
    RunDailyCheck(Environment);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(L"1", Stored(HKEY_CURRENT_USER));
    EXPECT_EQ(L"1", Stored(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(Settings->GetUsageReports());
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_R", L""), L"1");
}

TEST_F(HitsTest, EmptyTemplateFinishesWithoutARequest) {
    auto thread = TThread::StartNew<TInstallHitThread>(L"", true);
    EXPECT_TRUE(WaitDone(thread.get(), 30000));
    EXPECT_TRUE(thread->ReportURL().empty());
    EXPECT_TRUE(WaitDone(nullptr, 0));
    EXPECT_TRUE(Log().empty());
}

TEST(Hits, WaitDeadlineSurvivesTheTickCountWrap) {
    EXPECT_FALSE(TickTimeUp(0xFFFFFF00u, 0x00000010u, 30000)); // 272 ms across the wrap
    EXPECT_TRUE(TickTimeUp(0xFFFFFF00u, 0x00010000u, 30000));
    EXPECT_FALSE(TickTimeUp(1000, 31000, 30000));
    EXPECT_TRUE(TickTimeUp(1000, 31001, 30000));
}

TEST(Hits, PlaceholdersAreReplacedIgnoringCase) {
    EXPECT_EQ(ReplaceTextIgnoreCase(L"a?cr=%cr%&x=%CR%&act=%ACTION%", L"%CR%", L"Q"), L"a?cr=Q&x=Q&act=%ACTION%");
}

} // namespace
