// The band and its start button window in this process, hosted as Explorer would host it:
// interface tables, size negotiation, drawing, hover, focus, showing and the two ways out.
#include "BandHost.h"
#include "DeskTestSupport.h"
#include "ImportPatch.h"
#include "TrayStandIn.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// What the band's module asked of the system while a test watched.
struct TBlit {
    // dest and source are converted from the x, y, width, height arguments into RECTs.
    RECT dest;
    RECT source;
    BLENDFUNCTION blend;
    // Holds the colour key given to TransparentBlt; it is 0 for AlphaBlend.
    UINT transparent;
    // Records which of the two functions was called.
    bool alpha;
};
// Resource IDs the band module passed to LoadImageW; images loaded by string name are not
// recorded.
std::vector<int> g_loads;
std::vector<TBlit> g_blits;
// The replaced functions, taken from PatchImport's return value so that the recorders can forward
// to them.
decltype(&::LoadImageW) g_realLoadImage = nullptr;
decltype(&::GetDeviceCaps) g_realGetDeviceCaps = nullptr;
// The depth that SixteenBitDeviceCaps reports for BITSPIXEL; all other indexes go to the real
// function.
int g_screenBits = 32;

HANDLE WINAPI RecordLoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (IS_INTRESOURCE(name)) g_loads.push_back(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    // Forwards the call, so the pictures still load.
    return g_realLoadImage(instance, name, type, cx, cy, flags);
}

int WINAPI SixteenBitDeviceCaps(HDC dc, int index) {
    return index == BITSPIXEL ? g_screenBits : g_realGetDeviceCaps(dc, index);
}

BOOL WINAPI RecordAlphaBlend(HDC, int x, int y, int w, int h, HDC, int sx, int sy, int sw, int sh,
                             BLENDFUNCTION blend) {
    g_blits.push_back({{x, y, x + w, y + h}, {sx, sy, sx + sw, sy + sh}, blend, 0, true});
    // Draws nothing, but reports success so the band carries on as after a real blit.
    return TRUE;
}

BOOL WINAPI RecordTransparentBlt(HDC, int x, int y, int w, int h, HDC, int sx, int sy, int sw, int sh, UINT color) {
    g_blits.push_back({{x, y, x + w, y + h}, {sx, sy, sx + sw, sy + sh}, {}, color, false});
    return TRUE;
}

// Formats a RECT as, for example, "(11,1)-(49,39)", so that failures show readable coordinates.
std::string Text(const RECT& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

class DeskBandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals are shared between tests, so each test starts with them empty.
        g_loads.clear();
        g_blits.clear();
        // Each test starts with a loaded band that has no site and no window.
        ASSERT_EQ(S_OK, FHost.Load(DeskDllPath()));
    }
    void TearDown() override {
        // Releases the band, windows and DLL before the next test loads them again.
        FHost.Close();
        PumpMessages();
    }

    [[nodiscard]] HRESULT SiteAt(int x, int y, int w, int h) { return FHost.Site(RECT{x, y, x + w, y + h}, true); }

    void WatchPictures() {
        // PatchImport changes only the band module's import of LoadImageW and returns the function
        // it replaced; null means the patch failed.
        g_realLoadImage = reinterpret_cast<decltype(&::LoadImageW)>(
            PatchImport(FHost.Module(), "user32.dll", "LoadImageW", reinterpret_cast<void*>(RecordLoadImage)));
        ASSERT_TRUE(g_realLoadImage);
    }
    // From here on, the band's blits go to the recorders and not to the screen.
    void WatchBlits() {
        ASSERT_TRUE(
            PatchImport(FHost.Module(), "msimg32.dll", "AlphaBlend", reinterpret_cast<void*>(RecordAlphaBlend)));
        ASSERT_TRUE(PatchImport(FHost.Module(), "msimg32.dll", "TransparentBlt",
                                reinterpret_cast<void*>(RecordTransparentBlt)));
    }
    void Repaint() {
        // RDW_UPDATENOW paints before RedrawWindow returns, so afterwards g_blits holds only this
        // paint.
        g_blits.clear();
        ::RedrawWindow(FHost.BandWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }

    qmo::TComInit FCom;
    TBandHost FHost;
};

