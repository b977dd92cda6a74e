// The shell-call guard: around a shell call, the process presents the shell with the native
// (64-bit) Program Files folders and turns off WOW64 file-system redirection for the calling
// thread, so that a 32-bit build opens 64-bit programs and folders the way Explorer would.
//
// The environment values it swaps in and back are captured once, at program start, by
// InitShellCallGuard on the main thread before any other thread runs; afterwards they are
// read-only and any thread may hold a guard. Several guards may be held at once: every enter
// writes the same values and every leave writes the same values. In the 64-bit program the
// variables already hold the 64-bit values and the process is never redirected, so the guard
// changes nothing there.
#pragma once

#include <string>

namespace qmo {

struct TShellCallGuardValues {
    std::wstring ProgramFiles; // "ProgramFiles"
    std::wstring CommonProgramFiles; // "CommonProgramFiles"
    std::wstring CommonProgramW6432; // "CommonProgramW6432"
    std::wstring ProgramW6432; // "ProgramW6432"
};

// Reads the four variables from the process environment (an unset variable is kept as empty
// text). Call once at program start; a guard entered before that captures the values itself.
void InitShellCallGuard();
const TShellCallGuardValues& ShellCallGuardValues();

// Enter on construction, leave on destruction; only acts on 64-bit Windows. Never throws.
class TShellCallGuard {
public:
    TShellCallGuard() noexcept;
    ~TShellCallGuard();
    TShellCallGuard(const TShellCallGuard&) = delete;
    TShellCallGuard& operator=(const TShellCallGuard&) = delete;

private:
    bool FActive = false;
    bool FRedirectionOff = false;
    void* FRedirectionState = nullptr;
};

} // namespace qmo
