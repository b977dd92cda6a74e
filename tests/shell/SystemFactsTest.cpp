/*
 * Checks SystemInfo's DPI scaling through factors set for the test, with ties rounded to even and
 * a factor of 1 leaving every value unchanged. The platform facts (IsWin64, WindowsVersion,
 * IsWinNT, IsVistaOrLater) are checked against what the running system reports. A table fixes the
 * TWindowsVersion code that WindowsVersionCode gives for each platform, version and product type.
 */
#include "sysutil/SystemInfo.h"

#include <gtest/gtest.h>

using namespace qmo;

namespace {

struct ScaleReset {
    // Hands 0, 0 back to SetScaleFactorsForTest whenever the test's scope ends, even after a
    // failed assertion, so one test's factors never reach the next.
    ~ScaleReset() { SetScaleFactorsForTest(0, 0); }
};

TEST(SystemFacts, ScaleAt120DpiRoundsHalfToEven) {
    ScaleReset reset;
    SetScaleFactorsForTest(1.25, 1.25);
    // Ties go to the even neighbour: 2 × 1.25 = 2.5 gives 2 and 6 × 1.25 = 7.5 gives 8, while 3.75
    // rounds normally to 4 and -2.5 gives -2.
    EXPECT_EQ(2, ScaleX(2)); // 2.5
    EXPECT_EQ(30, ScaleX(24));
    EXPECT_EQ(4, ScaleY(3)); // 3.75
    EXPECT_EQ(8, ScaleY(6)); // 7.5
    EXPECT_EQ(-2, ScaleX(-2));
}

TEST(SystemFacts, ScaleAt96DpiIsIdentity) {
    ScaleReset reset;
    SetScaleFactorsForTest(1.0, 1.0);
    for (int v : {0, 1, 2, 3, 24, 35, 1000, -7}) {
        EXPECT_EQ(v, ScaleX(v));
        EXPECT_EQ(v, ScaleY(v));
    }
}

// The facts agree with what the running system says of itself.
TEST(SystemFacts, FactsOfTheRunningSystem) {
    SYSTEM_INFO native{};
    ::GetNativeSystemInfo(&native);
    const WORD arch = native.wProcessorArchitecture;
    EXPECT_EQ(arch == PROCESSOR_ARCHITECTURE_AMD64 || arch == PROCESSOR_ARCHITECTURE_ARM64 ||
                  arch == PROCESSOR_ARCHITECTURE_IA64,
              IsWin64());

    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ASSERT_TRUE(::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)));
#pragma GCC diagnostic pop
    // Both sides are fed from the same GetVersionExW report, so the comparison holds whatever
    // version the system claims to be.
    EXPECT_EQ(WindowsVersionCode(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion, info.wProductType),
              WindowsVersion());
    EXPECT_EQ(info.dwPlatformId == VER_PLATFORM_WIN32_NT, IsWinNT());
    EXPECT_EQ(info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6, IsVistaOrLater());
}

TEST(SystemFacts, VersionCodes) {
    struct TCase {
        DWORD Platform, Major, Minor;
        BYTE Product;
        TWindowsVersion Code;
    };
    const BYTE ws = VER_NT_WORKSTATION, server = VER_NT_SERVER;
    const DWORD nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS;
    // Win32s is grouped with Win95, and NT 5.2 is split by product type into WinXP (workstation)
    // or Win2003 (server).
    const TCase cases[] = {
        {w9x, 4, 0, 0, TWindowsVersion::Win95},         {w9x, 4, 10, 0, TWindowsVersion::Win98},
        {w9x, 4, 90, 0, TWindowsVersion::WinMe},        {VER_PLATFORM_WIN32s, 3, 1, 0, TWindowsVersion::Win95},
        {nt, 4, 0, ws, TWindowsVersion::WinNT4},        {nt, 5, 0, ws, TWindowsVersion::Win2000},
        {nt, 5, 1, ws, TWindowsVersion::WinXP},         {nt, 5, 2, ws, TWindowsVersion::WinXP},
        {nt, 5, 2, server, TWindowsVersion::Win2003},   {nt, 6, 0, ws, TWindowsVersion::Vista},
        {nt, 6, 0, server, TWindowsVersion::Win2008},   {nt, 6, 1, ws, TWindowsVersion::Win7},
        {nt, 6, 1, server, TWindowsVersion::Win2008R2}, {nt, 6, 2, ws, TWindowsVersion::Win8},
        {nt, 6, 3, server, TWindowsVersion::Win2012},   {nt, 10, 0, ws, TWindowsVersion::Vista},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Code, WindowsVersionCode(c.Platform, c.Major, c.Minor, c.Product))
            << c.Platform << " " << c.Major << "." << c.Minor << " type " << int(c.Product);
}

} // namespace
