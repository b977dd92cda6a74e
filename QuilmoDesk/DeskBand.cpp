/*
 * Implements the start button band and its one child window. Explorer sites the band through
 * SetSite, which creates the window. WndProc ties the window to the object through GWLP_USERDATA
 * and passes messages to HandleMessage, which lays out, paints and turns clicks into registered
 * messages posted to the tray window. DetachWindow takes the window off the object from CloseDW,
 * SetSite or the destructor, and waits on g_cWndProcDepth, which TWndProcDepth counts. Show and
 * hide requests reach the band through a global atom checked in QueryInterface and through a
 * registered removal message.
 */
#include "DeskBand.h"

#include "DeskBandServer.h"
#include "DeskResources.h"
#include "DeskTrace.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

// Side in pixels of the button pictures, used as the blit source size, the band's minimum size and
// the largest icon drawn.
constexpr int kPictureSize = 38;
// Colour key for the non-32-bit pictures: TransparentBlt leaves pixels of this colour undrawn, so
// the taskbar shows through them.
constexpr COLORREF kTransparentColor = RGB(255, 0, 255);

// Counts window-procedure calls in progress for the waits of CloseDW and the destructor.
class TWndProcDepth {
public:
    TWndProcDepth() noexcept { ::InterlockedIncrement(&g_cWndProcDepth); }
    ~TWndProcDepth() { ::InterlockedDecrement(&g_cWndProcDepth); }
    TWndProcDepth(const TWndProcDepth&) = delete;
    TWndProcDepth& operator=(const TWndProcDepth&) = delete;
};

// Loops while any start button procedure call is counted and the window still exists. Between 100
// ms sleeps it dispatches the messages queued for that window. The counter is shared by every
// start button window in the process.
void WaitForWindowProcedures(HWND hwnd) {
    while (::InterlockedCompareExchange(&g_cWndProcDepth, 0, 0) != 0 && ::IsWindow(hwnd)) {
        MSG msg;
        while (::PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(100);
    }
}

} // namespace

// Counts as one band reference in g_cDllRef, matching the starting m_cRef of 1, so the final
// Release brings both counters down together.
CDeskBand::CDeskBand() noexcept { ::InterlockedIncrement(&g_cDllRef); }

// Runs on the final Release. A window still alive is detached first, so its procedure can no
// longer reach this object. The memory DC goes before the bitmap it holds selected, and the site
// is released last, inside a catch so no exception leaves the destructor.
CDeskBand::~CDeskBand() {
    CTraceScope trace(L"CDeskBand::~CDeskBand");
    if (m_hwnd && ::IsWindow(m_hwnd)) DetachWindow();
    m_hwnd = nullptr;
    m_hdcMem.Reset();
    m_hBitmap.Reset();
    if (IInputObjectSite* site = m_pSite.Detach()) {
        try {
            site->Release();
        } catch (const std::exception& e) {
            ::OutputDebugStringA(e.what());
        } catch (...) {
            ::OutputDebugStringA("CDeskBand: site release failed");
        }
    }
}

// ---- IUnknown ---------------------------------------------------------------------------------

STDMETHODIMP CDeskBand::QueryInterface(REFIID riid, void** ppv) {
    CTraceScope trace(L"CDeskBand::QueryInterface");
    if (!ppv) return E_POINTER;
    // Only the IDeskBand2 family counts as primary. A successful query for one of those, after the
    // AddRef, gives a pending show request its chance to add the band to the taskbar.
    bool primary = false;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IOleWindow)) ||
        IsEqualIID(riid, __uuidof(IDockingWindow)) || IsEqualIID(riid, __uuidof(IDeskBand)) ||
        IsEqualIID(riid, __uuidof(IDeskBand2))) {
        *ppv = static_cast<IDeskBand2*>(this);
        primary = true;
    } else if (IsEqualIID(riid, __uuidof(IPersist)) || IsEqualIID(riid, __uuidof(IPersistStream))) {
        *ppv = static_cast<IPersistStream*>(this);
    } else if (IsEqualIID(riid, __uuidof(IObjectWithSite))) {
        *ppv = static_cast<IObjectWithSite*>(this);
    } else if (IsEqualIID(riid, __uuidof(IInputObject))) {
        *ppv = static_cast<IInputObject*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    if (primary) HandleShowRequest();
    return S_OK;
}

