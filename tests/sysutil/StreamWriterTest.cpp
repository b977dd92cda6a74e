/*
 * Tests the memory and file stream writers: narrow and wide text output, growth and seeking of the
 * memory stream, writers with no stream or a closed file, TFileWriter's defaults, creation of
 * parent folders, replacing versus appending, sharing, and retrying while another process holds
 * the file. The retry tests start the child helper in hold mode and keep in step with it through
 * the named Ready and Release events.
 */
#include "sysutil/StreamWriter.h"

#include "sysutil/Event.h"
#include "sysutil/FileOperations.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qmo;

using namespace sysutil_test;

namespace {

// Copies Size() bytes from Data(), so embedded nulls survive the comparison.
std::string Bytes(const TMemoryStreamWriter& writer) {
    return std::string(reinterpret_cast<const char*>(writer.Data()), writer.Size());
}

TEST(StreamWriterTest, MemoryWriterTextWidths) {
    TMemoryStreamWriter ansi;
    // On a narrow writer, a wide string comes out one byte per character: "ab" adds two bytes.
    EXPECT_TRUE(ansi.WriteText(std::wstring_view(L"ab")));
    EXPECT_TRUE(ansi.WriteText(std::string_view("\x01z")));
    EXPECT_TRUE(ansi.WriteBuffer("\0!", 2));
    EXPECT_EQ(std::string("ab\x01z\0!", 6), Bytes(ansi));

    TMemoryStreamWriter wide(true);
    EXPECT_TRUE(wide.WideText());
    EXPECT_TRUE(wide.WriteText(std::wstring_view(L"a\u00e9")));
    // A wide writer stores UTF-16 little-endian: 'a', 0, 0xE9, 0.
    EXPECT_EQ(std::string("a\0\xe9\0", 4), Bytes(wide));
}

TEST(StreamWriterTest, MemoryStreamGrowsAndSeeks) {
    TMemoryStreamWriter writer;
    std::string big(100000, 'x');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(writer.WriteBuffer(big.data(), big.size()));
    EXPECT_EQ(1000000u, writer.Size());

    TMemoryStream& memory = writer.Memory();
    // A seek before the start fails and leaves the position at the end, 1000000.
    EXPECT_FALSE(memory.Seek(-1, TSeekOrigin::Beginning));
    EXPECT_EQ(1000000, memory.Position());
    ASSERT_TRUE(memory.Seek(2, TSeekOrigin::Beginning));
    ASSERT_TRUE(writer.WriteBuffer("AB", 2));
    // Seeking three bytes past the end and writing "Z" leaves three zero bytes in the gap, so the
    // data ends "x\0\0\0Z" at size 1000004.
    ASSERT_TRUE(memory.Seek(3, TSeekOrigin::End));
    ASSERT_TRUE(writer.WriteBuffer("Z", 1));
    const std::string bytes = Bytes(writer);
    EXPECT_EQ("xxABxx", bytes.substr(0, 6));
    EXPECT_EQ(std::string("x\0\0\0Z", 5), bytes.substr(bytes.size() - 5));
}

TEST(StreamWriterTest, WriterWithoutStreamFails) {
    TStreamWriter writer;
    EXPECT_FALSE(writer.WriteBuffer("a", 1));
    EXPECT_FALSE(writer.WriteText(std::wstring_view(L"a")));

    TFileWriter file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.Handle());
    EXPECT_FALSE(file.WriteBuffer("a", 1));
    EXPECT_FALSE(file.Flush());
}

TEST(StreamWriterTest, FileWriterDefaults) {
    TFileWriter writer;
    EXPECT_FALSE(writer.UseSecurityAttributes);
    EXPECT_FALSE(writer.ShareWrite);
    EXPECT_FALSE(writer.ShareRead);
    EXPECT_FALSE(writer.Append);
    // RetryTime is in milliseconds; the retry test expects at least 700, leaving room for tick
    // resolution.
    EXPECT_EQ(800u, writer.RetryTime);
}

