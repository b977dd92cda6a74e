// The start button seen from the tray program's side: the band runs in the host program (as in
// Explorer, another process) and clicks there must arrive here as registered messages posted to
// the window of class "TTrayForm" with the text "StartMenuTrayForm".
#include "BandHost.h"
#include "DeskTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One registered message as the fake tray window received it; wParam and lParam are kept as signed
// INT_PTR so the right-click cases can compare negative screen coordinates directly.
struct TPosted {
    HWND window;
    UINT message;
    INT_PTR wParam;
    INT_PTR lParam;
};
// FakeTrayProc appends to this and each test case clears it first; entries arrive only while this
// thread dispatches its queue in PumpMessages or PumpFor.
std::vector<TPosted> g_posted;
// Both stay zero until SetUp registers them; RegisterWindowMessageW gives the same number for the
// same string in every process, which is how the host's band and this program agree on the
// messages.
UINT g_showStartMenu = 0;
UINT g_showPopupMenu = 0;

// Records only the two registered messages, for whichever window gets them, so posts to the decoys
// land in g_posted too; every other message gets default handling.
LRESULT CALLBACK FakeTrayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == g_showStartMenu || message == g_showPopupMenu)
        g_posted.push_back({hwnd, message, static_cast<INT_PTR>(wParam), static_cast<INT_PTR>(lParam)});
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// SetUp calls this for every test with the same class names; after the first time RegisterClassW
// fails because the class already exists, but the class stays usable, so its result is ignored.
HWND CreateFakeTray(const wchar_t* className, const wchar_t* text) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FakeTrayProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    ::RegisterClassW(&wc);
    return ::CreateWindowExW(0, className, text, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

// In: the host's process id. Out: the band's button window, left null until FindButton matches.
struct TFind {
    DWORD processId;
    HWND found;
};

// Matches the class name case-insensitively and only in the host's process, so a same-named window
// of another process is ignored; returning FALSE stops EnumChildWindows at the first match.
BOOL CALLBACK FindButton(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<TFind*>(param);
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == find->processId && _wcsicmp(name, L"StartDeskBandClass") == 0) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

class DeskClickTest : public ::testing::Test {
protected:
    // The message numbers are registered before any window exists so FakeTrayProc can filter from
    // the start; g_posted is global and would otherwise keep the previous test's posts.
    void SetUp() override {
        g_showStartMenu = ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU");
        g_showPopupMenu = ::RegisterWindowMessageW(L"MSG_SHOWPOPUPMENU");
        g_posted.clear();
        FTray = CreateFakeTray(L"TTrayForm", L"StartMenuTrayForm");
        // Near misses of the identity: neither may receive anything.
        FDecoys[0] = CreateFakeTray(L"TTrayForm", L"StartMenuTrayForm2");
        // Each decoy differs from the real identity in one part only: the first in its text, this
        // one in its class.
        FDecoys[1] = CreateFakeTray(L"TTrayFormX", L"StartMenuTrayForm");
        // A failed assertion here ends only SetUp; TearDown still runs and destroys whichever of
        // the windows were made.
        ASSERT_TRUE(FTray && FDecoys[0] && FDecoys[1]);
    }

    // The host with the band at (200, 300), 60 x 40; with a fake pointer unless told otherwise.
    void StartHost(bool fakeCursor = true) {
        // The host's path is quoted so a test folder with spaces still parses; --at passes x, y,
        // width and height of the band.
        std::wstring line = L"\"" + HostPath() + L"\" --at 200,300,60,40" + (fakeCursor ? L" --fake-cursor" : L"");
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into the command-line buffer, so it gets the string's writable
        // data rather than a literal.
        ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        FHost.Reset(pi.hProcess);
        qmo::TKernelHandle thread(pi.hThread);
        TFind find{pi.dwProcessId, nullptr};
        // At most 400 rounds of 50 ms, about 20 s; each wait also checks that the host still runs,
        // since any result but WAIT_TIMEOUT means it has ended and the test stops at once.
        for (int i = 0; i < 400 && !find.found; ++i) {
            ASSERT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(FHost.Get(), 50)) << "the host ended early";
            ::EnumChildWindows(::GetDesktopWindow(), FindButton, reinterpret_cast<LPARAM>(&find));
        }
        ASSERT_TRUE(find.found);
        FButton = find.found;
        // The top-level window that contains the button; PointerAt and TearDown send to it.
        FFrame = ::GetAncestor(FButton, GA_ROOT);
    }

    // Only a host that is still running is closed: WM_CLOSE to its frame first, TerminateProcess
    // with code 99 if it has not ended after 10 s. FTray may already be null when a test destroyed
    // it.
    void TearDown() override {
        if (FHost && ::WaitForSingleObject(FHost.Get(), 0) == WAIT_TIMEOUT) {
            ::PostMessageW(FFrame, WM_CLOSE, 0, 0);
            if (::WaitForSingleObject(FHost.Get(), 10000) == WAIT_TIMEOUT) ::TerminateProcess(FHost.Get(), 99);
        }
        for (HWND hwnd : {FTray, FDecoys[0], FDecoys[1]})
            if (hwnd) ::DestroyWindow(hwnd);
    }

    // x passes through INT_PTR so a negative value keeps its sign in WPARAM; y goes in LPARAM,
    // which is already signed.
    void PointerAt(int x, int y) {
        ::SendMessageW(FFrame, kHostSetCursorMessage, static_cast<WPARAM>(static_cast<INT_PTR>(x)),
                       static_cast<LPARAM>(y));
    }

    // Sent, so the band has posted whatever it posts by the time the call returns.
    LRESULT Send(UINT message, WPARAM wParam = 0) {
        // The lParam is always the client point (5, 5); in the drag cases only the PointerAt
        // position changes, so the band's decision follows that pointer, not this point.
        const LRESULT result = ::SendMessageW(FButton, message, wParam, MAKELPARAM(5, 5));
        // The band posts to FTray, a window of this thread, so the posts wait in this thread's
        // queue; pumping here means FakeTrayProc has recorded them by the time Send returns.
        PumpMessages();
        return result;
    }

    // Filters the global record by target; comparing the count with g_posted's size shows whether
    // a decoy got anything.
    std::vector<TPosted> Posted(HWND window) const {
        std::vector<TPosted> out;
        for (const TPosted& p : g_posted)
            if (p.window == window) out.push_back(p);
        return out;
    }

    qmo::TKernelHandle FHost;
    HWND FButton = nullptr;
    HWND FFrame = nullptr;
    HWND FTray = nullptr;
    HWND FDecoys[2] = {};
};

