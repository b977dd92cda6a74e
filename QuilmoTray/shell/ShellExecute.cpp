/*
 * Starts files and programs through ShellExecuteW and ShellExecuteExW and queries file info
 * through SHGetFileInfoW. The guarded variants run the call inside a TShellCallGuard. When the
 * guarded call reports file-not-found, they repeat it without the guard, so a target that exists
 * only in the 32-bit view is still found. ShellExecuteInThread builds a TShellExecuteThr, waits
 * for it and reads its stored result. ShellOpenAndWait waits on the started process while still
 * handling sent messages.
 */
#include "shell/ShellExecute.h"

#include "shell/ShellCallGuard.h"

#include "UniqueHandle.h"

namespace qmo {

namespace {

// Empty parameters or directory are passed as null rather than as an empty string.
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

bool ShellCall(const wchar_t* verb, const std::wstring& file, const std::wstring& parameters, HWND owner,
               const std::wstring& directory) {
    INT_PTR rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(owner, verb, file.c_str(), OrNull(parameters), OrNull(directory), SW_SHOW));
    // ShellExecuteW returns a value above 32 on success and an error code of 32 or less otherwise.
    return rc > 32;
}

} // namespace

TShellExecuteThr::TShellExecuteThr(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                   const wchar_t* directory, int showCommand)
    : FOwner(owner),
      FVerb(verb),
      FFile(file),
      FParameters(parameters),
      FDirectory(directory),
      FShowCommand(showCommand) {}

void TShellExecuteThr::Execute() {
    // The worker joins a single-threaded apartment of its own for the shell's COM objects.
    qmo::TComInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INT_PTR result;
    {
        TShellCallGuard guard;
        result =
            reinterpret_cast<INT_PTR>(::ShellExecuteW(FOwner, FVerb, FFile, FParameters, FDirectory, FShowCommand));
    }
    // The retry runs outside the guard, where Program Files and redirection refer to the 32-bit
    // view.
    if (result == ERROR_FILE_NOT_FOUND)
        result =
            reinterpret_cast<INT_PTR>(::ShellExecuteW(FOwner, FVerb, FFile, FParameters, FDirectory, FShowCommand));
    // Stored atomically because Result is read from the waiting thread.
    FResult = result;
}

bool ShellOpen(const std::wstring& file, const std::wstring& parameters, HWND owner, const std::wstring& directory) {
    return ShellCall(L"open", file, parameters, owner, directory);
}

bool ShellRunAs(const std::wstring& file, const std::wstring& parameters, HWND owner, const std::wstring& directory) {
    return ShellCall(L"runas", file, parameters, owner, directory);
}

bool ShellOpenAndWait(const std::wstring& file, const std::wstring& parameters, HWND owner,
                      const std::wstring& directory) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = owner;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = OrNull(parameters);
    info.lpDirectory = OrNull(directory);
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return false;
    // A document opened in an already running program gives no process to wait for.
    if (!info.hProcess) return false;
    qmo::TKernelHandle process(info.hProcess);
    // Keep answering messages sent to this thread's windows while we wait: a starting program
    // that broadcasts (and waits for every top-level window) would otherwise wait for us forever.
    for (;;) {
        HANDLE waits[] = {process.Get()};
        // Besides the process, only sent messages wake the wait, and they return WAIT_OBJECT_0 +
        // 1; WAIT_FAILED and any other value end with false.
        DWORD rc = ::MsgWaitForMultipleObjects(1, waits, FALSE, INFINITE, QS_SENDMESSAGE);
        if (rc == WAIT_OBJECT_0) return true;
        if (rc != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

INT_PTR ShellExecuteInThread(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             const wchar_t* directory, int showCommand) {
    auto thread = TThread::StartNew<TShellExecuteThr>(owner, verb, file, parameters, directory, showCommand);
    (void)thread->WaitFor();
    return thread->Result();
}

bool ShellExecuteExGuarded(SHELLEXECUTEINFOW& info) {
    BOOL ok;
    DWORD error;
    {
        TShellCallGuard guard;
        ok = ::ShellExecuteExW(&info);
        // Read inside the guard so that the value belongs to ShellExecuteExW.
        error = ::GetLastError();
    }
    // The unguarded retry's own result and last error stand.
    if (!ok && error == ERROR_FILE_NOT_FOUND) return ::ShellExecuteExW(&info) != FALSE;
    ::SetLastError(error);
    return ok != FALSE;
}

DWORD_PTR ShellGetFileInfo(const wchar_t* path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
    DWORD_PTR result;
    DWORD error;
    {
        TShellCallGuard guard;
        ::SetLastError(ERROR_SUCCESS);
        result = ::SHGetFileInfoW(path, attributes, info, size, flags);
        error = ::GetLastError();
    }
    if (error == ERROR_FILE_NOT_FOUND) return ::SHGetFileInfoW(path, attributes, info, size, flags);
    return result;
}

void ForceForegroundWindow(HWND window) {
    BYTE keys[256];
    // Alt is pressed only when the keyboard state shows it is not already down.
    if (::GetKeyboardState(keys) && !(keys[VK_MENU] & 0x80)) ::keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY, 0);
    ::SetForegroundWindow(window);
    if (::GetKeyboardState(keys) && !(keys[VK_MENU] & 0x80))
        ::keybd_event(VK_MENU, 0, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
}

} // namespace qmo