// Groups the interfaces by the pointer the band returns. The first pointer for a table sets what
// the later queries for that table must return, and in the end all four tables must differ. A
// failed query must clear its output.
TEST_F(DeskBandTest, InterfacesComeFromFourTables) {
    IDeskBand2* band = FHost.Band();
    struct Case {
        IID iid;
        int table;
    };
    const Case cases[] = {
        {IID_IUnknown, 0},
        {__uuidof(IOleWindow), 0},
        {__uuidof(IDockingWindow), 0},
        {__uuidof(IDeskBand), 0},
        {__uuidof(IDeskBand2), 0},
        {__uuidof(IPersist), 1},
        {__uuidof(IPersistStream), 1},
        {__uuidof(IObjectWithSite), 2},
        {__uuidof(IInputObject), 3},
    };
    void* tables[4] = {};
    for (const Case& c : cases) {
        void* p = nullptr;
        ASSERT_EQ(S_OK, band->QueryInterface(c.iid, &p));
        if (!tables[c.table]) tables[c.table] = p;
        EXPECT_EQ(tables[c.table], p) << "table " << c.table;
        // Each pointer is released after the comparison; the host keeps its own reference.
        static_cast<IUnknown*>(p)->Release();
    }
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(tables[i], tables[j]);
    // A non-null value, so the test can see that the failed query sets it to null.
    void* none = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(E_NOINTERFACE, band->QueryInterface(IID_IStream, &none));
    EXPECT_EQ(nullptr, none);
}

TEST_F(DeskBandTest, MethodsWithoutStateAnswerPlainly) {
    IDeskBand2* band = FHost.Band();
    auto persist = QueryOf<IPersistStream>(band);
    auto input = QueryOf<IInputObject>(band);
    CLSID clsid{};
    EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kBandClsid, clsid));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    // Load and Save accept a null stream, and IsDirty stays S_FALSE afterwards.
    EXPECT_EQ(S_OK, persist->Load(nullptr));
    EXPECT_EQ(S_OK, persist->Save(nullptr, TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    ULARGE_INTEGER size{};
    EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(&size));
    EXPECT_EQ(E_NOTIMPL, band->ContextSensitiveHelp(TRUE));
    EXPECT_EQ(E_NOTIMPL, band->ResizeBorderDW(nullptr, nullptr, FALSE));
    MSG msg{};
    EXPECT_EQ(S_FALSE, input->TranslateAcceleratorIO(&msg));
    BOOL flag = FALSE;
    EXPECT_EQ(S_OK, band->CanRenderComposited(&flag));
    EXPECT_TRUE(flag);
    // The composition state is checked both ways, set to TRUE and then to FALSE.
    EXPECT_EQ(S_OK, band->SetCompositionState(TRUE));
    EXPECT_EQ(S_OK, band->GetCompositionState(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(S_OK, band->SetCompositionState(FALSE));
    EXPECT_EQ(S_OK, band->GetCompositionState(&flag));
    EXPECT_FALSE(flag);
}

TEST_F(DeskBandTest, SiteCreatesTheHiddenButtonWindow) {
    auto withSite = QueryOf<IObjectWithSite>(FHost.Band());
    // Without a site, GetSite fails with E_FAIL, clears its output, and the band has no window.
    void* site = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, &site));
    EXPECT_EQ(nullptr, site);
    EXPECT_EQ(nullptr, FHost.BandWindow());

    ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 40));
    const HWND button = FHost.BandWindow();
    ASSERT_TRUE(::IsWindow(button));
    wchar_t className[64] = {};
    ::GetClassNameW(button, className, 64);
    EXPECT_STREQ(L"StartDeskBandClass", className);
    EXPECT_EQ(FHost.Container(), ::GetParent(button));
    // WS_VISIBLE and WS_DISABLED are masked out, so only the other style bits are compared.
    EXPECT_EQ(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              ::GetWindowLongW(button, GWL_STYLE) & ~static_cast<LONG>(WS_VISIBLE | WS_DISABLED));
    EXPECT_FALSE(::IsWindowVisible(button)) << "hidden until ShowDW";

    qmo::TComPtr<IInputObjectSite> inputSite;
    ASSERT_EQ(S_OK, withSite->GetSite(__uuidof(IInputObjectSite), inputSite.PutVoid()));
    // Compared through the IInputObjectSite base, whose address differs from the object's
    // IOleWindow base.
    EXPECT_EQ(static_cast<IInputObjectSite*>(FHost.SiteObject()), inputSite.Get());
    // After SetSite(nullptr), GetSite fails again.
    EXPECT_EQ(S_OK, withSite->SetSite(nullptr));
    EXPECT_EQ(E_FAIL, withSite->GetSite(IID_IUnknown, &site));
}

