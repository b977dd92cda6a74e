// The base of every window object of the tray program: registers the window class named by the
// subclass, routes the window's messages to the object through a static window procedure, and
// keeps exceptions from leaving a window procedure.
//
// A window object lives on the thread that created its window and is used only there. It owns
// its window: it destroys the window before it dies. The base destructor destroys a remaining
// window silently (detached first, so no virtual code of a half-destroyed object runs); a class
// whose WM_DESTROY handling matters calls DestroyHandle() in its own destructor.
//
// With SetFreeOnDestroy(true) the object deletes itself once its window is destroyed and the
// outermost message it is handling has returned, so a handler may end its own window safely.
// Such objects must be created with new.
#pragma once

#include <windows.h>

#include <string>

namespace qmo {

class TWindowBase {
public:
    explicit TWindowBase(std::wstring className);
    virtual ~TWindowBase();
    TWindowBase(const TWindowBase&) = delete;
    TWindowBase& operator=(const TWindowBase&) = delete;

    [[nodiscard]] HWND Handle() const noexcept { return FHandle; }
    [[nodiscard]] bool HandleAllocated() const noexcept { return FHandle != nullptr; }

    // Creates the window (registering its class on first use); true when it exists afterwards.
    bool CreateHandle();
    void DestroyHandle();

    // The object behind a window of ours, or null.
    [[nodiscard]] static TWindowBase* FromHandle(HWND wnd) noexcept;
    // The module whose window classes we register.
    [[nodiscard]] static HINSTANCE Instance() noexcept;

protected:
    struct TCreateParams {
        std::wstring Caption;
        DWORD Style = WS_POPUP;
        DWORD ExStyle = 0;
        int X = 0, Y = 0, Width = 0, Height = 0;
        HWND Parent = nullptr; // the owner for top-level windows; HWND_MESSAGE for message-only
        UINT ClassStyle = 0;
        HBRUSH Background = nullptr;
        HCURSOR Cursor = nullptr;
        HICON Icon = nullptr;
    };
    // Fills the values the window and, on first use, its class are created with.
    virtual void CreateParams(TCreateParams& params);

    // The override point for messages: handle what you need and pass the rest on with
    // Base::WndProc(...). This base paints through Paint() and leaves everything else to
    // DefaultHandler().
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
    // The one paint routine: WM_PAINT (on the paint DC) and WM_PRINTCLIENT (on the given DC).
    virtual void Paint(HDC dc, const RECT& rect);

    void SetFreeOnDestroy(bool value) noexcept { FFreeOnDestroy = value; }

private:
    // One per message being handled by this object, innermost first; the destructor marks them
    // so that the window procedure does not touch an object deleted by a handler.
    struct TDispatchFrame {
        TDispatchFrame* Prev;
        bool Deleted = false;
    };

    static LRESULT CALLBACK StaticWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The object of a window known to be of our classes.
    [[nodiscard]] static TWindowBase* ObjectOf(HWND wnd) noexcept;
    void Attach(HWND wnd) noexcept;
    void Detach() noexcept;
    bool RegisterWindowClass(const TCreateParams& params);

    std::wstring FClassName;
    HWND FHandle = nullptr;
    TDispatchFrame* FFrames = nullptr;
    bool FFreeOnDestroy = false;
    bool FWindowGone = false;
};

} // namespace qmo
