#include "shell/ShellUtils.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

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

TEST(ExpandEnvironment, ExpandsKnownAndKeepsUnknownReferences) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"QMO_EXPAND_TEST", L"abc"));
    EXPECT_EQ(L"abc\\y", ExpandEnvironment(L"%QMO_EXPAND_TEST%\\y"));
    EXPECT_EQ(L"%QMO_NOT_SET_ANYWHERE%", ExpandEnvironment(L"%QMO_NOT_SET_ANYWHERE%"));
    EXPECT_EQ(L"", ExpandEnvironment(L""));
    ::SetEnvironmentVariableW(L"QMO_EXPAND_TEST", nullptr);
}

class IndirectString : public ::testing::Test {
protected:
    // This test program carries a small string table; its folder is reached through a variable.
    void SetUp() override {
        wchar_t path[MAX_PATH];
        DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        ASSERT_GT(n, 0u);
        std::wstring full(path, n);
        size_t slash = full.rfind(L'\\');
        ASSERT_NE(std::wstring::npos, slash);
        FName = full.substr(slash + 1);
        ASSERT_TRUE(::SetEnvironmentVariableW(L"QMO_TEST_MODULE_DIR", full.substr(0, slash).c_str()));
    }
    void TearDown() override { ::SetEnvironmentVariableW(L"QMO_TEST_MODULE_DIR", nullptr); }
    std::wstring Ref(const std::wstring& module, const std::wstring& tail) {
        return L"@%QMO_TEST_MODULE_DIR%\\" + module + tail;
    }
    std::wstring FName;
};

TEST_F(IndirectString, ReadsTheStringResourceOfTheNamedModule) {
    EXPECT_EQ(L"Quilmo indirect string", LoadIndirectString(Ref(FName, L",-101")));
    EXPECT_EQ(L"Start Menu test name", LoadIndirectString(Ref(FName, L",-21787")));
}

TEST_F(IndirectString, FailuresGiveEmptyText) {
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L""))); // no ",-"
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L",101")));
    EXPECT_EQ(L"", LoadIndirectString(Ref(L"no-such-module.dll", L",-101")));
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L",-999"))); // no such string
    EXPECT_EQ(L"", LoadIndirectString(Ref(FName, L",-1x"))); // not a number: 0
    EXPECT_EQ(L"", LoadIndirectString(L",-101"));
    EXPECT_EQ(L"", LoadIndirectString(L""));
}

} // namespace