TEST_F(DeskBandTest, BandInfoFollowsTheTaskbar) {
    struct Case {
        int width, height;
    };
    // Three taskbar shapes, wide, tall and thin, must all give the same answers.
    for (const Case& c : {Case{200, 40}, Case{40, 200}, Case{400, 30}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case gets a fresh band and site.
        FHost.Close();
        ASSERT_EQ(S_OK, FHost.Load(DeskDllPath()));
        ASSERT_EQ(S_OK, SiteAt(100, 100, c.width, c.height));
        DESKBANDINFO info{};
        info.dwMask =
            DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
        // A preset value shows that the band leaves ptMaxSize.x untouched.
        info.ptMaxSize.x = 777;
        ASSERT_EQ(S_OK, FHost.Band()->GetBandInfo(5, DBIF_VIEWMODE_NORMAL, &info));
        EXPECT_EQ(38, info.ptMinSize.x);
        EXPECT_EQ(38, info.ptMinSize.y);
        EXPECT_EQ(777, info.ptMaxSize.x) << "left to the taskbar";
        EXPECT_EQ(-1, info.ptMaxSize.y);
        EXPECT_EQ(1, info.ptIntegral.y);
        EXPECT_EQ(38, info.ptActual.x);
        EXPECT_EQ(-1, info.ptActual.y);
        EXPECT_EQ(static_cast<DWORD>(DBIMF_VARIABLEHEIGHT | DBIMF_ADDTOFRONT), info.dwModeFlags);
        EXPECT_EQ(0x208u, info.dwModeFlags);
        // The band clears DBIM_TITLE and DBIM_BKCOLOR from the mask it was given.
        EXPECT_EQ(static_cast<DWORD>(DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_MODEFLAGS),
                  info.dwMask)
            << "no title, default background";
    }
    // This runs on the band sited in the last case.
    EXPECT_EQ(E_INVALIDARG, FHost.Band()->GetBandInfo(5, DBIF_VIEWMODE_NORMAL, nullptr));
}

TEST_F(DeskBandTest, PictureIsCentredAndAtMost38) {
    ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 60));
    ASSERT_EQ(S_OK, FHost.Show());
    WatchBlits();
    struct Case {
        int width, height;
        RECT dest;
    };
    // The picture is scaled to the smaller of 38, the width and the height, then centred. For 60 x
    // 40: size 38, x = (60-38)/2 = 11, y = (40-38)/2 = 1. For 41 x 20: size 20, x = 21/2 = 10, y =
    // 0.
    const Case cases[] = {
        {30, 40, {0, 5, 30, 35}},
        {60, 40, {11, 1, 49, 39}},
        {38, 38, {0, 0, 38, 38}},
        {41, 20, {10, 0, 30, 20}},
    };
    for (const Case& c : cases) {
        ::MoveWindow(FHost.BandWindow(), 0, 0, c.width, c.height, TRUE);
        Repaint();
        // At least one blit must be recorded, and every blit recorded must match.
        ASSERT_FALSE(g_blits.empty());
        for (const TBlit& blit : g_blits) {
            EXPECT_EQ(Text(c.dest), Text(blit.dest)) << c.width << "x" << c.height;
            // The source is always the whole 38 x 38 picture.
            EXPECT_EQ(Text(RECT{0, 0, 38, 38}), Text(blit.source));
            EXPECT_TRUE(blit.alpha);
            EXPECT_EQ(AC_SRC_OVER, blit.blend.BlendOp);
            EXPECT_EQ(255, blit.blend.SourceConstantAlpha);
            EXPECT_EQ(AC_SRC_ALPHA, blit.blend.AlphaFormat);
        }
    }
}

