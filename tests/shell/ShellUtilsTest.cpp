/*
 * Table tests for the shell string helpers: percent-encoding UTF-16 text as UTF-8, taking a file
 * name from a URL, inserting a marker before an extension, and expanding environment references.
 * The IndirectString fixture exercises LoadIndirectString on copies of this program that
 * TModuleCopies places in the Windows and Program Files folders, on a share and elsewhere. The
 * accepted copies are named through an environment variable, the same way desktop.ini references
 * are written. The path rules behind those decisions (IsTrustedModulePath, IsPlainDrivePath,
 * HonoursDesktopIni) are also checked directly on constructed inputs.
 */
#include "shell/IndirectString.h"
#include "shell/ShellUtils.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/ModuleCopies.h"

#include "UniqueHandle.h"

#include <vector>

using namespace qmo;

namespace {

// Letters, digits and ~_.-'()!* pass through unchanged, while space, &, /, ?, = and + are escaped.
// Non-ASCII text becomes its UTF-8 bytes; for example U+20AC becomes E2 82 AC. Any surrogate
// without a partner becomes the three bytes of U+FFFD.
TEST(UrlEncode, Table) {
    struct Case {
        std::wstring in, out;
    };
    const Case cases[] = {
        {L"a b&c", L"a%20b%26c"},
        {L"it's (ok)!", L"it's%20(ok)!"},
        {L"~_.-", L"~_.-"},
        {L"AZaz09*", L"AZaz09*"},
        {L"\u00e4", L"%C3%A4"},
        {L"\u00e9", L"%C3%A9"},
        {L"\u20ac/?=+", L"%E2%82%AC%2F%3F%3D%2B"},
        {L"", L""},
        {L"\xD83D\xDE00", L"%F0%9F%98%80"}, // a pair: the code point's four bytes
        {L"\xD83Dx", L"%EF%BF%BDx"}, // lone high surrogate: U+FFFD
        {L"x\xDE00", L"x%EF%BF%BD"}, // lone low surrogate
        {L"\xDE00\xD83D", L"%EF%BF%BD%EF%BF%BD"}, // reversed order is no pair
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, UrlEncode(c.in)) << testing::PrintToString(c.in);
}

// The text after the last slash is taken and then cut at '?'. "f.exe?a=b" therefore gives "f.exe",
// but "?a=b/c" puts the last slash inside the query and gives "c". A trailing slash gives an empty
// name.
TEST(UrlFileName, Table) {
    struct Case {
        std::wstring in, out;
    };
    const Case cases[] = {
        {L"file.cab", L"file.cab"},
        {L"https://dl.example.test/a/b.cab?x=1", L"b.cab"},
        {L"https://dl.example.test/dir/", L""},
        {L"http://h/f.exe?a=b", L"f.exe"},
        {L"http://h/f.exe?a=b/c", L"c"},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, UrlFileName(c.in)) << testing::PrintToString(c.in);
}

// Only the last dot of the final name counts: the dot in "P.d" is skipped, "a.b.c" gets the marker
// before ".c", and a name with no dot simply has the marker appended.
TEST(InsertBeforeExtension, Table) {
    struct Case {
        std::wstring path, marker, out;
    };
    const Case cases[] = {
        {L"C:\\P\\app.exe", L".old", L"C:\\P\\app.old.exe"},
        {L"C:\\P\\QuilmoDesk64.dll", L".new", L"C:\\P\\QuilmoDesk64.new.dll"},
        {L"C:\\P.d\\app", L".old", L"C:\\P.d\\app.old"},
        {L"C:\\P\\a.b.c", L".old", L"C:\\P\\a.b.old.c"},
        {L"C:app.exe", L".old", L"C:app.old.exe"},
        {L"app", L".old", L"app.old"},
        {L"", L".old", L".old"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, InsertBeforeExtension(c.path, c.marker));
}

// The test variable is set here and removed at the end, so later tests see the environment
// unchanged.
TEST(ExpandEnvironment, ExpandsKnownAndKeepsUnknownReferences) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QMO_EXPAND_TEST", L"abc"));
    EXPECT_EQ(L"abc\\y", ExpandEnvironment(L"%QMO_EXPAND_TEST%\\y"));
    EXPECT_EQ(L"%QMO_NOT_SET_ANYWHERE%", ExpandEnvironment(L"%QMO_NOT_SET_ANYWHERE%"));
    EXPECT_EQ(L"", ExpandEnvironment(L""));
    ::SetEnvironmentVariableW(L"QMO_EXPAND_TEST", nullptr);
}

// This test program carries a small string table. Names may come only from modules below the
// Windows and Program Files folders, so the tests read it from a copy there, reached through a
// variable as desktop.ini files reach theirs.
class IndirectString : public ::testing::Test {
protected:
    // InProgramFiles is empty when no copy could be made, so the test stops there. Otherwise the
    // variable holds the copy's folder, and Ref's "%QMO_TEST_MODULE_DIR%" expands to it.
    void SetUp() override {
        const std::wstring& trusted = Copies.InProgramFiles();
        ASSERT_FALSE(trusted.empty());
        FName = Copies.Name();
        ASSERT_TRUE(::SetEnvironmentVariableW(L"QMO_TEST_MODULE_DIR", FolderOf(trusted).c_str()));
    }
    void TearDown() override { ::SetEnvironmentVariableW(L"QMO_TEST_MODULE_DIR", nullptr); }
    // Builds "@<folder var>\module" plus a tail that is left raw, so failure cases can omit or
    // mangle the ",-id" part.
    std::wstring Ref(const std::wstring& module, const std::wstring& tail) {
        return L"@%QMO_TEST_MODULE_DIR%\\" + module + tail;
    }
    // Cuts at the last backslash and drops it. A path with no backslash comes back whole, because
    // rfind gives npos.
    static std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }
    // GetModuleFileNameW returns the number of characters written, so the string is built from
    // that count.
    static std::wstring ThisProgram() {
        wchar_t path[MAX_PATH] = {};
        const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        return std::wstring(path, n);
    }
    testsupport::TModuleCopies Copies{ThisProgram()};
    std::wstring FName;
};

