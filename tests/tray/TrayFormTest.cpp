#include "settings/Settings.h"
#include "sysutil/Event.h"
#include "sysutil/Registry.h"
#include "startmenu/StartMenuController.h"
#include "sysutil/Clock.h"
#include "tray/TrayBody.h"
#include "update/ProgramFiles.h"
#include "tray/TrayForm.h"
#include "tray/WinKeyHook.h"
#include "ui/Application.h"

#include "MenuCloser.h"
#include "UITestUtil.h"
#include "ScopedOverride.h"

#include <gtest/gtest.h>

#include <sddl.h>
#include <wtsapi32.h>

#include <thread>

using namespace qmo;

namespace {

// The clock of the start button's guard.
ULONGLONG Now = 1'000'000;
ULONGLONG WINAPI FakeTickCount() { return Now; }

// A stand-in for the start-menu window: frees itself on close and tells the controller, as the
// real one must.
class TFakeStartMenu : public TForm {
public:
    explicit TFakeStartMenu(TStartMenuController& controller) : TForm(L"TQmoFakeStartMenu"), FController(controller) {
        SetBounds(10, 10, 100, 100);
        OnClose = [](TCloseAction& action) { action = Stubborn ? TCloseAction::None : TCloseAction::Free; };
        ++Alive;
    }
    ~TFakeStartMenu() override {
        DestroyHandle();
        FController.MenuGone(this, LostActivation);
        --Alive;
    }
    // What the menus tell the controller as they go.
    static inline bool LostActivation = false;
    static inline int Alive = 0;
    // Creation fails as it does when the desktop is out of window handles or heap.
    static inline bool FailCreation = false;
    // Ignores WM_CLOSE; kGoAway deletes it later.
    static inline bool Stubborn = false;
    static constexpr UINT kGoAway = WM_APP + 7;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CREATE && FailCreation) return -1;
        if (msg == kGoAway) {
            DeleteLater();
            return 0;
        }
        return TForm::WndProc(msg, wParam, lParam);
    }

private:
    TStartMenuController& FController;
};

// A stand-in for the deskband's start button under the pointer.
class TFakeStartButton {
public:
    TFakeStartButton() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"StartDeskBandClass";
        ::RegisterClassW(&wc);
        FWindow = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"StartDeskBandClass", L"",
                                    WS_POPUP | WS_VISIBLE, 300, 300, 40, 40, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~TFakeStartButton() { ::DestroyWindow(FWindow); }
    void PointerOn() const { MovePointer(320, 320); }
    static void PointerAway() { MovePointer(700, 500); }
    [[nodiscard]] HWND Window() const noexcept { return FWindow; }

private:
    // Under Wine the X server's motion events for an earlier move may still come in and put the
    // pointer back: move until the position holds.
    static void MovePointer(int x, int y) {
        for (int i = 0; i < 20; ++i) {
            ::SetCursorPos(x, y);
            uitest::PumpUntil([] { return false; }, 50);
            POINT at{};
            if (::GetCursorPos(&at) && at.x == x && at.y == y) return;
        }
    }

    HWND FWindow = nullptr;
};

class TrayFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
        Application.Initialize();
    }
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
        NewTray();
    }
    void TearDown() override {
        FForm.reset();
        TFakeStartMenu::FailCreation = TFakeStartMenu::Stubborn = TFakeStartMenu::LostActivation = false;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Quilmo");
        (void)DeleteRegValue(HKEY_LOCAL_MACHINE, kSettingsKeyPath, L"USAGEREPORTS");
    }
    // A tray form whose start menu makes stand-ins, with the test's clock and daily check.
    void NewTray() {
        TStartMenuServices services;
        services.TickCount = &FakeTickCount;
        services.NewMenu = [](TStartMenuController& controller) -> TForm* { return new TFakeStartMenu(controller); };
        FForm = std::make_unique<TTrayForm>(std::make_unique<TStartMenuController>(std::move(services)),
                                            [this] { ++DailyChecks; });
        ASSERT_TRUE(FForm->CreateHandle());
    }
    [[nodiscard]] TForm* OpenMenu() const { return FForm->StartMenu().OpenMenu(); }

    const UINT kShowStartMenu = ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU");
    const UINT kShowPopupMenu = ::RegisterWindowMessageW(L"MSG_SHOWPOPUPMENU");
    int DailyChecks = 0;
    std::unique_ptr<TTrayForm> FForm;
};

