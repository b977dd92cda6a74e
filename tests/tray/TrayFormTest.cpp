#include "settings/Settings.h"
#include "sysutil/Event.h"
#include "sysutil/Registry.h"
#include "tray/TrayBody.h"
#include "update/ProgramFiles.h"
#include "tray/TrayForm.h"
#include "tray/WinKeyHook.h"
#include "ui/Application.h"

#include "MenuCloser.h"
#include "UITestUtil.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A stand-in for the start-menu window: frees itself on close and clears the reference, as the
// real one must.
class TFakeStartMenu : public TForm {
public:
    TFakeStartMenu() : TForm(L"TQmoFakeStartMenu") {
        SetBounds(10, 10, 100, 100);
        OnClose = [](TCloseAction& action) { action = caFree; };
        ++Alive;
    }
    ~TFakeStartMenu() override {
        DestroyHandle();
        StartMenuForm = nullptr;
        --Alive;
    }
    static inline int Alive = 0;
};

class TrayFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
        Application.Initialize();
    }
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
        FForm = std::make_unique<TTrayForm>();
        ASSERT_TRUE(FForm->CreateHandle());
    }
    void TearDown() override {
        FForm.reset();
        CreateStartMenuForm = nullptr;
        RunDailyCheckHook = nullptr;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
    }
    std::unique_ptr<TTrayForm> FForm;
};

TEST_F(TrayFormTest, WindowIdentityAndMessages) {
    EXPECT_EQ(FForm->Handle(), ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"));
    EXPECT_FALSE(::IsWindowVisible(FForm->Handle()));
    EXPECT_EQ(::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU"), MSG_SHOWSTARTMENU);
    EXPECT_EQ(::RegisterWindowMessageW(L"MSG_SHOWPOPUPMENU"), MSG_SHOWPOPUPMENU);

    ASSERT_EQ(4u, FForm->TrayPopupMenu.Count());
    EXPECT_EQ(L"Windows key opens Corvelle", FForm->Windowskeyoverride1->Caption());
    EXPECT_TRUE(FForm->N1->IsSeparator());
    EXPECT_EQ(L"Open quilmo.com", FForm->OpenWebSite1->Caption());
    EXPECT_EQ(L"Help", FForm->Help1->Caption());
    EXPECT_EQ(500u, FForm->TimerEvents.Interval());
    EXPECT_EQ(60000u, FForm->TimerHits.Interval());
}

TEST_F(TrayFormTest, ToggleOpensThenClosesAndWaitsUntilGone) {
    CreateStartMenuForm = []() -> TForm* { return new TFakeStartMenu(); };
    HWND tray = FForm->Handle();
    // From another process the message arrives posted; another thread is the closest stand-in.
    std::thread([tray] { ::PostMessageW(tray, MSG_SHOWSTARTMENU, 0, 0); }).join();
    ASSERT_TRUE(uitest::PumpUntil([] { return StartMenuForm != nullptr; }));
    EXPECT_TRUE(::IsWindowVisible(StartMenuForm->Handle()));
    EXPECT_EQ(1, TFakeStartMenu::Alive);

    // The second toggle returns only once the window is gone.
    ::SendMessageW(tray, MSG_SHOWSTARTMENU, 0, 0);
    EXPECT_EQ(nullptr, StartMenuForm);
    EXPECT_EQ(0, TFakeStartMenu::Alive);
}

TEST_F(TrayFormTest, PopupMenuOpensAtThePostedPoint) {
    uitest::TMenuCloser closer;
    ::PostMessageW(FForm->Handle(), MSG_SHOWPOPUPMENU, 100, 200);
    ASSERT_TRUE(uitest::PumpUntil([&] { return closer.Found; }));
    EXPECT_EQ(100, closer.Rect.left);
    EXPECT_EQ(200, closer.Rect.top);
}

TEST_F(TrayFormTest, WindowsKeyItemFollowsAndWritesTheSetting) {
    FForm.reset();
    Settings->SetWinKeyHook(false);
    FForm = std::make_unique<TTrayForm>();
    ASSERT_TRUE(FForm->CreateHandle());
    EXPECT_FALSE(FForm->Windowskeyoverride1->Checked());
    EXPECT_EQ(nullptr, HookHandle);

    FForm->Windowskeyoverride1->Click();
    EXPECT_TRUE(FForm->Windowskeyoverride1->Checked());
    EXPECT_TRUE(Settings->GetWinKeyHook());
    std::wstring stored;
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, L"Software\\Quilmo", L"WINKEYHOOK", stored));
    EXPECT_EQ(L"1", stored);
    EXPECT_NE(nullptr, HookHandle);

    FForm->Windowskeyoverride1->Click();
    EXPECT_FALSE(Settings->GetWinKeyHook());
    EXPECT_EQ(nullptr, HookHandle);

    // Destruction removes the hook whatever the setting says.
    FForm->Windowskeyoverride1->Click();
    FForm.reset();
    EXPECT_EQ(nullptr, HookHandle);
}

