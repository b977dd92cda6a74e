// The application object: the message loop of the user-interface thread, the hidden application
// window with its hook list, the forms created through CreateForm, the process's UI dispatcher
// and the default report of exceptions that reach the framework.
//
// One global instance, `Application`, used only on the user-interface thread (the thread that
// first uses it); Terminate may also be called from other threads. Its window and dispatcher are
// created on first use and live until Shutdown, which the owner of the message loop calls after
// Run has returned (the destructor does it otherwise).
//
// It is the host of every window and form (TUIHost) while it lives.
//
// Taskbar buttons: the application window is a hidden tool window and never has one. The main
// form is an unowned window (it would have the program's button if it were shown); every other
// form is owned by the main form, or by the application window while there is no main form, so
// it never gets a button of its own.
#pragma once

#include "ui/Form.h"
#include "ui/UIHost.h"
#include "ui/WindowBase.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qmo {

class TUIDispatcher;

class TApplication final : private TWindowBase, private TUIHost {
public:
    // Sees the messages of the application window first; returns true when it handled the
    // message, with `result` as the answer.
    using TMainWindowHook = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)>;
    using THookId = unsigned;

    TApplication();
    ~TApplication() override;

    // Creates the application window and the dispatcher on the calling thread (once).
    void Initialize();
    // The hidden application window.
    [[nodiscard]] HWND Handle();

    // Creates a form owned by the application and its window; the first one becomes the main form.
    template <typename T, typename... Args>
    T* CreateForm(Args&&... args) {
        Initialize();
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = form.get();
        AdoptForm(form.release());
        (void)raw->CreateHandle();
        return raw;
    }
    [[nodiscard]] TForm* MainForm() const noexcept { return FMainForm; }

    // The message loop; returns once the application is terminated (Terminate or WM_QUIT).
    void Run();
    // Ends the message loop: posts the quit message, which sets Terminated when a loop of ours
    // takes it (Run, ProcessMessages). From any thread.
    void Terminate();
    [[nodiscard]] bool Terminated() const noexcept { return FTerminated; }
    // Handles every message waiting in the queue, then returns.
    void ProcessMessages();
    // Calls `signalled` once, on this thread, from the message loops (Run, ProcessMessages), as
    // soon as `handle` is signalled, even while messages keep coming; the watch ends then or by
    // UnwatchHandle. No thread waits for it: the loop waits for the handles and the messages
    // together, and takes a few messages after each call, so neither side can hide the other.
    // Main thread only; the handle must stay open while it is watched; at most 63 at a time (the
    // wait's limit beside the messages).
    void WatchHandle(HANDLE handle, std::function<void()> signalled);
    void UnwatchHandle(HANDLE handle) noexcept;
    // Sees every message the loop takes from the queue; true means handled (not dispatched).
    std::function<bool(MSG& msg)> OnMessage;

    THookId HookMainWindow(TMainWindowHook hook);
    void UnhookMainWindow(THookId id);

    // Reports the exception being handled (call it inside a catch block). The default report is
    // a message box with the exception's text; OnException replaces it. Never throws.
    void HandleException() noexcept;
    std::function<void(const std::wstring& text)> OnException;
    std::wstring Title;

    // Frees the forms (newest first, each window destroyed before its object), asks every
    // remaining thread to stop and waits for them, destroys the dispatcher (cancelling what is
    // left) and the application window. Afterwards the object is as new.
    void Shutdown();

private:
    // The windows' and forms' host, installed while the object lives.
    void ReportException() noexcept override { HandleException(); }
    void FormGone(TForm* form) noexcept override;
    bool CloseEndsLoop(TForm* form) override;
    [[nodiscard]] bool IsMainForm(const TForm* form) const noexcept override { return form && form == FMainForm; }
    [[nodiscard]] HWND FormOwner() override;

    void AdoptForm(TForm* form);
    void Dispatch(MSG& msg);
    // Waits up to `timeoutMs` for a watched handle or a message; runs the callback of a signalled
    // handle and returns true then.
    bool WaitForWatchOrMessage(DWORD timeoutMs);
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    DWORD FMainThreadId;
    bool FTerminated = false;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms; // created by CreateForm, oldest first; owned
    std::vector<std::pair<THookId, TMainWindowHook>> FHooks;
    THookId FNextHookId = 1;
    std::vector<std::pair<HANDLE, std::function<void()>>> FWatches;
    std::unique_ptr<TUIDispatcher> FDispatcher;
};

extern TApplication Application;

} // namespace qmo