TEST_F(TrayFormTest, WindowIdentityAndMessages) {
    EXPECT_EQ(FForm->Handle(), ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"));
    EXPECT_FALSE(::IsWindowVisible(FForm->Handle()));
    ASSERT_EQ(5u, FForm->TrayMenu.Count());
    EXPECT_EQ(L"Windows key opens Corvelle", FForm->WinKeyItem->Caption());
    EXPECT_EQ(FForm->WinKeyItem, FForm->TrayMenu.Item(0));
    EXPECT_EQ(L"Send usage reports", FForm->UsageReportsItem->Caption());
    EXPECT_EQ(FForm->UsageReportsItem, FForm->TrayMenu.Item(1));
    EXPECT_TRUE(FForm->TrayMenu.Item(2)->IsSeparator());
    EXPECT_EQ(L"Open quilmo.com", FForm->TrayMenu.Item(3)->Caption());
    EXPECT_EQ(L"Help", FForm->TrayMenu.Item(4)->Caption());
    EXPECT_EQ(500u, FForm->StopEventTimer.Interval());
    EXPECT_EQ(60000u, FForm->DailyTimer.Interval());
}

TEST_F(TrayFormTest, ToggleOpensThenClosesAndWaitsUntilGone) {
    HWND tray = FForm->Handle();
    // From another process the message arrives posted; another thread is the closest stand-in.
    std::thread([tray, this] { ::PostMessageW(tray, kShowStartMenu, 0, 0); }).join();
    ASSERT_TRUE(uitest::PumpUntil([this] { return OpenMenu() != nullptr; }));
    EXPECT_TRUE(::IsWindowVisible(OpenMenu()->Handle()));
    EXPECT_EQ(1, TFakeStartMenu::Alive);

    // The second toggle returns only once the window is gone.
    ::SendMessageW(tray, kShowStartMenu, 0, 0);
    EXPECT_EQ(nullptr, OpenMenu());
    EXPECT_EQ(0, TFakeStartMenu::Alive);
}

// The toggle must not be taken for the start button's release unless it comes from the start
// button: a Windows key within a second of a close opens the menu, and so does a second click.
TEST_F(TrayFormTest, OnlyTheStartButtonsReleaseAfterAPressThatClosedTheMenuIsSwallowed) {
    TFakeStartButton button;
    ASSERT_NE(nullptr, button.Window());
    const HWND tray = FForm->Handle();
    auto fromButton = [tray, this] {
        std::thread([tray, this] { ::PostMessageW(tray, kShowStartMenu, 0, 0); }).join();
    };
    // The tray form's own hook, fed a tap (none of the real keys is down).
    auto fromWindowsKey = [this] {
        KBDLLHOOKSTRUCT kb{};
        kb.vkCode = VK_LWIN;
        TWinKeyHook& hook = *FForm->WinKeyHook();
        (void)hook.Handle(HC_ACTION, WM_KEYDOWN, reinterpret_cast<LPARAM>(&kb));
        (void)hook.Handle(HC_ACTION, WM_KEYUP, reinterpret_cast<LPARAM>(&kb));
    };
    // The menu went away after losing the activation `ago` milliseconds before; 0: by itself.
    auto closedAgo = [this](ULONGLONG ago) {
        Now = 1'000'000;
        TFakeStartMenu::LostActivation = ago != 0;
        ASSERT_NE(nullptr, FForm->StartMenu().Open());
        ::PostMessageW(OpenMenu()->Handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(uitest::PumpUntil([this] { return OpenMenu() == nullptr; }));
        TFakeStartMenu::LostActivation = false;
        Now += ago;
    };
    auto opened = [this] {
        uitest::PumpUntil([] { return false; }, 150);
        const bool open = OpenMenu() != nullptr;
        if (open) {
            ::PostMessageW(OpenMenu()->Handle(), WM_CLOSE, 0, 0);
            uitest::PumpUntil([this] { return OpenMenu() == nullptr; });
        }
        return open;
    };
    struct TCase {
        const char* Name;
        ULONGLONG ClosedAgo; // 0: the menu did not close by losing the activation
        bool PointerOnButton;
        bool WindowsKey;
        bool Opens;
    };
    const TCase cases[] = {
        {"the release of the press that closed the menu", 200, true, false, false},
        {"the Windows key right after", 200, true, true, true},
        {"the start button after a close of the menu's own", 0, true, false, true},
        {"the start button more than a second later", 1500, true, false, true},
        {"the start button with the pointer elsewhere", 200, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.PointerOnButton) button.PointerOn();
        else TFakeStartButton::PointerAway();
        closedAgo(c.ClosedAgo);
        if (c.WindowsKey) fromWindowsKey();
        else fromButton();
        EXPECT_EQ(c.Opens, opened());
    }

    // Only the one release is swallowed: a quick second click opens the menu again.
    button.PointerOn();
    closedAgo(100);
    fromButton();
    EXPECT_FALSE(opened());
    fromButton();
    EXPECT_TRUE(opened());
}

// Showing the menu fails to make its window: the reference must not stay set, or the next toggle
// would wait for a window that is not there and no stop request could end the program.
TEST_F(TrayFormTest, AMenuWithoutAWindowIsDropped) {
    TFakeStartMenu::FailCreation = true;
    ::SendMessageW(FForm->Handle(), kShowStartMenu, 0, 0);
    EXPECT_EQ(nullptr, OpenMenu());
    EXPECT_EQ(0, TFakeStartMenu::Alive);
    ASSERT_EQ(nullptr, OpenMenu());

    TFakeStartMenu::FailCreation = false;
    ::SendMessageW(FForm->Handle(), kShowStartMenu, 0, 0);
    ASSERT_NE(nullptr, OpenMenu());
    EXPECT_EQ(1, TFakeStartMenu::Alive);
    ::SendMessageW(FForm->Handle(), kShowStartMenu, 0, 0);
    EXPECT_EQ(nullptr, OpenMenu());
    EXPECT_EQ(0, TFakeStartMenu::Alive);
}

// A stop request while the toggle waits for a menu to go ends the wait.
TEST_F(TrayFormTest, WaitForTheMenuEndsWhenTheProgramStops) {
    ::SendMessageW(FForm->Handle(), kShowStartMenu, 0, 0);
    ASSERT_NE(nullptr, OpenMenu());
    TFakeStartMenu::Stubborn = true;
    const HWND menu = OpenMenu()->Handle();
    std::thread stopper([] {
        ::Sleep(300);
        Application.Terminate();
    });
    // Should the wait not end, this lets the menu go after all, so the test fails instead of hanging.
    qmo::TKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread watchdog([menu, &done] {
        if (::WaitForSingleObject(done.Get(), 10000) == WAIT_TIMEOUT)
            ::PostMessageW(menu, TFakeStartMenu::kGoAway, 0, 0);
    });
    const ULONGLONG start = ::GetTickCount64();
    ::SendMessageW(FForm->Handle(), kShowStartMenu, 0, 0);
    const ULONGLONG waited = ::GetTickCount64() - start;
    stopper.join();
    EXPECT_TRUE(Application.Terminated());
    EXPECT_LT(waited, 5000u) << "the toggle waited on after the stop request";
    EXPECT_NE(nullptr, OpenMenu());
    // Let the menu go, then undo the stop for the tests that follow.
    ::SetEvent(done.Get());
    watchdog.join();
    ::PostMessageW(menu, TFakeStartMenu::kGoAway, 0, 0);
    uitest::PumpUntil([this] { return OpenMenu() == nullptr; });
    FForm.reset();
    Application.Shutdown();
    Application.Initialize();
}

TEST_F(TrayFormTest, PopupMenuOpensAtThePostedPoint) {
    uitest::TMenuCloser closer;
    ::PostMessageW(FForm->Handle(), kShowPopupMenu, 100, 200);
    ASSERT_TRUE(uitest::PumpUntil([&] { return closer.Found; }));
    EXPECT_EQ(100, closer.Rect.left);
    EXPECT_EQ(200, closer.Rect.top);
}

TEST_F(TrayFormTest, WindowsKeyItemFollowsAndWritesTheSetting) {
    FForm.reset();
    Settings->SetWinKeyHook(false);
    NewTray();
    EXPECT_FALSE(FForm->WinKeyItem->Checked());
    EXPECT_FALSE(TWinKeyHook::AnyInstalled());

    FForm->WinKeyItem->Click();
    EXPECT_TRUE(FForm->WinKeyItem->Checked());
    EXPECT_TRUE(Settings->GetWinKeyHook());
    std::wstring stored;
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, L"Software\\Quilmo", L"WINKEYHOOK", stored));
    EXPECT_EQ(L"1", stored);
    EXPECT_TRUE(FForm->WinKeyHook()->Installed());

    FForm->WinKeyItem->Click();
    EXPECT_FALSE(Settings->GetWinKeyHook());
    EXPECT_FALSE(TWinKeyHook::AnyInstalled());

    // Destruction removes the hook whatever the setting says.
    FForm->WinKeyItem->Click();
    FForm.reset();
    EXPECT_FALSE(TWinKeyHook::AnyInstalled());
}

