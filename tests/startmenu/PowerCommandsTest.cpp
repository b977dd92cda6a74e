// The power and session commands through a seam that records the system calls (the real ones
// would end the Wine session): the exact functions and flags of each menu item and the button,
// the privilege step and its failures, and the arrow's menu on the real start-menu window.
#include "settings/Settings.h"
#include "startmenu/PowerCommands.h"
#include "startmenu/StartMenuController.h"
#include "startmenu/StartMenuForm.h"
#include "startmenu/StartMenuPlacement.h"
#include "startmenu/StartMenuShell.h"
#include "tray/TrayForm.h"
#include "ui/Application.h"

#include "ShellMenuDriver.h"
#include "UITestUtil.h"
#include "ScopedOverride.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <string>
#include <vector>

using namespace qmo;

namespace {

// Calls holds each fake call as text, in order. The three results let a test make one privilege
// step fail, and LastToken is the handle given out, so later checks can compare against it.
std::vector<std::wstring> Calls;
bool OpenTokenResult = true, LookupResult = true, AdjustResult = true;
HANDLE LastToken = nullptr;

BOOL FakeOpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    Calls.push_back(L"OpenProcessToken");
    // The token must be requested for the current process with exactly these two access rights.
    EXPECT_EQ(::GetCurrentProcess(), process);
    EXPECT_EQ(static_cast<DWORD>(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY), access);
    if (!OpenTokenResult) return FALSE;
    // A real handle, so that closing it can be checked.
    *token = LastToken = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return TRUE;
}
BOOL FakeLookupPrivilegeValueW(LPCWSTR system, LPCWSTR name, LUID* luid) {
    Calls.push_back(std::wstring(L"LookupPrivilegeValueW ") + name);
    EXPECT_EQ(nullptr, system);
    *luid = LUID{19, 0};
    return LookupResult;
}
BOOL FakeAdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* state, DWORD length,
                               TOKEN_PRIVILEGES* previous, DWORD* returned) {
    Calls.push_back(L"AdjustTokenPrivileges");
    EXPECT_EQ(LastToken, token);
    EXPECT_FALSE(disableAll);
    EXPECT_EQ(1u, state->PrivilegeCount);
    EXPECT_EQ(19u, state->Privileges[0].Luid.LowPart);
    EXPECT_EQ(static_cast<DWORD>(SE_PRIVILEGE_ENABLED), state->Privileges[0].Attributes);
    // 16 is the size of TOKEN_PRIVILEGES with one entry: a 4-byte count, an 8-byte LUID and 4-byte
    // attributes.
    EXPECT_EQ(16u, length);
    EXPECT_NE(nullptr, previous);
    EXPECT_NE(nullptr, returned);
    return AdjustResult;
}
BOOL FakeExitWindowsEx(UINT flags, DWORD reason) {
    Calls.push_back(L"ExitWindowsEx " + std::to_wstring(flags) + L" " + std::to_wstring(reason));
    // Returning FALSE lets the failure tests see the command's result follow this call; flags are
    // recorded in decimal, so logoff is 0, shutdown 1 and reboot 2.
    return FALSE;
}
BOOLEAN FakeSetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN disableWake) {
    Calls.push_back(L"SetSuspendState " + std::to_wstring(hibernate) + L" " + std::to_wstring(force) + L" " +
                    std::to_wstring(disableWake));
    return FALSE;
}
BOOL FakeLockWorkStation() {
    Calls.push_back(L"LockWorkStation");
    return TRUE;
}
BOOL FakeWTSDisconnectSession(HANDLE server, DWORD session, BOOL wait) {
    // The server handle prints as 0 (the current server), and the session cast to int prints as -1
    // (the current session).
    Calls.push_back(L"WTSDisconnectSession " + std::to_wstring(reinterpret_cast<UINT_PTR>(server)) + L" " +
                    std::to_wstring(static_cast<int>(session)) + L" " + std::to_wstring(wait));
    return TRUE;
}

// The three calls made before each shutdown or suspend call; WithPrivilege appends the final call
// to them.
const std::vector<std::wstring> Privilege{L"OpenProcessToken", L"LookupPrivilegeValueW SeShutdownPrivilege",
                                          L"AdjustTokenPrivileges"};
std::vector<std::wstring> WithPrivilege(const std::wstring& call) {
    auto calls = Privilege;
    calls.push_back(call);
    return calls;
}

// The taskbar at the top, so that the arrow's menu has room below the arrow and stays where it
// was asked to go.
bool FakeFindStartButton(RECT& button, RECT& parent) {
    button = {200, 0, 240, 40};
    parent = {0, 0, 1200, 40};
    return true;
}
bool FakeMonitor(POINT, RECT& monitor) {
    monitor = {0, 0, 1280, 800};
    return true;
}
bool FakeTaskbarPosition(UINT& edge, RECT& taskbar) {
    edge = ABE_TOP;
    taskbar = {0, 0, 1280, 40};
    return true;
}

