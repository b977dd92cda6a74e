#include "sysutil/Trace.h"

#include "sysutil/FileOperations.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qmo;

using namespace sysutil_test;

namespace {

TEST(TraceTest, OneLineWithTimeThreadWhereAndWhat) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 3;
    time.wHour = 4;
    time.wMinute = 5;
    time.wSecond = 6;
    time.wMilliseconds = 7;
    EXPECT_EQ(L"2026-12-03 04:05:06.007 [42] TMRUList.Load: bad  line  two",
              FormatTraceLine(time, 42, L"TMRUList.Load", L"bad\r line\r\ntwo"));
    EXPECT_EQ(0u, ErrorText(ERROR_ACCESS_DENIED).rfind(L"5 ", 0));
    EXPECT_NE(std::wstring::npos, ErrorText(ERROR_ACCESS_DENIED).find(L"ccess"));
    EXPECT_EQ(0u, ErrorText(static_cast<std::uint32_t>(E_OUTOFMEMORY)).rfind(L"0x8007000E", 0));
}

// The site a line names comes from the function the call is in, as GCC spells it.
TEST(TraceTest, SiteNamedAfterTheCallingFunction) {
    const struct {
        const char* signature;
        const wchar_t* site;
    } cases[] = {
        {"void qmo::TMRUList::Load()", L"TMRUList.Load"},
        {"qmo::TMRUList::~TMRUList()", L"TMRUList.~TMRUList"},
        {"bool qmo::{anonymous}::SendReport(const std::wstring&, int)", L"SendReport"},
        {"int qmo::RunResident(const std::vector<std::__cxx11::basic_string<wchar_t> >&)::<lambda()>", L"RunResident"},
        {"std::vector<int> qmo::TTreeRowModel::Sorted(std::pair<int, int>) const", L"TTreeRowModel.Sorted"},
        {"HRESULT qmo::TAccessibleObject::Guard(F&&, std::source_location) [with F = qmo::X]",
         L"TAccessibleObject.Guard"},
        {"", L"?"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.site, TraceSiteName(c.signature)) << c.signature;
}

TEST(TraceTest, FileOnlyWhenSetAndCappedByRotation) {
    TScratchFolder scratch;
    const std::wstring file = scratch / L"logs\\trace.log", old = scratch / L"logs\\trace.old.log";

    Trace(L"not written");
    SetTraceFile(file);
    try {
        throw std::runtime_error("disk on fire");
    } catch (...) {
        TraceCaughtAt(L"TDownload.Execute");
    }
    TraceError(ERROR_SHARING_VIOLATION);
    StopTraceFile();
    Trace(L"not written");
    const std::string text = ReadFileBytes(file);
    EXPECT_EQ(std::string::npos, text.find("not written"));
    EXPECT_NE(std::string::npos, text.find("TDownload.Execute: exception: disk on fire\r\n"));
    // Named after this test's body, the function the call is in.
    EXPECT_NE(std::string::npos, text.find("TestBody: 32 "));

    // Far more than the cap: the file is renamed once it would pass 1 MiB, never grows beyond it.
    SetTraceFile(file);
    const std::wstring filler(20000, L'x');
    for (int i = 0; i < 100; ++i) TraceAt(L"filler", filler);
    StopTraceFile();
    EXPECT_TRUE(IsExistingFile(old));
    EXPECT_LE(FileSizeOf(file), static_cast<int64_t>(kTraceFileLimit));
    EXPECT_LE(FileSizeOf(old), static_cast<int64_t>(kTraceFileLimit));
}

// An elevated mode's trace goes only into its administrators-only folder, made when missing, and
// is capped there the same way.
TEST(TraceTest, AdminFolderFileMadeAndCappedByRotation) {
    TScratchFolder scratch;
    const std::wstring folder = scratch / L"Logs";
    SetAdminTraceFolder(folder);
    EXPECT_TRUE(TraceFileActive());
    TraceAt(L"RunUpdateMode", ErrorText(ERROR_SHARING_VIOLATION));
    StopTraceFile();
    EXPECT_NE(std::string::npos, ReadFileBytes(folder + L"\\trace.log").find("RunUpdateMode: 32 "));

    SetAdminTraceFolder(folder);
    const std::wstring filler(20000, L'x');
    for (int i = 0; i < 100; ++i) TraceAt(L"filler", filler);
    StopTraceFile();
    EXPECT_TRUE(IsExistingFile(folder + L"\\trace.old.log"));
    EXPECT_LE(FileSizeOf(folder + L"\\trace.log"), static_cast<int64_t>(kTraceFileLimit));
    EXPECT_LE(FileSizeOf(folder + L"\\trace.old.log"), static_cast<int64_t>(kTraceFileLimit));

    // A folder that is a link gets nothing (the link is made before the run, from the Linux side).
    SetAdminTraceFolder(L"C:\\qmo-links\\rootlink");
    Trace(L"not written");
    StopTraceFile();
    EXPECT_FALSE(IsExistingFile(L"C:\\qmo-links\\outside\\trace.log"));
}

} // namespace
