// Facts about the running Windows: 64-bit or not, the version code, DPI scale factors, and the
// per-thread file-system redirection switch. Values are measured once per process and cached;
// the caches are filled on the main thread before other threads start, so no lock is needed.
#pragma once

#include <windows.h>

// Version codes; see WindowsVersion().
enum TWindowsVersion : int {
    wvWin95 = 1,
    wvWin98 = 2,
    wvWinMe = 3,
    wvWinNT4 = 5,
    wvWin2000 = 6,
    wvWinXP = 7,
    wvWin2003 = 9,
    wvVista = 10,
    wvWin2008 = 11,
    wvWin2008R2 = 12,
    wvWin7 = 13,
    wvWin8 = 14,
    wvWin2012 = 15,
};

// The classic version code (7 when the version cannot be read).
int WindowsVersion();
// The code for a given version record; WindowsVersion() caches it for the running system.
int WindowsVersionCode(DWORD platformId, DWORD major, DWORD minor, BYTE productType);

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