// The fakes are listed in the field order of TPowerSystemCalls.
const TPowerSystemCalls FakeCalls{FakeOpenProcessToken,    FakeLookupPrivilegeValueW, FakeAdjustTokenPrivileges,
                                  FakeExitWindowsEx,       FakeSetSuspendState,       FakeLockWorkStation,
                                  FakeWTSDisconnectSession};

TStartMenuServices TestServices() {
    TStartMenuServices services;
    // The controller gets fake placement, so the menu's position does not depend on the real
    // taskbar, and fake power calls, so no command reaches the system.
    services.Placement = {&FakeFindStartButton, &FakeMonitor, &FakeTaskbarPosition};
    services.Power = FakeCalls;
    return services;
}

class PowerCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Settings are created only if no earlier suite created them.
        if (!Settings) InitializeProcessSettings();
        Application.Initialize();
    }
    void SetUp() override {
        // The fakes' state is global, so it is reset before each test.
        Calls.clear();
        OpenTokenResult = LookupResult = AdjustResult = true;
        LastToken = nullptr;
    }
    void TearDown() override {
        // Any menu left open is closed by message, and the pump waits up to 5 s for it to go, so
        // each test starts with no menu open.
        if (TForm* open = FController.OpenMenu()) {
            ::PostMessageW(open->Handle(), WM_CLOSE, 0, 0);
            uitest::PumpUntil([this] { return FController.OpenMenu() == nullptr; }, 5000);
        }
    }

    TStartMenuForm* Open() {
        auto* form = static_cast<TStartMenuForm*>(FController.Open());
        uitest::PumpUntil([form] { return form->Activated(); }, 3000);
        // Let the input that the opening produced (the Alt press that takes the foreground) be
        // handled first: a key still queued would close a menu at once.
        uitest::PumpUntil([] { return false; }, 300);
        return form;
    }
    static void Click(TStartMenuForm* form, TAlphaButton& button) {
        // The centre of the button in client coordinates. A move, press and release are sent in
        // turn, as a real click would produce them.
        const LPARAM at = MAKELPARAM(button.Left() + button.Width() / 2, button.Top() + button.Height() / 2);
        ::SendMessageW(form->Handle(), WM_MOUSEMOVE, 0, at);
        ::SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(form->Handle(), WM_LBUTTONUP, 0, at);
    }

    TStartMenuController FController{TestServices()};
};

TEST_F(PowerCommandsTest, EachCommandCallsExactlyItsFunction) {
    struct TCase {
        void (TPowerCommands::*Command)() const;
        std::vector<std::wstring> Expected;
    };
    const TCase cases[] = {
        {&TPowerCommands::ShutDown, WithPrivilege(L"ExitWindowsEx 1 0")},
        {&TPowerCommands::LogOff, WithPrivilege(L"ExitWindowsEx 0 0")},
        {&TPowerCommands::Restart, WithPrivilege(L"ExitWindowsEx 2 0")},
        {&TPowerCommands::Sleep, WithPrivilege(L"SetSuspendState 0 1 0")},
        {&TPowerCommands::Hibernate, WithPrivilege(L"SetSuspendState 1 1 0")},
        {&TPowerCommands::Lock, {L"LockWorkStation"}},
        {&TPowerCommands::SwitchUser, {L"WTSDisconnectSession 0 -1 1"}},
    };
    for (const TCase& c : cases) {
        Calls.clear();
        (TPowerCommands(FakeCalls).*c.Command)();
        EXPECT_EQ(c.Expected, Calls) << (c.Expected.empty() ? L"" : c.Expected.back()).c_str();
    }
}

TEST_F(PowerCommandsTest, FailedPrivilegeStepStillMakesTheCallAndClosesTheToken) {
    struct TCase {
        bool Open, Lookup, Adjust;
        size_t PrivilegeCalls;
    };
    // A failure at one privilege step skips the later steps: failing at the open leaves 1 call, at
    // the lookup 2, at the adjust 3. The reboot call is made in every case.
    const TCase cases[] = {{false, true, true, 1}, {true, false, true, 2}, {true, true, false, 3}};
    for (const TCase& c : cases) {
        Calls.clear();
        LastToken = nullptr;
        OpenTokenResult = c.Open;
        LookupResult = c.Lookup;
        AdjustResult = c.Adjust;
        EXPECT_FALSE(TPowerCommands(FakeCalls).ShutdownSystem(EWX_REBOOT));
        std::vector<std::wstring> expected(Privilege.begin(), Privilege.begin() + c.PrivilegeCalls);
        expected.push_back(L"ExitWindowsEx 2 0");
        EXPECT_EQ(expected, Calls);
        DWORD flags = 0;
        // LastToken stays null when the open failed. Otherwise GetHandleInformation must fail,
        // showing the token was closed.
        if (LastToken) {
            EXPECT_FALSE(::GetHandleInformation(LastToken, &flags)) << "token left open";
        }
        Calls.clear();
        EXPECT_FALSE(TPowerCommands(FakeCalls).SuspendSystem(true, true, false));
        // Only the last call is checked, since the privilege calls before it differ from case to
        // case.
        EXPECT_EQ(L"SetSuspendState 1 1 0", Calls.back());
    }
}

