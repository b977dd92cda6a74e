// The tray program's resources, as linked into this test program.
#include "settings/ProductUrls.h"
#include "settings/Settings.h"
#include "sysutil/FileVersion.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using namespace qmo;

namespace {

// Reads a resource of the running test program as raw bytes. It returns an empty string when the
// resource is missing or cannot be locked. The length comes from SizeofResource, so the data needs
// no terminator and the comparison below is byte-exact.
std::string ResourceBytes(const wchar_t* name, const wchar_t* type) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, name, type);
    if (!info) return {};
    const char* bytes = static_cast<const char*>(::LockResource(::LoadResource(module, info)));
    return bytes ? std::string(bytes, ::SizeofResource(module, info)) : std::string();
}

// Keeps only the low byte of each wide character, so it reproduces the resource's bytes only for
// text whose characters are all below 128.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text);
    return out;
}

TEST(TrayResources, BuiltInConfigurationHasTheShippedLinesInOrder) {
    // Every line ends in CRLF, and the order is fixed, so a reordered line, a missing line ending
    // or a trailing extra byte fails the exact comparison below.
    const std::string expected =
        "CFG=4\r\n"
        "TBID=60992\r\n"
        "URL_24x7LP=" +
        Narrow(kUrl24x7LP) +
        "\r\n"
        "URL_DAILYHIT=" +
        Narrow(kUrlDailyHit) +
        "\r\n"
        "URL_INSTALLHIT=" +
        Narrow(kUrlInstallHit) +
        "\r\n"
        "URL_HYBLP=" +
        Narrow(kUrlHYBLP) +
        "\r\n"
        "URL_SEARCH=" +
        Narrow(kUrlSearch) +
        "\r\n"
        "URL_WDLP=" +
        Narrow(kUrlWDLPBuiltIn) +
        "\r\n"
        "WEBSEARCH=1\r\n"
        "HIGHLIGHTEDBTNS=0\r\n"
        "SYSOPTBTN=0\r\n"
        "URL_SOLP=" +
        Narrow(kUrlSOLP) + "\r\n";
    EXPECT_EQ(expected, ResourceBytes(L"CONFIG", RT_RCDATA));
    EXPECT_NE(std::string::npos, expected.find("https://search." + Narrow(QMO_PRODUCT_DOMAIN_W) + "/"));

    // A default-built TSettings splits the same built-in text into one entry per line with the
    // CRLF removed: the twelve lines above give twelve entries, from CFG first to URL_SOLP last.
    TSettings settings;
    ASSERT_EQ(12u, settings.Config.size());
    EXPECT_EQ(L"CFG=4", settings.Config.front());
    EXPECT_EQ(std::wstring(L"URL_SOLP=") + kUrlSOLP, settings.Config.back());
}

TEST(TrayResources, ManifestAsksForCommonControlsInvokerAndDpiAwareness) {
    // The manifest is looked up as resource number 1 of the manifest type.
    const std::string manifest = ResourceBytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(std::string::npos, manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, manifest.find("level=\"asInvoker\""));
    EXPECT_NE(std::string::npos, manifest.find(">true</dpiAware>"));
    // The manifest must carry no compatibility or supportedOS section at all, not merely leave
    // them empty.
    EXPECT_EQ(std::string::npos, manifest.find("compatibility"));
    EXPECT_EQ(std::string::npos, manifest.find("supportedOS"));
}

TEST(TrayResources, ProgramIconAtSmallAndLargeSizes) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    // The same icon must load both by number 1 and by the name MAINICON, at each of the four
    // sizes.
    for (const wchar_t* name : {static_cast<const wchar_t*>(MAKEINTRESOURCEW(1)), L"MAINICON"})
        for (int size : {16, 32, 48, 256}) {
            HICON icon = static_cast<HICON>(::LoadImageW(module, name, IMAGE_ICON, size, size, 0));
            ASSERT_NE(nullptr, icon) << size;
            ICONINFO info{};
            // GetIconInfo hands over its own color and mask bitmaps, which is why both are deleted
            // along with the icon at the end of each pass.
            ASSERT_TRUE(::GetIconInfo(icon, &info));
            BITMAP bitmap{};
            ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
            EXPECT_EQ(size, bitmap.bmWidth);
            EXPECT_EQ(32, bitmap.bmBitsPixel) << size;
            ::DeleteObject(info.hbmColor);
            ::DeleteObject(info.hbmMask);
            ::DestroyIcon(icon);
        }
}

TEST(TrayResources, VersionRecordCarriesTheProjectVersion) {
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(L"1.0.0.0", GetFileVersionText(std::wstring(path, n)));
    EXPECT_EQ(QMO_VERSION_TEXT_W, GetFileVersionText(std::wstring(path, n)));
    TFileVersion version(std::wstring(path, n));
    EXPECT_EQ(L"Corvelle", version.StringValue(L"ProductName"));
    EXPECT_EQ(L"Quilmo", version.StringValue(L"CompanyName"));
}

} // namespace
