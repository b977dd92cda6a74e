/*
 * Hosts a desk band in this process the way a taskbar would. Load takes the band from the DLL's
 * class object, Site builds a top-level frame with a child container and gives the band a
 * TBandSite over that container, and Show asks for the band's size and shows it. RemoveBand and
 * Close undo these steps. Both window procedures find their TBandHost through GWLP_USERDATA, which
 * AttachOnCreate fills in on WM_NCCREATE. The calls must come in the order Load, Site, Show,
 * because Show uses both the band and the container.
 */
#include "BandHost.h"

#include <commctrl.h>

namespace {

// The frame and container are registered under the class names of the taskbar's own frame and band
// container.
constexpr wchar_t kFrameClass[] = L"Shell_TrayWnd";
constexpr wchar_t kContainerClass[] = L"ReBarWindow32";

// Both classes share one WNDCLASSW; only the procedure and the name change between the two
// registrations.
void RegisterHostClasses(WNDPROC frameProc, WNDPROC containerProc) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour given as a brush must be its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = frameProc;
    wc.lpszClassName = kFrameClass;
    ::RegisterClassW(&wc);
    wc.lpfnWndProc = containerProc;
    wc.lpszClassName = kContainerClass;
    ::RegisterClassW(&wc);
}

// Returns null for messages that arrive before WM_NCCREATE has stored the pointer, so every caller
// checks the result.
TBandHost* HostOf(HWND hwnd) { return reinterpret_cast<TBandHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void AttachOnCreate(HWND hwnd, UINT message, LPARAM lParam) {
    // lpCreateParams is the `this` that Site passes as the last argument of CreateWindowExW.
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
}

} // namespace

HRESULT TBandHost::Load(const std::wstring& dllPath) {
    FModule.Reset(::LoadLibraryW(dllPath.c_str()));
    // A failed LoadLibraryW is reported as its Win32 error.
    if (!FModule) return HRESULT_FROM_WIN32(::GetLastError());
    using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<TGetClassObject>(::GetProcAddress(FModule.Get(), "DllGetClassObject"));
    if (!getClassObject) return HRESULT_FROM_WIN32(::GetLastError());
    CLSID clsid{};
    ::CLSIDFromString(L"{B748FEF6-B4E1-42F4-A361-A2CE5735FAE5}", &clsid);
    // The class object is kept in FFactory, so Close can release it before the DLL is freed.
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, FFactory.PutVoid());
    if (FAILED(hr)) return hr;
    return FFactory->CreateInstance(nullptr, __uuidof(IDeskBand2), FBand.PutVoid());
}

HRESULT TBandHost::Site(const RECT& frame, bool topmost) {
    RegisterHostClasses(FrameProc, ContainerProc);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // WS_EX_TOOLWINDOW keeps the frame off the taskbar's own button list; topmost is optional.
    FFrame = ::CreateWindowExW(WS_EX_TOOLWINDOW | (topmost ? WS_EX_TOPMOST : 0), kFrameClass, L"",
                               WS_POPUP | WS_CLIPCHILDREN, frame.left, frame.top, frame.right - frame.left,
                               frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!FFrame) return HRESULT_FROM_WIN32(::GetLastError());
    RECT client{};
    ::GetClientRect(FFrame, &client);
    // The container fills the frame's client area; FrameProc keeps it that size on WM_SIZE.
    FContainer = ::CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                   0, 0, client.right, client.bottom, FFrame, nullptr, instance, this);
    if (!FContainer) return HRESULT_FROM_WIN32(::GetLastError());
    ::ShowWindow(FFrame, SW_SHOWNOACTIVATE);

    // The site starts with one reference, which FSite takes over.
    FSite = qmo::TComPtr<TBandSite>::Attach(new TBandSite(FContainer));
    qmo::TComPtr<IObjectWithSite> withSite = FBand.Query<IObjectWithSite>();
    if (!withSite) return E_NOINTERFACE;
    // TBandSite inherits IUnknown twice, so the cast picks the IOleWindow base, which is also what
    // its QueryInterface returns for IUnknown.
    return withSite->SetSite(static_cast<IOleWindow*>(FSite.Get()));
}

HRESULT TBandHost::Show() {
    // Info is cleared first because the band may remove mask bits it does not fill.
    Info = {};
    Info.dwMask =
        DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
    // kBandID is the identifier the band later passes to the container in RB_IDTOINDEX.
    const HRESULT hr = FBand->GetBandInfo(kBandID, DBIF_VIEWMODE_NORMAL, &Info);
    if (FAILED(hr)) return hr;
    RECT client{};
    ::GetClientRect(FContainer, &client);
    ::MoveWindow(BandWindow(), 0, 0, client.right, client.bottom, TRUE);
    return FBand->ShowDW(TRUE);
}

HWND TBandHost::BandWindow() const {
    // Starts as null, so a band without a window, or no band at all, yields null.
    HWND hwnd = nullptr;
    if (FBand) FBand->GetWindow(&hwnd);
    return hwnd;
}

// CloseDW runs while the site is still set, SetSite(nullptr) then drops the band's hold on the
// site, and only then is the band released. Without a band the method returns at once, so a second
// call does nothing.
void TBandHost::RemoveBand() {
    if (!FBand) return;
    FBand->CloseDW(0);
    if (auto withSite = FBand.Query<IObjectWithSite>()) withSite->SetSite(nullptr);
    FBand.Reset();
}

// Teardown runs in reverse order of setup, and the DLL is freed last because the band and factory
// code live in it. Destroying the frame also ends the container, its child.
void TBandHost::Close() {
    RemoveBand();
    FSite.Reset();
    FFactory.Reset();
    if (FFrame && ::IsWindow(FFrame)) ::DestroyWindow(FFrame);
    FFrame = FContainer = nullptr;
    FModule.Reset();
}

LRESULT CALLBACK TBandHost::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    AttachOnCreate(hwnd, message, lParam);
    TBandHost* host = HostOf(hwnd);
    // FrameMessages gets the first look; when it returns true, its result is returned and the
    // WM_SIZE handling below is skipped.
    if (host && host->FrameMessages) {
        LRESULT result = 0;
        if (host->FrameMessages(message, wParam, lParam, result)) return result;
    }
    if (message == WM_SIZE && host && host->FContainer)
        ::MoveWindow(host->FContainer, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TBandHost::ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    AttachOnCreate(hwnd, message, lParam);
    TBandHost* host = HostOf(hwnd);
    // Stands in for the two rebar messages the band sends. Both are recorded; RB_IDTOINDEX answers
    // 0 for kBandID and -1 for any other ID (7 gives 0, 99 gives -1), and RB_MINIMIZEBAND answers
    // 0.
    if (host && (message == RB_IDTOINDEX || message == RB_MINIMIZEBAND)) {
        host->ContainerMessages.emplace_back(message, wParam);
        if (message == RB_IDTOINDEX) return wParam == kBandID ? 0 : -1;
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}