TEST_F(PowerCommandsTest, ResultsFollowTheSystemCall) {
    TPowerSystemCalls calls = FakeCalls;
    // These lambdas capture nothing, so they convert to the plain function pointers that
    // TPowerSystemCalls holds.
    calls.ExitWindowsEx = [](UINT, DWORD) -> BOOL { return TRUE; };
    calls.SetSuspendState = [](BOOLEAN, BOOLEAN, BOOLEAN) -> BOOLEAN { return TRUE; };
    EXPECT_TRUE(TPowerCommands(calls).ShutdownSystem(EWX_LOGOFF));
    EXPECT_TRUE(TPowerCommands(calls).SuspendSystem(false, true, false));
}

TEST_F(PowerCommandsTest, ShutDownButton) {
    TStartMenuForm* form = Open();
    Click(form, form->Button(TMenuButton::ShutDown));
    EXPECT_EQ(WithPrivilege(L"ExitWindowsEx 1 0"), Calls);
    uitest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(form, FController.OpenMenu()); // the command itself leaves the menu open
}

TEST_F(PowerCommandsTest, ArrowMenuAtTheArrowsBottomRightWithItsSeparators) {
    TStartMenuForm* form = Open();
    std::vector<std::wstring> items;
    shelltest::TShellMenuDriver escape({}, [&items](HWND wnd) {
        HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(wnd, MN_GETHMENU, 0, 0));
        // Separators are recorded as "-", so the list below also fixes where the groups break.
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
            items.push_back((::GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) ? L"-"
                                                                                    : shelltest::PlainCaption(menu, i));
    });
    // With the taskbar at the top there is room below the arrow, so the menu's top-left corner
    // must match the arrow's bottom-right corner in screen coordinates.
    Click(form, form->Button(TMenuButton::ShutDownArrow));
    ASSERT_TRUE(escape.Found);
    POINT corner{form->Button(TMenuButton::ShutDownArrow).Left() + form->Button(TMenuButton::ShutDownArrow).Width(),
                 form->Button(TMenuButton::ShutDownArrow).Top() + form->Button(TMenuButton::ShutDownArrow).Height()};
    ::ClientToScreen(form->Handle(), &corner);
    EXPECT_EQ(corner.x, escape.Rect.left);
    EXPECT_EQ(corner.y, escape.Rect.top);
    const std::vector<std::wstring> expected{L"Switch user", L"Log off", L"Lock",  L"-",
                                             L"Restart",     L"-",       L"Sleep", L"Hibernate"};
    EXPECT_EQ(expected, items);
    EXPECT_TRUE(Calls.empty()); // Escape runs nothing
    EXPECT_EQ(form, FController.OpenMenu());
}

TEST_F(PowerCommandsTest, ArrowMenuItemsCallTheirFunctions) {
    struct TCase {
        const wchar_t* Caption;
        std::vector<std::wstring> Expected;
    };
    const TCase cases[] = {
        {L"Switch user", {L"WTSDisconnectSession 0 -1 1"}},
        {L"Log off", WithPrivilege(L"ExitWindowsEx 0 0")},
        {L"Lock", {L"LockWorkStation"}},
        {L"Restart", WithPrivilege(L"ExitWindowsEx 2 0")},
        {L"Sleep", WithPrivilege(L"SetSuspendState 0 1 0")},
        {L"Hibernate", WithPrivilege(L"SetSuspendState 1 1 0")},
    };
    TStartMenuForm* form = Open();
    for (const TCase& c : cases) {
        Calls.clear();
        // The driver presses the down arrow until this caption is highlighted, then presses Enter.
        shelltest::TShellMenuDriver choose(c.Caption);
        Click(form, form->Button(TMenuButton::ShutDownArrow));
        EXPECT_TRUE(choose.Chosen) << c.Caption;
        EXPECT_EQ(c.Expected, Calls) << c.Caption;
        // ASSERT stops the loop once the menu has closed, since every later case clicks the same
        // open form.
        ASSERT_EQ(form, FController.OpenMenu()) << c.Caption;
    }
}

} // namespace