// Every reference also counts in g_cDllRef, so DllCanUnloadNow keeps the DLL loaded while any band
// is alive.
STDMETHODIMP_(ULONG) CDeskBand::AddRef() {
    ::InterlockedIncrement(&g_cDllRef);
    return static_cast<ULONG>(::InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CDeskBand::Release() {
    ::InterlockedDecrement(&g_cDllRef);
    const LONG count = ::InterlockedDecrement(&m_cRef);
    // Returns the new count; after a return of 0 the object is gone.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// ---- IOleWindow, IDockingWindow ---------------------------------------------------------------

STDMETHODIMP CDeskBand::GetWindow(HWND* phwnd) {
    CTraceScope trace(L"CDeskBand::GetWindow");
    // The window handed out is null before SetSite creates one and after CloseDW.
    if (!phwnd) return E_POINTER;
    *phwnd = m_hwnd;
    return S_OK;
}

STDMETHODIMP CDeskBand::ContextSensitiveHelp(BOOL) {
    CTraceScope trace(L"CDeskBand::ContextSensitiveHelp");
    return E_NOTIMPL;
}

STDMETHODIMP CDeskBand::ShowDW(BOOL show) {
    CTraceScope trace(L"CDeskBand::ShowDW");
    if (m_hwnd) {
        ::ShowWindow(m_hwnd, show ? SW_SHOW : SW_HIDE);
        if (show) {
            // Showing also asks the rebar parent to shrink the band to its minimum. RB_IDTOINDEX
            // answers -1 for an ID it does not know, such as before GetBandInfo stored one, and
            // then nothing is sent.
            const int index = static_cast<int>(::SendMessageW(m_hwndParent, RB_IDTOINDEX, m_dwBandID, 0));
            if (index >= 0) ::SendMessageW(m_hwndParent, RB_MINIMIZEBAND, static_cast<WPARAM>(index), 0);
        }
    }
    return S_OK;
}

STDMETHODIMP CDeskBand::CloseDW(DWORD) {
    CTraceScope trace(L"CDeskBand::CloseDW");
    // Hidden first, then detached. m_hwnd is cleared so later calls such as ShowDW or
    // SetCompositionState skip the window.
    if (m_hwnd) {
        ::ShowWindow(m_hwnd, SW_HIDE);
        DetachWindow();
        m_hwnd = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CDeskBand::ResizeBorderDW(LPCRECT, IUnknown*, BOOL) {
    CTraceScope trace(L"CDeskBand::ResizeBorderDW");
    return E_NOTIMPL;
}

void CDeskBand::DetachWindow() {
    // Clearing GWLP_USERDATA before destruction makes WndProc find no band for WM_DESTROY and
    // every later message, so none of them reaches this object.
    const HWND hwnd = m_hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // Destroy first, then wait: when this runs inside the window's own procedure (a removal asked
    // for by "startdeskbandhmsg"), waiting for the depth to drop before destroying would never end.
    ::DestroyWindow(hwnd);
    WaitForWindowProcedures(hwnd);
}

// ---- IDeskBand, IDeskBand2 --------------------------------------------------------------------

STDMETHODIMP CDeskBand::GetBandInfo(DWORD bandID, DWORD, DESKBANDINFO* info) {
    CTraceScope trace(L"CDeskBand::GetBandInfo");
    DeskTrace(L"GetBandInfo - parent win :%d", static_cast<int>(reinterpret_cast<INT_PTR>(m_hwndParent)));
    // The parent's client rectangle decides orientation: taller than wide means vertical. A
    // 1000x40 taskbar gives a band 38 wide and 40 high; a 60x800 one gives 60 wide and 38 high.
    // Either way minWidth below is 38.
    if (m_hwndParent) {
        RECT rc{};
        ::GetClientRect(m_hwndParent, &rc);
        const int width = rc.right - rc.left;
        const int height = rc.bottom - rc.top;
        m_nBandWidth = kPictureSize;
        m_nBandHeight = kPictureSize;
        m_fVertical = height > width;
        if (m_fVertical) m_nBandWidth = width;
        else m_nBandHeight = height;
        OnUpdateTaskBandInfo();
    }
    // Checked after the size update, so a null info still refreshes the icon layout.
    if (!info) return E_INVALIDARG;

    // Kept for ShowDW's RB_IDTOINDEX and for the removal request handled in WndProc.
    m_dwBandID = bandID;
    const LONG minWidth = m_fVertical ? m_nBandHeight : m_nBandWidth;
    if (info->dwMask & DBIM_MINSIZE) {
        info->ptMinSize.x = minWidth;
        info->ptMinSize.y = kPictureSize;
    }
    // -1 leaves the height unlimited, and an integral step of 1 lets it change by single pixels.
    if (info->dwMask & DBIM_MAXSIZE) info->ptMaxSize.y = -1;
    if (info->dwMask & DBIM_INTEGRAL) info->ptIntegral.y = 1;
    if (info->dwMask & DBIM_ACTUAL) {
        info->ptActual.x = minWidth;
        info->ptActual.y = -1;
    }
    // The title and background colour bits are cleared, so the site shows no caption and keeps its
    // own background. Only the fields asked for in dwMask are filled.
    info->dwMask &= ~static_cast<DWORD>(DBIM_TITLE);
    if (info->dwMask & DBIM_MODEFLAGS) info->dwModeFlags = DBIMF_VARIABLEHEIGHT | DBIMF_ADDTOFRONT;
    info->dwMask &= ~static_cast<DWORD>(DBIM_BKCOLOR);
    return S_OK;
}

STDMETHODIMP CDeskBand::CanRenderComposited(BOOL* canRender) {
    CTraceScope trace(L"CDeskBand::CanRenderComposited");
    if (canRender) *canRender = TRUE;
    return S_OK;
}

STDMETHODIMP CDeskBand::SetCompositionState(BOOL enabled) {
    CTraceScope trace(L"CDeskBand::SetCompositionState");
    // In WM_ERASEBKGND this flag decides whether the background is drawn by hand.
    m_fCompositionEnabled = enabled != FALSE;
    // Without a window there is nothing to repaint; a null window would repaint the whole desktop.
    if (m_hwnd) {
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        ::UpdateWindow(m_hwnd);
    }
    return S_OK;
}

STDMETHODIMP CDeskBand::GetCompositionState(BOOL* enabled) {
    CTraceScope trace(L"CDeskBand::GetCompositionState");
    if (enabled) *enabled = m_fCompositionEnabled;
    return S_OK;
}

// ---- IPersist, IPersistStream -----------------------------------------------------------------

STDMETHODIMP CDeskBand::GetClassID(CLSID* classID) {
    CTraceScope trace(L"CDeskBand::GetClassID");
    if (!classID) return E_POINTER;
    *classID = CLSID_QuilmoDeskBand;
    return S_OK;
}

STDMETHODIMP CDeskBand::IsDirty() {
    CTraceScope trace(L"CDeskBand::IsDirty");
    return m_fDirty ? S_OK : S_FALSE;
}

// Nothing is persisted: Load reads nothing, and Save writes nothing and only clears the dirty flag
// when asked.
STDMETHODIMP CDeskBand::Load(IStream*) {
    CTraceScope trace(L"CDeskBand::Load");
    return S_OK;
}

STDMETHODIMP CDeskBand::Save(IStream*, BOOL clearDirty) {
    CTraceScope trace(L"CDeskBand::Save");
    if (clearDirty) m_fDirty = false;
    return S_OK;
}

STDMETHODIMP CDeskBand::GetSizeMax(ULARGE_INTEGER*) {
    CTraceScope trace(L"CDeskBand::GetSizeMax");
    return E_NOTIMPL;
}

// ---- IObjectWithSite --------------------------------------------------------------------------

STDMETHODIMP CDeskBand::SetSite(IUnknown* site) {
    CTraceScope trace(L"CDeskBand::SetSite");
    // A window from an earlier site (sited again without CloseDW) must not outlive its band:
    // it would still lead to this object after the last Release.
    if (m_hwnd) {
        DetachWindow();
        m_hwnd = nullptr;
    }
    // Parent and site are dropped before the new site is looked at. A null site therefore leaves
    // the object with no window, parent or site.
    m_hwndParent = nullptr;
    m_pSite.Reset();
    if (!site) return S_OK;

    qmo::TComPtr<IOleWindow> window;
    if (SUCCEEDED(site->QueryInterface(IID_PPV_ARGS(window.Put())))) {
        if (FAILED(window->GetWindow(&m_hwndParent))) m_hwndParent = nullptr;
        // RegisterWindowMessageW returns the same value for the same name throughout a session, so
        // registering again at every siting is harmless.
        g_uStartDeskBandHMsg = ::RegisterWindowMessageW(kBandRemoveMessage);
        if (m_hwndParent) {
            // The class and window are made only when the site yields a parent window. The window
            // starts zero-sized and hidden. Its handle reaches m_hwnd through WM_CREATE, which
            // takes this object from the create parameters.
            WNDCLASSW wc{};
            wc.style = CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = WndProc;
            wc.hInstance = g_hInst;
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            wc.hbrBackground = ::CreateSolidBrush(RGB(255, 255, 0));
            wc.lpszClassName = kStartButtonClassName;
            // Already registered by an earlier band: keep that class, drop our brush.
            if (!::RegisterClassW(&wc)) ::DeleteObject(wc.hbrBackground);
            ::CreateWindowExW(0, kStartButtonClassName, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0,
                              0, m_hwndParent, nullptr, g_hInst, this);
        }
    }
    // The site is kept only as IInputObjectSite, for focus notices. This query's result is what
    // SetSite returns, whether or not the window was created above.
    return site->QueryInterface(IID_PPV_ARGS(m_pSite.Put()));
}

STDMETHODIMP CDeskBand::GetSite(REFIID riid, void** ppv) {
    CTraceScope trace(L"CDeskBand::GetSite");
    if (!ppv) return E_POINTER;
    // Any interface is asked of the stored IInputObjectSite; with no site the out pointer is
    // nulled.
    if (m_pSite) return m_pSite->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_FAIL;
}

// ---- IInputObject -----------------------------------------------------------------------------

STDMETHODIMP CDeskBand::UIActivateIO(BOOL activate, MSG*) {
    CTraceScope trace(L"CDeskBand::UIActivateIO");
    // Activation moves keyboard focus to the button; WM_SETFOCUS then sets m_fHasFocus and tells
    // the site.
    if (activate) ::SetFocus(m_hwnd);
    return S_OK;
}

STDMETHODIMP CDeskBand::HasFocusIO() {
    CTraceScope trace(L"CDeskBand::HasFocusIO");
    return m_fHasFocus ? S_OK : S_FALSE;
}

STDMETHODIMP CDeskBand::TranslateAcceleratorIO(MSG*) {
    CTraceScope trace(L"CDeskBand::TranslateAcceleratorIO");
    // No key is ever taken as an accelerator.
    return S_FALSE;
}

// ---- Taskbar band site requests ---------------------------------------------------------------

void CDeskBand::HandleShowRequest() {
    // The request is a global atom named after the class ID, which ShowBand leaves only when none
    // exists. With no atom nothing happens. The atom is deleted before acting, so one request adds
    // the band once, through the tray band site service.
    const TClassIdText name = DeskBandClassIdText();
    const ATOM atom = ::GlobalFindAtomW(name.data());
    if (atom == 0) return;
    ::GlobalDeleteAtom(atom);
    qmo::TComPtr<IUnknown> service;
    if (FAILED(::CoCreateInstance(__uuidof(TrayBandSiteService), nullptr, CLSCTX_ALL, IID_PPV_ARGS(service.Put()))))
        return;
    if (auto bandSite = service.Query<IBandSite>()) bandSite->AddBand(static_cast<IDeskBand2*>(this));
}

// Removes the band with the given ID through the same service; failures are ignored.
void CDeskBand::HandleHideRequest(DWORD bandID) {
    qmo::TComPtr<IUnknown> service;
    if (FAILED(::CoCreateInstance(__uuidof(TrayBandSiteService), nullptr, CLSCTX_ALL, IID_PPV_ARGS(service.Put()))))
        return;
    if (auto bandSite = service.Query<IBandSite>()) bandSite->RemoveBand(bandID);
}

// ---- The start button window ------------------------------------------------------------------

LRESULT CALLBACK CDeskBand::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counts this call for WaitForWindowProcedures for as long as the procedure runs. It also
    // counts when handling throws, because the destructor runs on every exit.
    TWndProcDepth depth;
    CTraceScope trace(L"CDeskBand::WndProc");
    // Null until WM_CREATE stores the band and again after DetachWindow clears it, so early and
    // late messages go straight to DefWindowProcW.
    auto* band = reinterpret_cast<CDeskBand*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // A handled erase answers 1 even when drawing fails.
    bool finished = band && message == WM_ERASEBKGND;
    LRESULT result = finished ? 1 : 0;
    try {
        if (message == WM_CREATE) {
            // The create parameters carry the band pointer passed by SetSite.
            band = static_cast<CDeskBand*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            if (band) {
                band->m_hwnd = hwnd;
                ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(band));
                band->m_fVertical = false;
            }
        } else if (band) {
            finished = band->HandleMessage(message, wParam, lParam, result);
        }
        // RegisterWindowMessageW gives 0 on failure, and message 0 is WM_NULL, so an unregistered
        // value must never match.
        if (band && g_uStartDeskBandHMsg != 0 && message == g_uStartDeskBandHMsg) {
            // The band site may drop its last reference to us while removing the band.
            band->AddRef();
            band->HandleHideRequest(band->m_dwBandID);
            band->Release();
        }
    } catch (const std::exception& e) {
        ::OutputDebugStringA(e.what());
    } catch (...) {
        ::OutputDebugStringA("CDeskBand::WndProc: unknown exception");
    }
    // If handling threw, finished keeps its starting value: a band's erase still answers 1, and
    // anything else goes to DefWindowProcW.
    if (finished) return result;
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool CDeskBand::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    // The icon is the largest square up to 38 that fits, centred: a 48x30 client gives size 30 at
    // (9, 0).
    case WM_SIZE: {
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        m_nIconSize = std::min({kPictureSize, width, height});
        m_nIconX = (width - m_nIconSize) / 2;
        m_nIconY = (height - m_nIconSize) / 2;
        break;
    }
    case WM_SETFOCUS:
        m_fHasFocus = true;
        if (m_pSite) m_pSite->OnFocusChangeIS(static_cast<IDeskBand2*>(this), TRUE);
        break;
    case WM_KILLFOCUS:
        m_fHasFocus = false;
        if (m_pSite) m_pSite->OnFocusChangeIS(static_cast<IDeskBand2*>(this), FALSE);
        break;
    case WM_PAINT:
        OnPaint(nullptr);
        break;
    case WM_ERASEBKGND:
        // With composition off, the erase draws light grey under the parent's themed background
        // and then the picture. With it on, the erase draws nothing and WM_PAINT alone paints. The
        // erase is reported handled either way.
        if (!m_fCompositionEnabled) {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            RECT rc{};
            ::GetClientRect(m_hwnd, &rc);
            ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
            ::DrawThemeParentBackground(m_hwnd, dc, nullptr);
            OnPaint(dc);
        }
        result = 1;
        return true;
    case WM_SETTINGCHANGE:
        // Only a work-area change re-centres the icon and repaints.
        if (wParam == SPI_SETWORKAREA) {
            OnUpdateTaskBandInfo();
            ::InvalidateRect(m_hwnd, nullptr, TRUE);
        }
        break;
    case WM_MOUSEMOVE:
        // Only the first move after entering shows the hot picture, asks once for WM_MOUSELEAVE
        // and repaints. m_fHot stops repeats until the pointer leaves.
        if (!m_fHot) {
            SwapPicture(true);
            m_fHot = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hwnd, 0};
            ::TrackMouseEvent(&track);
            ::InvalidateRect(m_hwnd, nullptr, TRUE);
        }
        break;
    case WM_MOUSELEAVE:
        m_fHot = false;
        SwapPicture(false);
        ::InvalidateRect(m_hwnd, nullptr, TRUE);
        break;
    case WM_LBUTTONDOWN:
        ::GetCursorPos(&m_ptDown);
        break;
    // A press at (100, 200) and a release at (101, 201) differ by 1 on each axis and post
    // MSG_SHOWSTARTMENU. A release at (102, 200) posts nothing.
    case WM_LBUTTONUP: {
        POINT pt{};
        ::GetCursorPos(&pt);
        // A press and release at (almost) the same point is a click; anything else was a drag.
        if (std::abs(pt.x - m_ptDown.x) < 2 && std::abs(pt.y - m_ptDown.y) < 2) {
            // The tray window is looked up by class and caption at each click; if none is found,
            // nothing is sent.
            if (const HWND tray = ::FindWindowW(kTrayFormClassName, kTrayFormCaption))
                ::PostMessageW(tray, MSG_SHOWSTARTMENU, 0, 0);
        }
        break;
    }
    case WM_RBUTTONUP: {
        POINT pt{};
        ::GetCursorPos(&pt);
        // Screen coordinates go out sign-extended: a monitor left of the primary one has negative x.
        if (const HWND tray = ::FindWindowW(kTrayFormClassName, kTrayFormCaption))
            ::PostMessageW(tray, MSG_SHOWPOPUPMENU, static_cast<WPARAM>(static_cast<INT_PTR>(pt.x)),
                           static_cast<LPARAM>(pt.y));
        // Finished here, so the taskbar shows no context menu of its own.
        result = 0;
        return true;
    }
    case WM_PRINTCLIENT:
        // WM_PRINTCLIENT draws into the given DC without a paint cycle.
        OnPaint(reinterpret_cast<HDC>(wParam));
        break;
    default:
        break;
    }
    return false;
}

// Picks by the last display depth seen in OnPaint: 32 bits chooses the alpha pictures, any other
// depth the 8-bit ones. The caller owns the returned bitmap, which is null on failure.
HBITMAP CDeskBand::LoadPicture(bool hot) const {
    const int id =
        m_nBitsPixel == 32 ? (hot ? IDB_START_HOT32 : IDB_START_NORMAL32) : (hot ? IDB_START_HOT8 : IDB_START_NORMAL8);
    // A DIB section keeps the alpha channel of the 32-bit pictures.
    return static_cast<HBITMAP>(::LoadImageW(g_hInst, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// A failed load keeps the current picture. With no memory DC yet, the bitmap is only kept, and the
// OnPaint that creates the DC replaces it with the normal picture.
void CDeskBand::SwapPicture(bool hot) {
    qmo::TGdiBitmap picture(LoadPicture(hot));
    if (!picture) return;
    if (m_hdcMem) ::SelectObject(m_hdcMem.Get(), picture.Get());
    // The previous picture is no longer selected, so it can go.
    m_hBitmap = std::move(picture);
}

void CDeskBand::OnPaint(HDC dc) {
    PAINTSTRUCT ps{};
    // A null DC means a WM_PAINT cycle of its own; a given DC, from an erase or a print, is drawn
    // into without BeginPaint.
    const bool ownCycle = dc == nullptr;
    if (ownCycle) {
        dc = ::BeginPaint(m_hwnd, &ps);
        if (!dc) {
            ::EndPaint(m_hwnd, &ps);
            return;
        }
    }
    RECT rc{};
    ::GetClientRect(m_hwnd, &rc);
    // The depth is read from the target DC on every paint. A change, for example from 32 to 16
    // bits, throws away the memory DC and the picture, so both are rebuilt below for the new
    // depth.
    m_nBitsPixel = ::GetDeviceCaps(dc, BITSPIXEL);

    if (m_nBitmapBitsPixel != m_nBitsPixel && m_hdcMem) {
        m_hdcMem.Reset();
        m_hBitmap.Reset();
    }
    if (!m_hdcMem) {
        // Always the normal picture, also while the pointer is over the button.
        m_hBitmap.Reset(LoadPicture(false));
        // The memory DC is compatible with the target DC. The picture stays selected in it until
        // it is swapped or reset.
        m_hdcMem.Reset(::CreateCompatibleDC(dc));
        if (m_hdcMem) ::SelectObject(m_hdcMem.Get(), m_hBitmap.Get());
        m_nBitmapBitsPixel = m_nBitsPixel;
    }

    ::FillRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    ::DrawThemeParentBackground(m_hwnd, dc, &rc);

    // At 32 bits, per-pixel alpha blends the 38x38 picture, scaled to m_nIconSize. At any other
    // depth, the colour key hides the kTransparentColor pixels.
    if (m_nBitsPixel == 32) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(dc, m_nIconX, m_nIconY, m_nIconSize, m_nIconSize, m_hdcMem.Get(), 0, 0, kPictureSize, kPictureSize,
                     blend);
    } else {
        ::TransparentBlt(dc, m_nIconX, m_nIconY, m_nIconSize, m_nIconSize, m_hdcMem.Get(), 0, 0, kPictureSize,
                         kPictureSize, kTransparentColor);
    }

    if (ownCycle) ::EndPaint(m_hwnd, &ps);
}

// Same centring as WM_SIZE, but from the current client rectangle, for GetBandInfo and work-area
// changes. A 20x40 client gives size 20 at (0, 10).
void CDeskBand::OnUpdateTaskBandInfo() {
    RECT rc{};
    ::GetClientRect(m_hwnd, &rc);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    m_nIconSize = std::min({kPictureSize, width, height});
    m_nIconX = (width - m_nIconSize) / 2;
    m_nIconY = (height - m_nIconSize) / 2;
}
