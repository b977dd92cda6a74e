// Launching through the Windows shell.
//
// Every click in the start menu ends in ShellExecuteInThread: the shell call runs on a short-lived
// worker that has joined its own COM apartment, inside the shell-call guard, while the calling
// (UI) thread waits and keeps serving other threads' hand-overs and sent messages. The one-shot
// modes call ShellOpen and friends directly on their own thread.
#pragma once

#include "ui/Thread.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <string>

namespace qmo {

// One ShellExecuteW call on a thread of its own. The caller owns the object and the texts, waits
// for the thread and frees the object; the thread never frees itself.
class TShellExecuteThr : public TThread {
public:
    // Absent texts (verb, parameters, directory) are passed as null pointers.
    TShellExecuteThr(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                     const wchar_t* directory, int showCommand);

    // What ShellExecuteW returned; 0 until the call has returned.
    [[nodiscard]] INT_PTR Result() const noexcept { return FResult; }

protected:
    void Execute() override;

private:
    HWND FOwner;
    const wchar_t* FVerb;
    const wchar_t* FFile;
    const wchar_t* FParameters;
    const wchar_t* FDirectory;
    int FShowCommand;
    std::atomic<INT_PTR> FResult{0};
};

[[nodiscard]] bool ShellOpen(const std::wstring& file, const std::wstring& parameters, HWND owner,
                             const std::wstring& directory);
[[nodiscard]] bool ShellRunAs(const std::wstring& file, const std::wstring& parameters, HWND owner,
                              const std::wstring& directory);
// Runs the program and waits for it to end; true only when it started and ended.
[[nodiscard]] bool ShellOpenAndWait(const std::wstring& file, const std::wstring& parameters, HWND owner,
                                    const std::wstring& directory);
// The ShellExecuteW result (> 32 on success, 2 when the file was not found).
INT_PTR ShellExecuteInThread(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                             const wchar_t* directory, int showCommand);
[[nodiscard]] bool ShellExecuteExGuarded(SHELLEXECUTEINFOW& info);
DWORD_PTR ShellGetFileInfo(const wchar_t* path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);

// Takes the foreground for `window` by simulating an Alt press around SetForegroundWindow, which
// Windows otherwise refuses to a process that did not get the last input.
void ForceForegroundWindow(HWND window);

} // namespace qmo