TEST_F(IndirectString, ReadsTheStringResourceOfTheNamedModule) {
    // The id after ",-" is the string resource number written negated: ",-101" reads string 101.
    EXPECT_EQ(L"Quilmo indirect string", LoadIndirectString(Ref(FName, L",-101")));
    EXPECT_EQ(L"Start Menu test name", LoadIndirectString(Ref(FName, L",-21787")));
}

TEST_F(IndirectString, FailuresGiveEmptyText) {
    // Every kind of failure gives an empty string rather than an error, so callers can only test
    // for empty text.
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L""))); // no ",-"
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L",101")));
    EXPECT_EQ(L"", LoadIndirectString(Ref(L"no-such-module.dll", L",-101")));
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L",-999"))); // no such string
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L",-1x"))); // not a number: 0
    EXPECT_EQ(L"", LoadIndirectString(L",-101"));
    EXPECT_EQ(L"", LoadIndirectString(L""));
}

// The shell's own names live below the Windows folder, programs' below either Program Files folder.
TEST_F(IndirectString, ModulesBelowTheWindowsAndProgramFilesFoldersAreRead) {
    ASSERT_FALSE(Copies.InWindows().empty());
    ASSERT_FALSE(Copies.InProgramFilesX86().empty());
    // Each reference names its root through a variable, so LoadIndirectString has to expand it
    // before judging the location, or these reads would fail.
    const std::wstring folder = L"Qmo Test " + std::to_wstring(::GetCurrentProcessId()) + L"\\" + FName;
    for (const std::wstring& module : {L"%SystemRoot%\\" + folder, L"%ProgramFiles%\\" + folder,
                                       L"%ProgramFiles(x86)%\\" + folder, Copies.InProgramFiles()})
        EXPECT_EQ(L"Quilmo indirect string", LoadIndirectString(L"@" + module + L",-101")) << module.c_str();
}