// Screens of other depths cannot be had under Xvfb; the band is told one through its view of
// GetDeviceCaps.
TEST_F(DeskBandTest, OtherColourDepthsUseThePalettePictures) {
    // The band window fills this 60 x 40 container, so the picture lands at (11,1)-(49,39).
    ASSERT_EQ(S_OK, SiteAt(100, 100, 60, 40));
    ASSERT_EQ(S_OK, FHost.Show());
    WatchPictures();
    WatchBlits();
    // From here on the band reads its screen depth from g_screenBits.
    g_realGetDeviceCaps = reinterpret_cast<decltype(&::GetDeviceCaps)>(
        PatchImport(FHost.Module(), "gdi32.dll", "GetDeviceCaps", reinterpret_cast<void*>(SixteenBitDeviceCaps)));
    ASSERT_TRUE(g_realGetDeviceCaps);

    // Paints the band into a memory DC on a 60 x 40 bitmap through WM_PRINTCLIENT, with the
    // records emptied first.
    auto print = [&] {
        qmo::TWindowDC screen(nullptr);
        qmo::TGdiBitmap bitmap(::CreateCompatibleBitmap(screen.Get(), 60, 40));
        qmo::TMemoryDC dc(::CreateCompatibleDC(screen.Get()));
        qmo::TSelectObject select(dc.Get(), bitmap.Get());
        g_loads.clear();
        g_blits.clear();
        ::SendMessageW(FHost.BandWindow(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
    };
    g_screenBits = 16;
    // At 16 bits the band loads one picture and draws it with TransparentBlt, keyed on
    // RGB(255,0,255), at the same place as at 32 bits.
    print();
    EXPECT_EQ(std::vector<int>{112}, g_loads);
    ASSERT_EQ(1u, g_blits.size());
    EXPECT_FALSE(g_blits[0].alpha);
    EXPECT_EQ(static_cast<UINT>(RGB(255, 0, 255)), g_blits[0].transparent);
    EXPECT_EQ(Text(RECT{11, 1, 49, 39}), Text(g_blits[0].dest));
    EXPECT_EQ(Text(RECT{0, 0, 38, 38}), Text(g_blits[0].source));

    // The hot picture follows the depth as well.
    ::SetCursorPos(5, 5);
    // The WM_MOUSEMOVE is sent directly while the cursor is at (5,5), away from the window at
    // (100,100).
    g_loads.clear();
    ::SendMessageW(FHost.BandWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(30, 20));
    EXPECT_EQ(std::vector<int>{114}, g_loads);

    g_screenBits = 32;
    print();
    // Going back to 32 bits loads the other picture and draws it with AlphaBlend again.
    EXPECT_EQ(std::vector<int>{101}, g_loads) << "a depth change loads the other picture";
    ASSERT_EQ(1u, g_blits.size());
    EXPECT_TRUE(g_blits[0].alpha);
}

TEST_F(DeskBandTest, HoverSwapsInTheHotPictureOnce) {
    ASSERT_EQ(S_OK, SiteAt(300, 300, 60, 40));
    ASSERT_EQ(S_OK, FHost.Show());
    const HWND button = FHost.BandWindow();
    ::UpdateWindow(button);
    // Only the picture loads are watched; the drawing is real, so snapshots can compare pixels.
    WatchPictures();

    // The pixels of the window as drawn now, for telling the pictures apart.
    auto snapshot = [&] {
        BITMAPINFO bi{};
        // The negative height makes a top-down DIB, so row 0 comes first among the 60 x 40 = 2400
        // pixels.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 60, -40, 1, 32, BI_RGB};
        void* pixels = nullptr;
        qmo::TGdiBitmap dib(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0));
        qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
        qmo::TSelectObject select(dc.Get(), dib.Get());
        ::SendMessageW(button, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
        ::GdiFlush();
        const auto* p = static_cast<const DWORD*>(pixels);
        return std::vector<DWORD>(p, p + 60 * 40);
    };
    const std::vector<DWORD> normal = snapshot();
    g_loads.clear();

    ::SetCursorPos(330, 320);
    // Three moves must still give only one load of the hot picture.
    for (int i = 0; i < 3; ++i) ::SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(30 + i, 20));
    PumpFor(300);
    EXPECT_EQ(std::vector<int>{104}, g_loads);
    const std::vector<DWORD> hot = snapshot();
    EXPECT_NE(normal, hot);

    ::SetCursorPos(5, 5);
    // Waits at most 50 rounds of PumpFor(100) and stops as soon as the second load arrives.
    for (int i = 0; i < 50 && g_loads.size() < 2; ++i) PumpFor(100);
    EXPECT_EQ((std::vector<int>{104, 101}), g_loads) << "leaving brings the normal picture back";
    // The normal picture is drawn exactly as before the hover.
    EXPECT_EQ(normal, snapshot());
}

TEST_F(DeskBandTest, ShowDWShowsAndMinimisesItsBand) {
    ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 40));
    ASSERT_EQ(S_OK, FHost.Show());
    EXPECT_TRUE(::IsWindowVisible(FHost.BandWindow()));
    using TCalls = std::vector<std::pair<UINT, WPARAM>>;
    // ShowDW(TRUE) asks the container for kBandID's index, then minimises index 0, the answer
    // ContainerProc gives.
    EXPECT_EQ((TCalls{{RB_IDTOINDEX, TBandHost::kBandID}, {RB_MINIMIZEBAND, 0}}), FHost.ContainerMessages);

    FHost.ContainerMessages.clear();
    // Hiding sends nothing to the container.
    EXPECT_EQ(S_OK, FHost.Band()->ShowDW(FALSE));
    EXPECT_FALSE(::IsWindowVisible(FHost.BandWindow()));
    EXPECT_TRUE(FHost.ContainerMessages.empty());

    // A band the container does not know is not minimised.
    DESKBANDINFO info{};
    // Band ID 99 is unknown to ContainerProc, which answers -1, so no RB_MINIMIZEBAND follows.
    ASSERT_EQ(S_OK, FHost.Band()->GetBandInfo(99, DBIF_VIEWMODE_NORMAL, &info));
    EXPECT_EQ(S_OK, FHost.Band()->ShowDW(TRUE));
    EXPECT_EQ((TCalls{{RB_IDTOINDEX, 99}}), FHost.ContainerMessages);
}