TEST(StreamWriterTest, FileWriterCreatesParentsReplacesAndAppends) {
    TScratchFolder scratch;
    // Three folders below the scratch folder do not yet exist and must be created by Open.
    const std::wstring file = scratch / L"x\\y\\z\\download.bin";
    {
        TFileWriter writer;
        ASSERT_TRUE(writer.Open(file));
        EXPECT_TRUE(writer.IsOpen());
        EXPECT_TRUE(writer.WriteText(std::wstring_view(L"first")));
        EXPECT_TRUE(writer.Flush());
    } // the destructor closes
    EXPECT_TRUE(IsExistingFolder(scratch / L"x\\y\\z"));
    EXPECT_EQ("first", ReadFileBytes(file));

    TFileWriter writer;
    // Without Append, opening again replaces the content: "first" is gone.
    ASSERT_TRUE(writer.Open(file));
    EXPECT_TRUE(writer.WriteText(std::string_view("2nd")));
    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.WriteBuffer("a", 1));
    EXPECT_EQ("2nd", ReadFileBytes(file));

    // Appending wide "+" adds '+' and 0. After the second Open, narrow "!" adds one byte, giving
    // "2nd+\0!".
    writer.Append = true;
    writer.SetWideText(true);
    ASSERT_TRUE(writer.Open(file));
    EXPECT_TRUE(writer.WriteText(std::wstring_view(L"+")));
    // Opening again closes the first file.
    ASSERT_TRUE(writer.Open(file));
    EXPECT_TRUE(writer.WriteText(std::string_view("!")));
    writer.Close();
    EXPECT_EQ(std::string("2nd+\0!", 6), ReadFileBytes(file));
}

TEST(StreamWriterTest, FileWriterSharing) {
    TScratchFolder scratch;
    const std::wstring file = scratch / L"shared.bin";
    TFileWriter writer;
    writer.ShareRead = true;
    ASSERT_TRUE(writer.Open(file));
    ASSERT_TRUE(writer.WriteBuffer("abc", 3));
    // The file is read while the writer still has it open; ShareRead lets this read open it.
    EXPECT_EQ("abc", ReadFileBytes(file).substr(0, 3)); // a reader may look while it downloads
}

class FileWriterRetryTest : public ::testing::Test {
protected:
    // The child holds the file open for writing without sharing until `release` or `holdMs`.
    qmo::TKernelHandle StartHolder(DWORD holdMs) {
        qmo::TKernelHandle child = StartChild({L"hold", File, Ready.Name(), Release.Name(), std::to_wstring(holdMs)});
        // A child that does not signal ready within 20 s is dropped, so the tests assert a valid
        // handle.
        if (child && !Ready.Wait(20000)) child.Reset();
        return child;
    }
    TScratchFolder Scratch;
    std::wstring File = Scratch / L"locked.bin";
    TEvent Ready{UniqueName(L"ready")};
    TEvent Release{UniqueName(L"release")};
};

TEST_F(FileWriterRetryTest, GivesUpAfterRetryTimeWhileHeld) {
    // A 60 s hold outlasts the 800 ms retry time, so Open gives up; Release then ends the child
    // early.
    qmo::TKernelHandle holder = StartHolder(60000);
    ASSERT_TRUE(holder.IsValid());

    TFileWriter writer;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_FALSE(writer.Open(File));
    const ULONGLONG elapsed = ::GetTickCount64() - start;
    EXPECT_GE(elapsed, 700u);
    EXPECT_FALSE(writer.IsOpen());

    Release.Signal();
    EXPECT_EQ(0u, WaitForExit(holder));
}

TEST_F(FileWriterRetryTest, SucceedsWhenTheHolderLetsGoDuringRetries) {
    // A 300 ms hold ends inside the retry time, so a later attempt succeeds.
    qmo::TKernelHandle holder = StartHolder(300);
    ASSERT_TRUE(holder.IsValid());

    TFileWriter writer;
    ASSERT_TRUE(writer.Open(File));
    EXPECT_TRUE(writer.WriteText(std::string_view("mine")));
    writer.Close();
    EXPECT_EQ(0u, WaitForExit(holder));
    EXPECT_EQ("mine", ReadFileBytes(File));
}

TEST_F(FileWriterRetryTest, FailsOnAFolderOrAMissingDrive) {
    TFileWriter writer;
    ASSERT_TRUE(CreateFolderPath(Scratch / L"folder"));
    EXPECT_FALSE(writer.Open(Scratch / L"folder"));
    EXPECT_FALSE(writer.IsOpen());
    // Drive Q: is taken to be absent; the failed Open must not leave any of the parent folders
    // behind.
    EXPECT_FALSE(writer.Open(L"Q:\\no\\such\\drive.bin"));
    EXPECT_FALSE(IsExistingFolder(L"Q:\\no"));
}

} // namespace
