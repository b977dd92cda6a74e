#include "shell/ShellCallGuard.h"

#include <windows.h>

#include <gtest/gtest.h>

using namespace qmo;

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[1024];
    DWORD n = ::GetEnvironmentVariableW(name, buffer, 1024);
    return n && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

// Plays the 32-bit program: its ProgramFiles variables name the 32-bit folders, and the guard
// swaps in the 64-bit ones for the duration of a shell call.
class ShellCallGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        FProgramFiles = Env(L"ProgramFiles");
        FCommonProgramFiles = Env(L"CommonProgramFiles");
        if (Env(L"ProgramW6432").empty() || Env(L"CommonProgramW6432").empty())
            GTEST_SKIP() << "no 64-bit program files variables";
        ::SetEnvironmentVariableW(L"ProgramFiles", L"C:\\PF32");
        ::SetEnvironmentVariableW(L"CommonProgramFiles", L"C:\\PF32\\Common");
        InitShellCallGuard();
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"ProgramFiles", FProgramFiles.c_str());
        ::SetEnvironmentVariableW(L"CommonProgramFiles", FCommonProgramFiles.c_str());
        InitShellCallGuard();
    }
    std::wstring FProgramFiles, FCommonProgramFiles;
};

TEST_F(ShellCallGuardTest, SwapsInTheSixtyFourBitFoldersAndBack) {
    const TShellCallGuardValues& saved = ShellCallGuardValues();
    EXPECT_EQ(L"C:\\PF32", saved.ProgramFiles);
    EXPECT_EQ(Env(L"ProgramW6432"), saved.ProgramW6432);
    {
        TShellCallGuard guard;
        EXPECT_EQ(saved.ProgramW6432, Env(L"ProgramFiles"));
        EXPECT_EQ(saved.CommonProgramW6432, Env(L"CommonProgramFiles"));
        {
            TShellCallGuard inner; // the disk search and an icon lookup may overlap
            EXPECT_EQ(saved.ProgramW6432, Env(L"ProgramFiles"));
        }
        ::SetLastError(ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    EXPECT_EQ(L"C:\\PF32", Env(L"ProgramFiles"));
    EXPECT_EQ(L"C:\\PF32\\Common", Env(L"CommonProgramFiles"));
}

// With the guard held, %ProgramFiles% in a shell path names the 64-bit folder.
TEST_F(ShellCallGuardTest, ExpansionInsideTheGuard) {
    wchar_t buffer[MAX_PATH];
    TShellCallGuard guard;
    ASSERT_GT(::ExpandEnvironmentStringsW(L"%ProgramFiles%", buffer, MAX_PATH), 0u);
    EXPECT_EQ(Env(L"ProgramW6432"), buffer);
}

} // namespace