TEST_F(DeskClickTest, LeftClickPostsShowStartMenu) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    struct Case {
        POINT down, up;
        size_t posts;
    };
    // A release within one pixel of the press on both axes counts as a click and posts once; two
    // pixels on either axis is a drag: (100,100) to (102,100) and to (100,98) post nothing.
    const Case cases[] = {
        {{100, 100}, {100, 100}, 1}, {{100, 100}, {101, 101}, 1},
        {{100, 100}, {99, 99}, 1},   {{100, 100}, {102, 100}, 0}, // a difference of 2 is a drag
        {{100, 100}, {100, 98}, 0},  {{100, 100}, {140, 130}, 0},
    };
    for (const Case& c : cases) {
        g_posted.clear();
        // The pointer is placed before the press and moved before the release, so the band sees
        // two positions to compare.
        PointerAt(c.down.x, c.down.y);
        Send(WM_LBUTTONDOWN, MK_LBUTTON);
        PointerAt(c.up.x, c.up.y);
        Send(WM_LBUTTONUP);
        const auto posted = Posted(FTray);
        ASSERT_EQ(c.posts, posted.size()) << "release at " << c.up.x << "," << c.up.y;
        for (const TPosted& p : posted) {
            EXPECT_EQ(g_showStartMenu, p.message);
            // The start-menu message carries no arguments: both wParam and lParam are zero.
            EXPECT_EQ(0, p.wParam);
            EXPECT_EQ(0, p.lParam);
        }
        // Equal sizes mean neither decoy received a message.
        EXPECT_EQ(posted.size(), g_posted.size()) << "only the exact class and text";
    }
}

