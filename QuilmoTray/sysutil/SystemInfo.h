// Facts about the running Windows: 64-bit or not, the version code, DPI scale factors, and the
// per-thread file-system redirection switch. Values are measured once per process and cached;
// the caches are filled on the main thread before other threads start, so no lock is needed.
#pragma once

#include <windows.h>

namespace qmo {

// Version codes; see WindowsVersion().
enum class TWindowsVersion : int {
    Win95 = 1,
    Win98 = 2,
    WinMe = 3,
    WinNT4 = 5,
    Win2000 = 6,
    WinXP = 7,
    Win2003 = 9,
    Vista = 10,
    Win2008 = 11,
    Win2008R2 = 12,
    Win7 = 13,
    Win8 = 14,
    Win2012 = 15,
};

// The classic version code (7 when the version cannot be read).
TWindowsVersion WindowsVersion();
// The code for a given version record; WindowsVersion() caches it for the running system.
TWindowsVersion WindowsVersionCode(DWORD platformId, DWORD major, DWORD minor, BYTE productType);

bool IsWin64();
bool IsWinNT();
bool IsVistaOrLater();

// value times the screen's scale factor (logical pixels per inch / 96 when above 96, else 1),
// rounded to the nearest integer with ties to the even neighbour.
int ScaleX(int value);
int ScaleY(int value);
// Test seam: fixes the factors instead of measuring the screen; a factor of 0 measures again.
void SetScaleFactorsForTest(double x, double y);

// Wow64DisableWow64FsRedirection / Revert on 64-bit Windows; success without effect elsewhere.
bool DisableFsRedirection(void** state);
bool RevertFsRedirection(void* state);

} // namespace qmo
