// The pieces of the "/INSTALL" and "/UNINSTALL" modes that tests call on their own: finding the
// start button window, the machine-wide start at log-on, and the retried request to show the band.
// Free functions without state; they run on the calling thread (the modes run on the main thread,
// whose registry view is the 32-bit one).
#pragma once

#include <windows.h>

#include <functional>

namespace qmo {

// The deskband's file in the program's own folder; both modes name it by its full path.
inline constexpr const wchar_t* kDeskBandFile = L"QuilmoDesk64.dll";
inline constexpr const wchar_t* kRunKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
inline constexpr const wchar_t* kRunValueName = L"Quilmo";

// The first window anywhere below the desktop whose class is the start button's (any case).
[[nodiscard]] HWND FindBandWindow();

// On: the Run value becomes "<this program's path>" /STARTUP; off: it is deleted. Failures are
// ignored.
void SetRunAtLogon(bool on);

// Calls showBand; while it answers E_FAIL and fewer than `maxRetries` retries were made, pauses
// 1000 ms and calls again. Returns the last answer; `calls` tells how many calls were made.
HRESULT ShowBandWithRetries(const std::function<HRESULT()>& showBand, const std::function<void(DWORD)>& pause,
                            int& calls, int maxRetries = 10);

} // namespace qmo