TEST_F(DeskClickTest, RightReleasePostsTheScreenPoint) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    // None of these points lies in the band's rectangle at (200,300), 60 x 40, and some are
    // negative, so the posted values must be the pointer's screen position, neither clipped nor
    // made unsigned.
    const POINT points[] = {{5, 1050}, {-1200, 300}, {-5, -7}, {3000, 2000}};
    for (const POINT& point : points) {
        g_posted.clear();
        PointerAt(point.x, point.y);
        // A result of 0 from the band shows it handled the release itself.
        EXPECT_EQ(0, Send(WM_RBUTTONUP)) << "finished in the band: no taskbar menu";
        ASSERT_EQ(1u, g_posted.size());
        EXPECT_EQ(FTray, g_posted[0].window);
        EXPECT_EQ(g_showPopupMenu, g_posted[0].message);
        // x travels in wParam and y in lParam; (-1200, 300) must arrive as wParam -1200, lParam
        // 300.
        EXPECT_EQ(point.x, g_posted[0].wParam);
        EXPECT_EQ(point.y, g_posted[0].lParam);
    }
    g_posted.clear();
    // A press and a double-click must post nothing after the cleared record.
    Send(WM_RBUTTONDOWN);
    Send(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(g_posted.empty()) << "only releases speak";
}

TEST_F(DeskClickTest, WithoutTheTrayProgramClicksPostNothing) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ::DestroyWindow(FTray);
    // Nulled so TearDown does not destroy it a second time; the two decoys remain and must not be
    // taken for the tray.
    FTray = nullptr;
    PointerAt(100, 100);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    Send(WM_LBUTTONUP);
    Send(WM_RBUTTONUP);
    EXPECT_TRUE(g_posted.empty());
    // The band's window and the host must both survive when the tray is missing.
    EXPECT_TRUE(::IsWindow(FButton));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(FHost.Get(), 0));
}

TEST_F(DeskClickTest, HideMessageReturnsAfterTheBandIsGone) {
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ::SendMessageW(FButton, ::RegisterWindowMessageW(L"startdeskbandhmsg"), 0, 0);
    EXPECT_FALSE(::IsWindow(FButton));
    // The host gets 20 s to end by itself after the band is removed.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(FHost.Get(), 20000));
    // Preset to 99 so that a failed GetExitCodeProcess cannot pass for exit code 0.
    DWORD code = 99;
    ::GetExitCodeProcess(FHost.Get(), &code);
    EXPECT_EQ(0u, code) << "the host saw the band site asked to remove the band";
}

// The pointer and the buttons for real, through the system's input queue.
TEST_F(DeskClickTest, RealClickOnTheButton) {
    // No --fake-cursor: the band reads the real pointer that SetCursorPos and SendInput move.
    ASSERT_NO_FATAL_FAILURE(StartHost(false));
    // Each call sends one mouse event without movement, so it acts where the cursor already
    // stands.
    auto press = [](DWORD flags) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        ::SendInput(1, &input, sizeof input);
    };
    ::SetCursorPos(230, 320);
    // (230, 320) lies inside the band's rectangle, x 200 to 259 and y 300 to 339, so both events
    // reach the band.
    press(MOUSEEVENTF_LEFTDOWN);
    press(MOUSEEVENTF_LEFTUP);
    // Waits up to 100 rounds of 50 ms for the first post, then pumps 200 ms more so a second post
    // would be counted by the assertion below.
    for (int i = 0; i < 100 && g_posted.empty(); ++i) PumpFor(50);
    PumpFor(200);
    ASSERT_EQ(1u, g_posted.size());
    EXPECT_EQ(FTray, g_posted[0].window);
    EXPECT_EQ(g_showStartMenu, g_posted[0].message);

    g_posted.clear();
    press(MOUSEEVENTF_RIGHTDOWN);
    press(MOUSEEVENTF_RIGHTUP);
    for (int i = 0; i < 100 && g_posted.empty(); ++i) PumpFor(50);
    ASSERT_EQ(1u, g_posted.size());
    EXPECT_EQ(g_showPopupMenu, g_posted[0].message);
    // With the real pointer the posted point is where SetCursorPos put it.
    EXPECT_EQ(230, g_posted[0].wParam);
    EXPECT_EQ(320, g_posted[0].lParam);
    ::SetCursorPos(5, 5);
}

} // namespace