// The reports item shows the user's choice unless the administrator's machine-wide value turns the
// reports off; then it is unchecked and greyed, and the daily tick starts no report. A click
// writes the user's choice. The state is read from the menu as it is shown.
TEST_F(TrayFormTest, UsageReportsItemShowsAndWritesTheUsersChoice) {
    struct TCase {
        const char* Name;
        const wchar_t* User; // nullptr: no value
        const wchar_t* Machine;
        bool Checked;
        bool Enabled;
    };
    const TCase cases[] = {
        {"nothing stored", nullptr, nullptr, true, true},
        {"the user said no", L"0", nullptr, false, true},
        {"the machine allows, the user said no", L"0", L"1", false, true},
        {"the machine says no, the user yes", L"1", L"0", false, false},
        {"the machine says no, the user nothing", nullptr, L"0", false, false},
    };
    auto stored = [] {
        std::wstring text;
        return ReadRegString(HKEY_CURRENT_USER, kSettingsKeyPath, L"USAGEREPORTS", text) ? text : L"<none>";
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        (void)DeleteRegValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"USAGEREPORTS");
        (void)DeleteRegValue(HKEY_LOCAL_MACHINE, kSettingsKeyPath, L"USAGEREPORTS");
        if (c.User) {
            ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kSettingsKeyPath, L"USAGEREPORTS", c.User));
        }
        if (c.Machine) {
            ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kSettingsKeyPath, L"USAGEREPORTS", c.Machine));
        }
        (void)DeleteRegValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"LAST_HIT");

        UINT state = 0xFFFFFFFF;
        std::wstring caption(64, L'\0');
        uitest::TMenuCloser closer([&](HWND menu) {
            const auto shown = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
            state = ::GetMenuState(shown, 1, MF_BYPOSITION);
            caption.resize(static_cast<size_t>(
                ::GetMenuStringW(shown, 1, caption.data(), static_cast<int>(caption.size()), MF_BYPOSITION)));
            ::EndMenu();
        });
        ::PostMessageW(FForm->Handle(), kShowPopupMenu, 100, 200);
        ASSERT_TRUE(uitest::PumpUntil([&] { return closer.Found; }));
        EXPECT_EQ(L"Send usage reports", caption);
        EXPECT_EQ(c.Checked, (state & MF_CHECKED) != 0);
        EXPECT_EQ(c.Enabled, (state & MF_GRAYED) == 0);

        const int checks = DailyChecks;
        FForm->DailyTimer.OnTimer();
        EXPECT_EQ(checks + (c.Checked ? 1 : 0), DailyChecks);

        const std::wstring before = stored();
        FForm->UsageReportsItem->Click();
        if (c.Enabled) {
            EXPECT_EQ(!c.Checked, FForm->UsageReportsItem->Checked());
            EXPECT_EQ(c.Checked ? L"0" : L"1", stored());
            EXPECT_EQ(!c.Checked, Settings->GetUsageReports());
            FForm->UsageReportsItem->Click();
            EXPECT_EQ(c.Checked ? L"1" : L"0", stored());
        } else {
            // A click from a menu shown before the administrator's change writes nothing.
            EXPECT_FALSE(FForm->UsageReportsItem->Checked());
            EXPECT_FALSE(FForm->UsageReportsItem->Enabled());
            EXPECT_EQ(before, stored());
            EXPECT_FALSE(Settings->GetUsageReports());
        }
    }
}

