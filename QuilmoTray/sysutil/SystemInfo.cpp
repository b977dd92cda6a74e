/*
 * Answers questions about the running system from cached file-scope values. The version code is
 * read once through GetVersionExW and mapped by WindowsVersionCode, the WoW64 check runs once in a
 * function-local static, and the DPI factors are measured from a window DC on the first ScaleX or
 * ScaleY call. If the DC cannot be obtained, the factors stay at 1 and unmeasured, so a later call
 * tries again. The test setter overrides or resets the same cache.
 */
#include "sysutil/SystemInfo.h"

#include "UniqueHandle.h"

#include <cmath>

namespace qmo {

namespace {

int GVersion = 0; // 0: not measured yet
double GScaleX = 1.0, GScaleY = 1.0;
bool GScaleMeasured = false;

void MeasureScale() {
    if (GScaleMeasured) return;
    qmo::TWindowDC dc;
    if (!dc) return; // stays 1; measured again at the next use
    int x = ::GetDeviceCaps(dc.Get(), LOGPIXELSX);
    int y = ::GetDeviceCaps(dc.Get(), LOGPIXELSY);
    // Only a DPI above 96 scales: at 144 DPI the factor is 1.5, and at 96 or less it stays 1.
    GScaleX = x > 96 ? x / 96.0 : 1.0;
    GScaleY = y > 96 ? y / 96.0 : 1.0;
    GScaleMeasured = true;
}

// Example: Scale(15, 1.5) is 22.5, which rounds to 22, while Scale(25, 1.5) is 37.5, which rounds
// to 38.
int Scale(int value, double factor) {
    // nearbyint rounds ties to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(value * factor));
}

} // namespace

TWindowsVersion WindowsVersionCode(DWORD platformId, DWORD major, DWORD minor, BYTE productType) {
    const bool workstation = productType == VER_NT_WORKSTATION;
    if (platformId == VER_PLATFORM_WIN32_NT) {
        TWindowsVersion code = TWindowsVersion::WinNT4;
        // Every NT major above 5 is mapped as version 6. Minor 0 gives Vista or Server 2008, minor
        // 1 gives Win7 or 2008 R2, and any higher minor gives Win8 or 2012.
        if (major > 5) {
            code = workstation ? TWindowsVersion::Vista : TWindowsVersion::Win2008;
            if (minor == 1) code = workstation ? TWindowsVersion::Win7 : TWindowsVersion::Win2008R2;
            else if (minor > 1) code = workstation ? TWindowsVersion::Win8 : TWindowsVersion::Win2012;
        } else if (major == 5) {
            code = TWindowsVersion::Win2000;
            if (minor != 0) code = workstation ? TWindowsVersion::WinXP : TWindowsVersion::Win2003;
        }
        return code;
    }
    if (platformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (major == 4 && minor == 10) return TWindowsVersion::Win98;
        if (major == 4 && minor == 90) return TWindowsVersion::WinMe;
    }
    // A record that matches none of the cases above, including an unknown platform, maps to Win95.
    return TWindowsVersion::Win95;
}

TWindowsVersion WindowsVersion() {
    if (GVersion) return static_cast<TWindowsVersion>(GVersion);
    TWindowsVersion code = TWindowsVersion::WinXP;
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
#pragma GCC diagnostic pop
        code = WindowsVersionCode(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.wProductType);
    GVersion = static_cast<int>(code);
    return code;
}

bool IsWin64() {
#ifdef _WIN64
    return true;
#else
    static const bool wow64 = [] {
        BOOL result = FALSE;
        using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
        auto fn =
            reinterpret_cast<TIsWow64Process>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process"));
        // A missing IsWow64Process export or a failed call gives false.
        return fn && fn(::GetCurrentProcess(), &result) && result;
    }();
    return wow64;
#endif
}

bool IsWinNT() { return WindowsVersion() >= TWindowsVersion::WinNT4; }

bool IsVistaOrLater() { return WindowsVersion() >= TWindowsVersion::Vista; }

int ScaleX(int value) {
    MeasureScale();
    return Scale(value, GScaleX);
}

int ScaleY(int value) {
    MeasureScale();
    return Scale(value, GScaleY);
}

void SetScaleFactorsForTest(double x, double y) {
    if (x <= 0 || y <= 0) {
        GScaleX = GScaleY = 1.0;
        GScaleMeasured = false;
        return;
    }
    GScaleX = x;
    GScaleY = y;
    GScaleMeasured = true;
}

bool DisableFsRedirection(void** state) {
    *state = nullptr;
    // *state is cleared first, so a 32-bit caller can pass it to RevertFsRedirection, which
    // returns true there without using it.
    if (!IsWin64()) return true;
#ifdef _WIN64
    // A 64-bit process is never redirected; the call still succeeds and keeps the pairing honest.
    return ::Wow64DisableWow64FsRedirection(state) != FALSE || ::GetLastError() == ERROR_INVALID_FUNCTION;
#else
    return ::Wow64DisableWow64FsRedirection(state) != FALSE;
#endif
}

bool RevertFsRedirection(void* state) {
    if (!IsWin64()) return true;
    return ::Wow64RevertWow64FsRedirection(state) != FALSE || ::GetLastError() == ERROR_INVALID_FUNCTION;
}

} // namespace qmo
