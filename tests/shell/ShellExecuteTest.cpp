/*
 * Tests the shell-launch wrappers against real programs. A missing program must make
 * ShellExecuteInThread return the raw error code, and must make ShellOpen and
 * ShellExecuteExGuarded return false. This test program, started as a child, must launch, and
 * ShellOpenAndWait must return only after the child has finished. ShellGetFileInfo must give a
 * display name for an existing folder and 0 for a missing file.
 */
#include "shell/ShellExecute.h"

#include "ui/Application.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace qmo;

namespace {

// The result of GetTempPathW already ends in a backslash, so the name is appended directly.
std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

TEST(ShellExecuteTest, MissingFileGivesFileNotFound) {
    Application.Initialize();
    // Results of 32 or less are failures under the ShellExecute convention, so the wrapper passes
    // the error code through: 2 here, for the missing file.
    EXPECT_EQ(2, ShellExecuteInThread(nullptr, nullptr, L"C:\\no\\such\\program.exe", nullptr, nullptr, SW_SHOWNORMAL));
    EXPECT_FALSE(ShellOpen(L"C:\\no\\such\\program.exe", L"", nullptr, L""));
    SHELLEXECUTEINFOW info{sizeof(info)};
    info.lpFile = L"C:\\no\\such\\program.exe";
    info.nShow = SW_SHOWNORMAL;
    // SEE_MASK_FLAG_NO_UI stops the shell from raising an error dialog, which would block an
    // unattended run.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    EXPECT_FALSE(ShellExecuteExGuarded(info));
}

TEST(ShellExecuteTest, ProgramsStartOnTheWorkerAndOpenAndWaitWaits) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring marker = TempFile(L"qmo-shell-marker.xml");
    ::DeleteFileW(marker.c_str());
    // This test program, listing its tests, writes the marker as it ends; finding it right after
    // the call shows the wait.
    const std::wstring args = L"--gtest_list_tests --gtest_output=xml:" + marker;
    // The child only lists the tests and writes XML; it runs none of them, so it cannot start
    // itself again.
    EXPECT_TRUE(ShellOpenAndWait(self, args, nullptr, L""));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(marker.c_str()));
    ::DeleteFileW(marker.c_str());

    // This call does not wait; a result above 32 is enough to show the worker started the program.
    EXPECT_GT(ShellExecuteInThread(nullptr, L"open", self, L"--gtest_list_tests", nullptr, SW_HIDE), 32);
}

TEST(ShellExecuteTest, FileInfoOfAFolderAndOfNothing) {
    SHFILEINFOW info{};
    EXPECT_NE(0u, ShellGetFileInfo(L"C:\\windows", 0, &info, sizeof(info), SHGFI_DISPLAYNAME));
    EXPECT_STRNE(L"", info.szDisplayName);
    // The path is looked up as a real item, so a file that does not exist gives 0.
    EXPECT_EQ(0u, ShellGetFileInfo(L"C:\\no\\such\\file.txt", 0, &info, sizeof(info), SHGFI_DISPLAYNAME));
}

} // namespace
