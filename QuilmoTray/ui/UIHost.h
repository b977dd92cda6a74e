// What the window and form classes need from whoever runs the user-interface thread's loop: where
// an exception that reached a window procedure is reported, who is told that a form object is
// going away, what closing a form means for the loop, and which window owns a new form. The
// application object installs itself as the host, so that windows and forms build on this small
// interface rather than on the application object, which builds on them.
//
// The host is process-wide, set and read on the user-interface thread; without one (a test that
// makes windows without the application object) exceptions are traced and forms own themselves.
#pragma once

#include <windows.h>

namespace qmo {

class TForm;

class TUIHost {
public:
    virtual ~TUIHost() = default;
    // Inside a catch block: reports the exception in flight. Never throws.
    virtual void ReportException() noexcept = 0;
    // A form object is being destroyed.
    virtual void FormGone(TForm* form) noexcept = 0;
    // Closing `form` ends the loop instead of hiding the form (the main form); true when it did.
    virtual bool CloseEndsLoop(TForm* form) = 0;
    // True for the form whose window is the program's unowned top-level window (the main form).
    [[nodiscard]] virtual bool IsMainForm(const TForm* form) const noexcept = 0;
    // The window that owns every other form.
    [[nodiscard]] virtual HWND FormOwner() = 0;
};

// Installs the host (nullptr: none). The previous one is replaced.
void InstallUIHost(TUIHost* host) noexcept;
[[nodiscard]] TUIHost* UIHost() noexcept;

} // namespace qmo