// Windows drops a low-level hook without a word (a hook thread that was slow once, a session
// unlocked, a resume, a display change): the tray form installs it again at each of those moments,
// and when the system's own start screen came up for a tap that was ours, also opens our menu.
TEST_F(TrayFormTest, TheHookIsInstalledAgainWhenWindowsMayHaveDroppedIt) {
    TWinKeyHook& hook = *FForm->WinKeyHook();
    ASSERT_TRUE(hook.Installed());
    struct TCase {
        const char* Name;
        UINT Message;
        WPARAM WParam;
        bool Reinstalls;
    };
    const TCase cases[] = {
        {"session unlocked", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, true},
        {"session locked", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, false},
        {"resumed", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, true},
        {"resumed by the user", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, true},
        {"going to sleep", WM_POWERBROADCAST, PBT_APMSUSPEND, false},
        {"display changed", WM_DISPLAYCHANGE, 32, true},
    };
    for (const TCase& c : cases) {
        const unsigned before = hook.Installations();
        ::SendMessageW(FForm->Handle(), c.Message, c.WParam, 0);
        EXPECT_EQ(before + (c.Reinstalls ? 1 : 0), hook.Installations()) << c.Name;
        EXPECT_TRUE(hook.Installed()) << c.Name;
    }

    bool startScreen = false;
    FForm->StartScreenVisible = [&startScreen] { return startScreen; };
    unsigned before = hook.Installations();
    FForm->ForegroundChanged();
    EXPECT_EQ(before, hook.Installations());
    EXPECT_EQ(nullptr, OpenMenu());
    startScreen = true;
    FForm->ForegroundChanged();
    EXPECT_EQ(before + 1, hook.Installations());
    EXPECT_NE(nullptr, OpenMenu());

    // With the Windows key left to the system, nothing is installed.
    FForm->WinKeyItem->Click();
    ASSERT_FALSE(hook.Installed());
    before = hook.Installations();
    ::SendMessageW(FForm->Handle(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    FForm->ForegroundChanged();
    EXPECT_FALSE(hook.Installed());
    EXPECT_EQ(before, hook.Installations());
}

// At rest the stop is waited for, not polled: the 500 ms tick runs only while the event is
// refused.
TEST_F(TrayFormTest, TheStopEventIsWaitedForNotPolled) { EXPECT_FALSE(FForm->StopEventTimer.Enabled()); }

TEST_F(TrayFormTest, DailyCheckRunsOnlyWhenADayHasPassed) {
    FForm->DailyTimer.OnTimer(); // nothing stored: never sent
    EXPECT_EQ(1, DailyChecks);
    Settings->SetLastHit(NowDateTime() - 0.5);
    FForm->DailyTimer.OnTimer();
    EXPECT_EQ(1, DailyChecks);
    Settings->SetLastHit(NowDateTime() - 1.01);
    FForm->DailyTimer.OnTimer();
    EXPECT_EQ(2, DailyChecks);
    Settings->SetLastHit(NowDateTime() + 2.0); // a clock set back counts as well
    FForm->DailyTimer.OnTimer();
    EXPECT_EQ(3, DailyChecks);
}

TEST_F(TrayFormTest, StopEventTerminatesTheLoop) {
    // Another holder keeps the event alive, as the resident instance does.
    TGlobalEvent stop(kAppStopEventName);
    ASSERT_NE(nullptr, stop.Handle());
    ASSERT_TRUE(stop.Signal());
    FForm->StopEventTimer.OnTimer();
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    ::ResetEvent(stop.Handle());
}

bool QuitPosted() {
    MSG msg;
    return ::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// A signal that stands when the resident starts was meant for the instances that ran when it was
// given (a stopper may still hold the event): the new start clears it and stays, and obeys the
// next one.
TEST_F(TrayFormTest, StopSignalFromBeforeTheStartIsClearedThenTheNextOneObeyed) {
    FForm.reset();
    TGlobalEvent stop(kAppStopEventName);
    ASSERT_TRUE(stop.Handle());
    ASSERT_TRUE(stop.Signal());
    NewTray();
    EXPECT_FALSE(stop.Wait(0));
    FForm->StopEventTimer.OnTimer();
    EXPECT_FALSE(QuitPosted());

    SetGlobalEvent(kAppStopEventName);
    FForm->StopEventTimer.OnTimer();
    EXPECT_TRUE(QuitPosted());
    (void)stop.Reset();
}

// Anybody can make the stop event first, signalled, to stop every resident start. One that belongs
// to another user is not obeyed; once its last handle is gone the tick makes a trusted one, whose
// signals count again.
TEST_F(TrayFormTest, StopEventOfAnotherOwnerIsNotObeyed) {
    FForm.reset();
    const std::wstring name = std::wstring(L"Global\\") + kAppStopEventName;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:S-1-5-21-1004336348-1177238915-682003330-1013D:(A;;0x1f0003;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    qmo::TKernelHandle squat(::CreateEventW(&attributes, TRUE, TRUE, name.c_str()));
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    ASSERT_TRUE(squat);
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), error) << "a stop event was left open";

    NewTray();
    FForm->StopEventTimer.OnTimer();
    EXPECT_FALSE(QuitPosted());
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(squat.Get(), 0)); // not cleared either

    squat.Reset();
    FForm->StopEventTimer.OnTimer();
    EXPECT_FALSE(QuitPosted());
    SetGlobalEvent(kAppStopEventName);
    FForm->StopEventTimer.OnTimer();
    EXPECT_TRUE(QuitPosted());
}

TEST_F(TrayFormTest, EndOfSessionQueryQuitsAndAllowsLogOff) {
    EXPECT_EQ(1, ::SendMessageW(Application.Handle(), WM_QUERYENDSESSION, 0, 0));
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, msg.wParam);
}

TEST(TrayBodyTest, ModeFromArgument) {
    struct Case {
        const wchar_t* arg;
        TProgramMode mode;
    };
    const Case cases[] = {
        {L"/STOP", TProgramMode::Stop},
        {L"/stop", TProgramMode::Stop},
        {L"/Stop", TProgramMode::Stop},
        {L"/STOP ", TProgramMode::Resident},
        {L"", TProgramMode::Resident},
        {L"/STARTUP", TProgramMode::Resident},
        {L"/update32to64", TProgramMode::Update32To64},
        {L"/INSTALL", TProgramMode::Install},
        {L"/UNINSTALL", TProgramMode::Uninstall},
        {L"/SilentUpdate", TProgramMode::SilentUpdate},
        {L"/UPDATE", TProgramMode::Update},
        {L"/COMPLETEUPDATE", TProgramMode::CompleteUpdate},
        {L"/SILENTCOMPLETEUPDATE", TProgramMode::SilentCompleteUpdate},
        {L"STOP", TProgramMode::Resident},
        {L"/UPDATEX", TProgramMode::Resident},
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