TEST_F(DeskBandTest, FocusChangesReachTheSite) {
    ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 40));
    ASSERT_EQ(S_OK, FHost.Show());
    auto input = QueryOf<IInputObject>(FHost.Band());
    EXPECT_EQ(S_FALSE, input->HasFocusIO());
    // Activation focuses the button, and the site receives TRUE.
    EXPECT_EQ(S_OK, input->UIActivateIO(TRUE, nullptr));
    EXPECT_EQ(FHost.BandWindow(), ::GetFocus());
    EXPECT_EQ(S_OK, input->HasFocusIO());
    ::SetFocus(FHost.Container());
    EXPECT_EQ(S_FALSE, input->HasFocusIO());
    EXPECT_EQ((std::vector<BOOL>{TRUE, FALSE}), FHost.SiteObject()->FocusChanges);
    // Deactivation leaves focus on the container.
    EXPECT_EQ(S_OK, input->UIActivateIO(FALSE, nullptr));
    EXPECT_EQ(FHost.Container(), ::GetFocus());
}

// The taskbar takes the band out while the band's window procedure is still busy: Explorer calls
// CloseDW on the band's own thread, here from the site's focus notification inside the window's
// WM_SETFOCUS. CloseDW cannot wait for the procedure that called it; it must end the window and
// return, and what is left of the procedure must find no band.
TEST_F(DeskBandTest, CloseDWInsideTheWindowProcedureEndsTheWindow) {
    // Releases the fixture's band, so that only the thread's host is in use.
    FHost.Close();
    // A manual-reset event, set when the thread ends, even if setup fails.
    qmo::TKernelHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<HWND> button{nullptr};
    // E_PENDING means CloseDW has not run yet, so the hook acts only on the first gain of focus.
    std::atomic<HRESULT> closed{E_PENDING};
    // windowAfter and bandAfter start true, so they fail unless the thread clears them.
    std::atomic<bool> goneInside{false}, windowAfter{true}, bandAfter{true};
    std::atomic<bool> sameThread{false};

    // The thread plays the taskbar with its own COM apartment, host and message loop, so the test
    // thread can time out on it.
    std::thread taskbar([&] {
        qmo::TComInit com;
        TBandHost host;
        if (SUCCEEDED(host.Load(DeskDllPath())) && SUCCEEDED(host.Site(RECT{100, 100, 300, 140}, true)) &&
            SUCCEEDED(host.Show())) {
            button = host.BandWindow();
            const DWORD bandThread = ::GetWindowThreadProcessId(button.load(), nullptr);
            // The hook runs inside OnFocusChangeIS, which the band calls while handling
            // WM_SETFOCUS.
            host.SiteObject()->OnFocusChange = [&](BOOL hasFocus) {
                if (!hasFocus || closed.load() != E_PENDING) return;
                sameThread = ::GetCurrentThreadId() == bandThread;
                closed = host.Band()->CloseDW(0);
                goneInside = !::IsWindow(button.load());
            };
            (void)QueryOf<IInputObject>(host.Band())->UIActivateIO(TRUE, nullptr);
            PumpMessages();
            windowAfter = ::IsWindow(button.load()) != FALSE;
            // A non-null value, so bandAfter becomes false only if GetWindow writes null.
            HWND now = reinterpret_cast<HWND>(0x1);
            host.Band()->GetWindow(&now);
            bandAfter = now != nullptr;
            host.Close();
        }
        ::SetEvent(done.Get());
    });

    // Waits at most 20 seconds.
    const bool finished = ::WaitForSingleObject(done.Get(), 20000) == WAIT_OBJECT_0;
    if (finished) {
        taskbar.join();
    } else {
        taskbar.detach(); // stuck in CloseDW's wait: the failure below says so
    }
    ASSERT_TRUE(finished) << "CloseDW waited for the window procedure that called it";
    ASSERT_NE(nullptr, button.load());
    EXPECT_TRUE(sameThread.load());
    EXPECT_EQ(S_OK, closed.load());
    EXPECT_TRUE(goneInside.load()) << "the window outlived CloseDW";
    EXPECT_FALSE(windowAfter.load());
    EXPECT_FALSE(bandAfter.load()) << "GetWindow still names a window";
}

