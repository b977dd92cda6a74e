#include "ui/Application.h"

#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Thread.h"
#include "ui/UIDispatcher.h"

#include <algorithm>
#include <exception>

namespace qmo {

TApplication Application;

namespace {

std::wstring ModuleBaseName() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length < MAX_PATH ? length : 0);
    size_t slash = name.find_last_of(L"\\/:");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace

TApplication::TApplication() : TWindowBase(L"TApplication"), FMainThreadId(::GetCurrentThreadId()) {
    InstallUIHost(this);
}

TApplication::~TApplication() {
    Shutdown();
    if (UIHost() == this) InstallUIHost(nullptr);
}

void TApplication::Initialize() {
    if (!FDispatcher && !TUIDispatcher::Current()) FDispatcher = std::make_unique<TUIDispatcher>();
    if (!HandleAllocated()) {
        FMainThreadId = ::GetCurrentThreadId();
        if (Title.empty()) Title = ModuleBaseName();
        (void)CreateHandle();
    }
}

HWND TApplication::Handle() {
    Initialize();
    return TWindowBase::Handle();
}

void TApplication::CreateParams(TCreateParams& params) {
    // Top-level (message-only windows miss WM_QUERYENDSESSION), hidden, and a tool window so
    // it never gets a taskbar button.
    params.Caption = Title;
    params.Style = WS_POPUP;
    params.ExStyle = WS_EX_TOOLWINDOW;
}

LRESULT TApplication::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A copy: a hook may unhook itself or others.
    auto hooks = FHooks;
    for (auto& [id, hook] : hooks) {
        LRESULT result = 0;
        if (hook(msg, wParam, lParam, result)) return result;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}

TApplication::THookId TApplication::HookMainWindow(TMainWindowHook hook) {
    THookId id = FNextHookId++;
    FHooks.emplace_back(id, std::move(hook));
    return id;
}

void TApplication::UnhookMainWindow(THookId id) {
    FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [id](const auto& entry) { return entry.first == id; }),
                 FHooks.end());
}

void TApplication::AdoptForm(TForm* form) {
    FForms.push_back(form);
    if (!FMainForm) FMainForm = form;
}

void TApplication::FormGone(TForm* form) noexcept {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
    if (FMainForm == form) FMainForm = nullptr;
}

bool TApplication::CloseEndsLoop(TForm* form) {
    if (!form || form != FMainForm) return false;
    Terminate();
    return true;
}

HWND TApplication::FormOwner() { return FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : Handle(); }

void TApplication::Dispatch(MSG& msg) {
    try {
        if (OnMessage && OnMessage(msg)) return;
    } catch (...) {
        HandleException();
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

void TApplication::WatchHandle(HANDLE handle, std::function<void()> signalled) {
    UnwatchHandle(handle);
    if (handle && signalled) FWatches.emplace_back(handle, std::move(signalled));
}

void TApplication::UnwatchHandle(HANDLE handle) noexcept {
    std::erase_if(FWatches, [handle](const auto& watch) { return watch.first == handle; });
}

bool TApplication::WaitForWatchOrMessage(DWORD timeoutMs) {
    std::vector<HANDLE> handles;
    handles.reserve(FWatches.size());
    for (const auto& watch : FWatches) handles.push_back(watch.first);
    const DWORD count = static_cast<DWORD>(handles.size());
    const DWORD result =
        ::MsgWaitForMultipleObjectsEx(count, handles.data(), timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (result == WAIT_FAILED) {
        // A handle closed under the watch: dropped, rather than failing every wait from now on.
        FWatches.clear();
        return false;
    }
    if (result >= WAIT_OBJECT_0 + count) return false;
    std::function<void()> signalled = std::move(FWatches[result - WAIT_OBJECT_0].second);
    FWatches.erase(FWatches.begin() + (result - WAIT_OBJECT_0));
    try {
        signalled();
    } catch (...) {
        HandleException();
    }
    return true;
}

void TApplication::Run() {
    Initialize();
    while (!FTerminated) {
        MSG msg;
        if (!FWatches.empty()) {
            (void)WaitForWatchOrMessage(INFINITE);
            // A few messages per wait, also after a handle's call: a queue that never empties must
            // not hide a handle, nor a handle signalled again at once every time (a folder watch
            // while a program copies many files) hide the queue.
            for (int i = 0; i < 16 && !FTerminated && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
                if (msg.message == WM_QUIT) FTerminated = true;
                else Dispatch(msg);
            }
            continue;
        }
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            FTerminated = true;
            break;
        }
        Dispatch(msg);
    }
}

void TApplication::ProcessMessages() {
    if (!FWatches.empty()) (void)WaitForWatchOrMessage(0);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            break;
        }
        Dispatch(msg);
    }
}

void TApplication::Terminate() {
    // Only the quit message: whichever loop takes it sets Terminated, so no stale WM_QUIT is
    // left behind to end some later modal loop.
    if (::GetCurrentThreadId() == FMainThreadId) {
        ::PostQuitMessage(0);
    } else {
        ::PostThreadMessageW(FMainThreadId, WM_QUIT, 0, 0);
    }
}

void TApplication::HandleException() noexcept {
    try {
        std::wstring text;
        if (std::exception_ptr error = std::current_exception()) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                if (const char* what = e.what()) text = AnsiToWide(what);
            } catch (...) {
            }
        }
        if (text.empty()) text = L"Unknown exception.";
        Trace(text);
        if (OnException) {
            OnException(text);
            return;
        }
        ::MessageBoxW(nullptr, text.c_str(), Title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        // The report itself failed (out of memory, a failing OnException): nothing more to do.
    }
}

void TApplication::Shutdown() {
    FWatches.clear();
    // Forms first: a form stops the threads it owns when it goes.
    while (!FForms.empty()) {
        TForm* form = FForms.back();
        FForms.pop_back();
        if (FMainForm == form) FMainForm = nullptr;
        form->DestroyHandle();
        delete form;
    }
    FMainForm = nullptr;
    TThread::TerminateAll();
    TThread::WaitForAll();
    FDispatcher.reset();
    FHooks.clear();
    DestroyHandle();
    FTerminated = false;
}

} // namespace qmo