TEST_F(TrayFormTest, DailyCheckRunsOnlyWhenADayHasPassed) {
    static int calls = 0;
    calls = 0;
    RunDailyCheckHook = [] { ++calls; };
    FForm->TimerHits.OnTimer();          // nothing stored: never sent
    EXPECT_EQ(1, calls);
    Settings->SetLastHit(NowAsDateTime() - 0.5);
    FForm->TimerHits.OnTimer();
    EXPECT_EQ(1, calls);
    Settings->SetLastHit(NowAsDateTime() - 1.01);
    FForm->TimerHits.OnTimer();
    EXPECT_EQ(2, calls);
    Settings->SetLastHit(NowAsDateTime() + 2.0);   // a clock set back counts as well
    FForm->TimerHits.OnTimer();
    EXPECT_EQ(3, calls);
}

TEST_F(TrayFormTest, StopEventTerminatesTheLoop) {
    // Another holder keeps the event alive, as the resident instance does.
    TGlobalEvent stop(kAppStopEventName);
    ASSERT_NE(nullptr, stop.Handle());
    ASSERT_TRUE(stop.Signal());
    FForm->TimerEvents.OnTimer();
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    ::ResetEvent(stop.Handle());
}

TEST_F(TrayFormTest, EndOfSessionQueryQuitsAndAllowsLogOff) {
    EXPECT_EQ(1, ::SendMessageW(Application.Handle(), WM_QUERYENDSESSION, 0, 0));
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
}

TEST(TrayBodyTest, ModeFromArgument) {
    struct Case { const wchar_t* arg; TProgramMode mode; };
    const Case cases[] = {
        {L"/STOP", pmStop}, {L"/stop", pmStop}, {L"/Stop", pmStop}, {L"/STOP ", pmResident}, {L"", pmResident},
        {L"/STARTUP", pmResident}, {L"/update32to64", pmUpdate32To64}, {L"/INSTALL", pmInstall},
        {L"/UNINSTALL", pmUninstall}, {L"/SilentUpdate", pmSilentUpdate}, {L"/UPDATE", pmUpdate},
        {L"/COMPLETEUPDATE", pmCompleteUpdate}, {L"/SILENTCOMPLETEUPDATE", pmSilentCompleteUpdate},
        {L"STOP", pmResident}, {L"/UPDATEX", pmResident},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mode, ModeFromArgument(c.arg)) << c.arg;
}

TEST(TrayBodyTest, DeleteLeftoverFilesRemovesOldAndOptionallyNew) {
    if (!Settings) InitializeProcessSettings();
    const std::wstring folder = Settings->InstallFolder;
    const wchar_t* names[] = {L"QuilmoTray.old.exe", L"QuilmoDesk64.old.dll", L"QuilmoTray64.new.exe",
                              L"QuilmoDesk.new.dll"};
    auto touch = [&] {
        for (const wchar_t* name : names) {
            HANDLE h = ::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_READONLY, nullptr);
            ::CloseHandle(h);
        }
    };
    auto exists = [&](const wchar_t* name) {
        return ::GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    touch();
    DeleteLeftoverFiles(false);
    EXPECT_FALSE(exists(L"QuilmoTray.old.exe"));
    EXPECT_FALSE(exists(L"QuilmoDesk64.old.dll"));
    EXPECT_TRUE(exists(L"QuilmoTray64.new.exe"));
    DeleteLeftoverFiles(true);
    for (const wchar_t* name : names) EXPECT_FALSE(exists(name)) << name;
}

} // namespace