// Sited again without CloseDW (a band moved to another site): the first window must go, or it
// would lead to the band after its last Release.
TEST_F(DeskBandTest, SecondSiteReplacesTheWindow) {
    ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 40));
    const HWND first = FHost.BandWindow();
    ASSERT_TRUE(::IsWindow(first));
    // A second site over the same container, given without CloseDW first.
    auto site = qmo::TComPtr<TBandSite>::Attach(new TBandSite(FHost.Container()));
    ASSERT_EQ(S_OK, QueryOf<IObjectWithSite>(FHost.Band())->SetSite(static_cast<IOleWindow*>(site.Get())));
    const HWND second = FHost.BandWindow();
    EXPECT_TRUE(::IsWindow(second));
    EXPECT_NE(first, second);
    EXPECT_FALSE(::IsWindow(first)) << "the first window still exists";
    int buttons = 0;
    // Counts the container's children; only the new button may remain.
    for (HWND child = ::GetWindow(FHost.Container(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ++buttons;
    EXPECT_EQ(1, buttons);
}

// Windows given to InvalidateRect and to UpdateWindow, both recorded in one list.
std::vector<HWND> g_invalidated;
BOOL WINAPI RecordInvalidateRect(HWND hwnd, const RECT*, BOOL) {
    g_invalidated.push_back(hwnd);
    return TRUE;
}
BOOL WINAPI RecordUpdateWindow(HWND hwnd) {
    g_invalidated.push_back(hwnd);
    return TRUE;
}

// Composition changes repaint the button; without a button there is nothing to repaint (a null
// window would mean the whole desktop).
TEST_F(DeskBandTest, CompositionChangeRepaintsOnlyTheButton) {
    // The replaced functions are kept and put back at the end of the test.
    auto* realInvalidate =
        PatchImport(FHost.Module(), "user32.dll", "InvalidateRect", reinterpret_cast<void*>(RecordInvalidateRect));
    auto* realUpdate =
        PatchImport(FHost.Module(), "user32.dll", "UpdateWindow", reinterpret_cast<void*>(RecordUpdateWindow));
    ASSERT_TRUE(realInvalidate && realUpdate);
    g_invalidated.clear();
    // Without a window the state is still stored, but no repaint call is made.
    EXPECT_EQ(S_OK, FHost.Band()->SetCompositionState(TRUE));
    EXPECT_TRUE(g_invalidated.empty()) << "repainted without a window";
    BOOL enabled = FALSE;
    EXPECT_EQ(S_OK, FHost.Band()->GetCompositionState(&enabled));
    EXPECT_TRUE(enabled);

    ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 40));
    g_invalidated.clear();
    EXPECT_EQ(S_OK, FHost.Band()->SetCompositionState(FALSE));
    // After siting, there are exactly two calls, and both name the button.
    EXPECT_EQ((std::vector<HWND>{FHost.BandWindow(), FHost.BandWindow()}), g_invalidated);
    PatchImport(FHost.Module(), "user32.dll", "InvalidateRect", realInvalidate);
    PatchImport(FHost.Module(), "user32.dll", "UpdateWindow", realUpdate);
}