// Every module named here exists and loads (the test loads each itself first), and each would give
// the string; only its place keeps it closed. A share is the credentials leak: the open alone makes
// the system log on to the server as the user.
TEST_F(IndirectString, ModulesAnywhereElseAreNeverOpened) {
    const std::wstring& share = Copies.OnShare();
    // With no share to serve, the test is skipped rather than failed.
    if (share.empty()) GTEST_SKIP() << "no Wine prefix to serve \\\\127.0.0.1";
    const std::wstring& outside = Copies.Outside();
    const std::wstring& trusted = Copies.InProgramFiles();
    ASSERT_FALSE(outside.empty());
    // The drive roots must match, so that the ".." case can climb from the trusted folder to the
    // outside copy on the same drive.
    ASSERT_EQ(0, _wcsnicmp(outside.c_str(), trusted.c_str(), 3)) << "the copies on one drive";
    const std::wstring trustedFolder = FolderOf(trusted);
    const std::wstring trustedName = trustedFolder.substr(trustedFolder.rfind(L'\\') + 1);
    struct TCase {
        const char* What;
        std::wstring Module;
    } cases[] = {
        {"a share", share},
        {"a share, long form", L"\\\\?\\UNC" + share.substr(1)},
        {"a local folder of no administrator's", outside},
        {"a relative name, found by the loader's search", FName},
        {"out of Program Files by ..", trustedFolder + L"\\..\\..\\" + outside.substr(3)},
        {"in Program Files, by way of ..", trustedFolder + L"\\..\\" + trustedName + L"\\" + FName},
        {"a device path", L"\\\\.\\" + trusted},
        {"a long path", L"\\\\?\\" + trusted},
        {"forward slashes",
         [&] {
             std::wstring slashes = trusted;
             for (wchar_t& c : slashes)
                 if (c == L'\\') c = L'/';
             return slashes;
         }()},
        {"a name the system drops the final dot of", trustedFolder + L".\\" + FName},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each path is first loaded directly and string 101 read from it, proving it reaches a
        // working copy; an empty result afterwards can then come only from the location being
        // refused.
        qmo::TModule loads(::LoadLibraryExW(c.Module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(loads) << "the system cannot load it either: " << ::GetLastError();
        wchar_t text[64] = {};
        ASSERT_GT(::LoadStringW(loads.Get(), 101, text, 64), 0);
        // The module is released before the call under test, so it is no longer mapped when
        // LoadIndirectString runs.
        loads.Reset();
        EXPECT_EQ(L"", LoadIndirectString(L"@" + c.Module + L",-101"));
    }
}

TEST(TrustedModulePath, PlainPathsBelowATrustedFolderOnAFixedDriveOnly) {
    // A drive letter with nothing behind it stands for a drive that is not fixed.
    wchar_t absent = 0;
    // The first letter from Q to Y with no root directory is used. Its folder is listed as
    // trusted, yet a path below it must still fail, because the drive is not fixed.
    for (wchar_t letter = L'Q'; letter <= L'Y' && !absent; ++letter)
        if (::GetDriveTypeW((std::wstring(1, letter) + L":\\").c_str()) == DRIVE_NO_ROOT_DIR) absent = letter;
    ASSERT_NE(0, absent);
    const std::wstring elsewhere = std::wstring(1, absent) + L":\\Apps\\";
    // Trusted folders are given with a trailing backslash; the bare "C:\Trusted" entry below is
    // refused.
    const std::vector<std::wstring> trusted{L"C:\\Trusted\\", elsewhere};
    struct TCase {
        std::wstring Path;
        bool Trusted;
    } cases[] = {
        {L"C:\\Trusted\\x.dll", true},
        {L"c:\\TRUSTED\\Sub\\x.dll", true}, // letters compared as the file system does
        {L"C:\\TrustedOther\\x.dll", false},
        {L"C:\\Trusted\\", false},
        {L"C:\\Elsewhere\\x.dll", false},
        {elsewhere + L"x.dll", false},
        {L"\\\\server\\share\\x.dll", false},
        {L"C:\\Trusted\\..\\x.dll", false},
        {L"", false},
    };
    // The folder itself, a ".." that climbs out of it, and a share are all refused, even when the
    // text starts with a trusted prefix.
    for (const TCase& c : cases) EXPECT_EQ(c.Trusted, IsTrustedModulePath(c.Path, trusted)) << c.Path.c_str();
    // A trusted folder must name one; a whole drive or a share never counts.
    EXPECT_FALSE(IsTrustedModulePath(L"C:\\x.dll", {L"C:\\"}));
    EXPECT_FALSE(IsTrustedModulePath(L"C:\\Trusted\\x.dll", {L"C:\\Trusted"}));
    EXPECT_FALSE(IsTrustedModulePath(L"C:\\Trusted\\x.dll", {}));
}

// The expected results show the rules: only "X:\" followed by non-empty components separated by
// single backslashes counts. No component may be "." or "..", end in a dot or space, or hold : * ?
// " < > | or control characters. DOS device names are refused with any extension or trailing
// space, and superscript digits count as port digits. Longer names such as COM10 or console pass.
TEST(PlainDrivePath, Table) {
    struct TCase {
        std::wstring Path;
        bool Plain;
    } cases[] = {
        {L"C:\\Windows\\system32\\shell32.dll", true},
        {L"d:\\Program Files (x86)\\App 1.0\\res.dll", true},
        {L"C:\\a", true},
        {L"C:\\.config\\x.dll", true},
        {L"C:\\", false},
        {L"C:", false},
        {L"C:x.dll", false},
        {L"x.dll", false},
        {L"\\x.dll", false},
        {L"\\\\server\\share\\x.dll", false},
        {L"\\\\?\\C:\\x.dll", false},
        {L"\\\\.\\C:\\x.dll", false},
        {L"1:\\x.dll", false},
        {L"C:/x.dll", false},
        {L"C:\\a/b.dll", false},
        {L"C:\\a\\\\b.dll", false},
        {L"C:\\a\\", false},
        {L"C:\\a\\.\\b.dll", false},
        {L"C:\\a\\..\\b.dll", false},
        {L"C:\\..", false},
        {L"C:\\a.\\b.dll", false},
        {L"C:\\a \\b.dll", false},
        {L"C:\\a\\b.dll:stream", false},
        {L"C:\\a\\b*.dll", false},
        {L"C:\\a\\b?.dll", false},
        {L"C:\\a\\\"b\".dll", false},
        {L"C:\\a\\<b>.dll", false},
        {L"C:\\a\\b|c.dll", false},
        {std::wstring(L"C:\\a\\b\x01.dll"), false},
        {L"C:\\Windows\\NUL", false},
        {L"C:\\Windows\\nul.dll", false},
        {L"C:\\Windows\\Con .txt", false},
        {L"C:\\Windows\\COM1.dll", false},
        {L"C:\\Windows\\lpt9", false},
        {L"C:\\Windows\\COM\u00B9", false},
        {L"C:\\Windows\\CONOUT$", false},
        {L"C:\\Windows\\COM10.dll", true},
        {L"C:\\Windows\\console.dll", true},
        {L"C:\\Windows\\nullable.dll", true},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Plain, IsPlainDrivePath(c.Path)) << c.Path.c_str();
}

// A folder's desktop.ini counts when the folder is marked read-only or system, as the shell reads it.
TEST(HonoursDesktopIni, Table) {
    struct TCase {
        DWORD Attributes;
        bool Honoured;
    } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, true},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_ATTRIBUTE_DIRECTORY, false},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, false},
        {INVALID_FILE_ATTRIBUTES, false}, // a folder that could not be read
    };
    // Hidden or archive alone is not enough. INVALID_FILE_ATTRIBUTES has every bit set, including
    // read-only and system, yet it must give false, so HonoursDesktopIni has to treat it as a case
    // of its own.
    for (const TCase& c : cases) EXPECT_EQ(c.Honoured, HonoursDesktopIni(c.Attributes)) << std::hex << c.Attributes;
}

} // namespace
