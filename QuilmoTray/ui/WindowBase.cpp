/*
 * Binds window objects to their windows. CreateHandle fills the create values, registers the class
 * once with StaticWndProc and passes the object as the creation parameter, so WM_NCCREATE can
 * store it in GWLP_USERDATA. Every later message goes through StaticWndProc to the virtual
 * WndProc, inside a dispatch frame pushed on FFrames. The destructor marks those frames,
 * WM_NCDESTROY detaches the object, and a free-on-destroy object is deleted once no frame remains
 * and its window is gone.
 */
#include "ui/WindowBase.h"

#include "sysutil/Trace.h"
#include "ui/UIHost.h"
#include "UniqueHandle.h"

namespace qmo {

extern "C" IMAGE_DOS_HEADER __ImageBase;

TWindowBase::TWindowBase(std::wstring className) : FClassName(std::move(className)) {}

TWindowBase::~TWindowBase() {
    // Each message of this object still being handled further up the stack learns the object is
    // gone, so StaticWndProc returns without touching it.
    for (TDispatchFrame* frame = FFrames; frame; frame = frame->Prev) frame->Deleted = true;
    if (FHandle) {
        HWND wnd = FHandle;
        // Detaching first means the window's destroy messages find no object and go to
        // DefWindowProcW.
        Detach();
        ::DestroyWindow(wnd);
    }
}

HINSTANCE TWindowBase::Instance() noexcept { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

TWindowBase* TWindowBase::FromHandle(HWND wnd) noexcept {
    // Other windows may keep anything in their user data; only our classes keep an object there.
    if (!wnd || ::GetClassLongPtrW(wnd, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&StaticWndProc)) return nullptr;
    return ObjectOf(wnd);
}

TWindowBase* TWindowBase::ObjectOf(HWND wnd) noexcept {
    return reinterpret_cast<TWindowBase*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
}

void TWindowBase::CreateParams(TCreateParams& params) {}

bool TWindowBase::RegisterWindowClass(const TCreateParams& params) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // A class already registered under this name is kept with its own styles, so params then only
    // affect the window itself.
    if (::GetClassInfoExW(Instance(), FClassName.c_str(), &wc)) return true;
    wc.cbSize = sizeof(wc);
    wc.style = params.ClassStyle;
    wc.lpfnWndProc = &TWindowBase::StaticWndProc;
    wc.hInstance = Instance();
    wc.hIcon = params.Icon;
    wc.hCursor = params.Cursor;
    wc.hbrBackground = params.Background;
    wc.lpszClassName = FClassName.c_str();
    // Another thread may have registered it in the meantime; that is just as good.
    return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool TWindowBase::CreateHandle() {
    if (FHandle) return true;
    TCreateParams params;
    CreateParams(params);
    if (!RegisterWindowClass(params)) return false;
    // Cleared before creating because a later WM_NCDESTROY sets it, and an object may create a new
    // window after DestroyHandle.
    FWindowGone = false;
    HWND wnd = ::CreateWindowExW(params.ExStyle, FClassName.c_str(), params.Caption.c_str(), params.Style, params.X,
                                 params.Y, params.Width, params.Height, params.Parent, nullptr, Instance(),
                                 static_cast<TWindowBase*>(this));
    // Attach sets FHandle during WM_NCCREATE, so the comparison confirms the new window is bound
    // to this object.
    return wnd != nullptr && FHandle == wnd;
}

void TWindowBase::DestroyHandle() {
    // DestroyWindow sends WM_NCDESTROY before it returns, and that message detaches the object and
    // clears FHandle.
    if (FHandle) ::DestroyWindow(FHandle);
}

void TWindowBase::Attach(HWND wnd) noexcept {
    FHandle = wnd;
    ::SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TWindowBase::Detach() noexcept {
    if (FHandle) ::SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    FHandle = nullptr;
    FWindowGone = true;
}

LRESULT TWindowBase::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(FHandle, msg, wParam, lParam);
}

void TWindowBase::Paint(HDC dc, const RECT& rect) {}

LRESULT TWindowBase::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        qmo::TPaintDC dc(FHandle);
        if (dc.Get()) Paint(dc.Get(), dc.Info().rcPaint);
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT rect{};
        ::GetClientRect(FHandle, &rect);
        // For WM_PRINTCLIENT, wParam is the DC to draw into, and the whole client area is painted.
        Paint(reinterpret_cast<HDC>(wParam), rect);
        return 0;
    }
    default:
        return DefaultHandler(msg, wParam, lParam);
    }
}

LRESULT CALLBACK TWindowBase::StaticWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<TWindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self) self->Attach(wnd);
    }
    TWindowBase* self = ObjectOf(wnd);
    // Messages that arrive before WM_NCCREATE or after Detach have no object and get the default
    // handling.
    if (!self) return ::DefWindowProcW(wnd, msg, wParam, lParam);

    TDispatchFrame frame{self->FFrames};
    self->FFrames = &frame;
    LRESULT result = 0;
    try {
        result = self->WndProc(msg, wParam, lParam);
    } catch (...) {
        if (TUIHost* host = UIHost()) host->ReportException();
        else TraceCaught();
        // After a handler throws, the default handling still gives the message a result.
        result = ::DefWindowProcW(wnd, msg, wParam, lParam);
    }
    if (frame.Deleted) return result; // a handler deleted the object; nothing of it is left to touch
    self->FFrames = frame.Prev;
    // WM_NCDESTROY is the window's last message; after it the object no longer refers to the
    // window and FWindowGone is set.
    if (msg == WM_NCDESTROY) self->Detach();
    // Deleting only when the outermost frame has returned keeps the dispatches still on the stack
    // from touching freed memory.
    if (!self->FFrames && self->FWindowGone && self->FFreeOnDestroy) delete self;
    return result;
}

} // namespace qmo