// "startdeskbandhmsg" makes the band ask the band site to remove it; the site then closes and
// releases the band from inside the band's own window procedure. Either way the call returns
// with the window and the band gone.
TEST_F(DeskBandTest, HideMessageRemovesTheBand) {
    // The band and the test register the same name, so they get the same message number.
    const UINT hideMessage = ::RegisterWindowMessageW(L"startdeskbandhmsg");
    // One pass removes the band fully (CloseDW, SetSite(nullptr), release); the other only
    // releases it.
    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "site closes, then releases" : "site only releases");
        FHost.Close();
        ASSERT_EQ(S_OK, FHost.Load(DeskDllPath()));
        ASSERT_EQ(S_OK, SiteAt(100, 100, 200, 40));
        ASSERT_EQ(S_OK, FHost.Show());
        auto tray = qmo::TComPtr<TTrayStandIn>::Attach(new TTrayStandIn());
        tray->OnRemoveBand = [&](DWORD) {
            if (closeFirst) FHost.RemoveBand();
            else FHost.ReleaseBand();
        };
        ASSERT_EQ(S_OK, tray->Register(false));
        const HWND button = FHost.BandWindow();

        ::SendMessageW(button, hideMessage, 0, 0);
        EXPECT_EQ(std::vector<std::wstring>{L"RemoveBand " + std::to_wstring(TBandHost::kBandID)}, tray->Calls);
        EXPECT_FALSE(::IsWindow(button));
        EXPECT_EQ(nullptr, FHost.Band());
        auto* canUnload =
            reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(::GetProcAddress(FHost.Module(), "DllCanUnloadNow"));
        // With the factory released too, DllCanUnloadNow can see that no object is left.
        FHost.ReleaseFactory();
        EXPECT_EQ(S_OK, canUnload()) << "nothing of the band is left";
        tray->Revoke();
    }
}

} // namespace
