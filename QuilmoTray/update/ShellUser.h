// Starting the tray program with the logged-on user's rights from an elevated mode. Any thread;
// never throws.
#pragma once

#include <windows.h>

#include <string>

namespace qmo {

// Elevated (integrity above medium): starts the program with a duplicate of the token of the
// session's "explorer.exe", so it runs un-elevated; without such a process nothing starts.
// Not elevated: starts it directly.
[[nodiscard]] bool RunAsShellUser(const std::wstring& application, const std::wstring& commandLine) noexcept;
// The first process with that executable name (case ignored) in that Windows session, or -1.
[[nodiscard]] long long FindProcessInSession(const std::wstring& exeName, DWORD sessionId) noexcept;
// Whether the current process token's integrity level is above medium (Vista or later).
[[nodiscard]] bool IsProcessElevated() noexcept;

} // namespace qmo
