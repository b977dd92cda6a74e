/*
 * Tests TMRUList, which keeps recently launched paths as lines of the form path>count in one file.
 * Loading drops lines whose path is empty or whose file no longer exists. Add raises a count and
 * moves the line above any other with the same count, and a modified list is saved when it is
 * destroyed or by Save. Saving keeps the file's encoding and byte order mark, merges with what
 * another list wrote meanwhile, and on failure keeps the counts in the process for the next list
 * of the same file. The free functions for parsing, merging, UTF-8 and line splitting are tested
 * on their own, and so is SeedRecentPrograms with redirected Programs folders.
 */
#include "settings/MRUList.h"

#include "settings/Settings.h"
#include "sysutil/Trace.h"

#include "ScopedOverride.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <memory>
#include <iterator>

using namespace qmo;

namespace {

class MRUListTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        // A folder per process, so test programs running side by side never share files.
        FDir = std::wstring(temp) + L"qmo-mru-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ::CreateDirectoryW(FDir.c_str(), nullptr);
        FFile = FDir + L"mru.dat";
        // These are the targets the lines point at, since loading keeps only lines whose file
        // exists; the accented name serves the encoding tests.
        for (const wchar_t* name : {L"a.lnk", L"b.lnk", L"c.lnk", L"d.lnk", L"\u00e9t\u00e9.lnk"}) Touch(FDir + name);
    }
    void TearDown() override {
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW((FDir + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            // Only files are deleted, so a test that makes subfolders must remove them itself, as
            // SeedTest does before calling this.
            do ::DeleteFileW((FDir + fd.cFileName).c_str());
            while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
        ::RemoveDirectoryW(FDir.c_str());
    }
    static void Touch(const std::wstring& path) {
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ::CloseHandle(h);
    }
    void WriteBytes(const std::string& bytes) const {
        HANDLE h = ::CreateFileW(FFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        ::CloseHandle(h);
    }
    std::string ReadBytes() const {
        std::string bytes;
        HANDLE h = ::CreateFileW(FFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A marker distinct from an empty file, so a test can tell that no file was written at
        // all.
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        char buffer[4096];
        DWORD read;
        while (::ReadFile(h, buffer, sizeof(buffer), &read, nullptr) && read) bytes.append(buffer, read);
        ::CloseHandle(h);
        return bytes;
    }
    // The ANSI bytes of one line without the last two bytes, the line break EncodeMRULines ends
    // each line with, so that tests join lines with CR LF themselves.
    std::string Ansi(const std::wstring& text) const {
        return EncodeMRULines({text}, TMRUEncoding::Ansi)
            .substr(0, EncodeMRULines({text}, TMRUEncoding::Ansi).size() - 2);
    }
    // For example, Line(L"a.lnk", 3) gives FDir + "a.lnk>3", a line whose target exists.
    std::wstring Line(const wchar_t* name, int count) const { return FDir + name + L">" + std::to_wstring(count); }

    std::wstring FDir, FFile;
};

TEST_F(MRUListTest, LoadPrunesMissingAndUnparsable) {
    std::string content;
    for (const std::wstring& line :
         {Line(L"a.lnk", 3), FDir + L"gone.lnk>9", FDir + L"b.lnk>x", FDir + L"c.lnk", FDir + L">2", std::wstring(L"")})
        content += Ansi(line) + "\r\n";
    content += Ansi(FDir + L"d.lnk>1"); // last line without a line break
    WriteBytes(content);
    TMRUList list(FFile);
    ASSERT_EQ(3, list.Count());
    EXPECT_EQ(FDir + L"a.lnk", list.PathAt(0));
    EXPECT_EQ(FDir + L"b.lnk", list.PathAt(1));
    EXPECT_EQ(0, list.CountAt(1));
    EXPECT_EQ(FDir + L"d.lnk", list.PathAt(2));
    // Pruning alone does not mark the list modified, so nothing is written back.
    EXPECT_FALSE(list.Modified);
}

TEST_F(MRUListTest, AddOrdersByCountAndKeepsOrderAmongEquals) {
    WriteBytes(Ansi(Line(L"a.lnk", 5)) + "\r\n" + Ansi(Line(L"b.lnk", 4)) + "\r\n" + Ansi(Line(L"c.lnk", 1)) + "\r\n");
    {
        TMRUList list(FFile);
        list.Add(FDir + L"d.lnk"); // new: count 1, above the earlier count-1 line
        list.Add(FDir + L"B.LNK"); // 4 -> 5, above the other 5, in the new letter case
        ASSERT_EQ(4, list.Count());
        EXPECT_EQ(FDir + L"B.LNK", list.PathAt(0));
        EXPECT_EQ(5, list.CountAt(0));
        EXPECT_EQ(FDir + L"a.lnk", list.PathAt(1));
        EXPECT_EQ(FDir + L"d.lnk", list.PathAt(2));
        EXPECT_EQ(FDir + L"c.lnk", list.PathAt(3));
    }
    // Written back at destruction, in display order, ANSI without a mark.
    EXPECT_EQ(Ansi(FDir + L"B.LNK>5") + "\r\n" + Ansi(Line(L"a.lnk", 5)) + "\r\n" + Ansi(Line(L"d.lnk", 1)) + "\r\n" +
                  Ansi(Line(L"c.lnk", 1)) + "\r\n",
              ReadBytes());
}

TEST_F(MRUListTest, CountAtTheTopOfTheRangeStaysThere) {
    WriteBytes(Ansi(FDir + L"a.lnk>2147483647") + "\r\n" + Ansi(Line(L"b.lnk", 5)) + "\r\n");
    {
        TMRUList list(FFile);
        list.Add(FDir + L"a.lnk");
        ASSERT_EQ(2, list.Count());
        EXPECT_EQ(FDir + L"a.lnk", list.PathAt(0));
        // The count stays at 2147483647, the largest int, rather than wrapping, and the file comes
        // back byte for byte.
        EXPECT_EQ(2147483647, list.CountAt(0));
    }
    EXPECT_EQ(Ansi(FDir + L"a.lnk>2147483647") + "\r\n" + Ansi(Line(L"b.lnk", 5)) + "\r\n", ReadBytes());
}

TEST_F(MRUListTest, UnmodifiedListIsNotWritten) {
    WriteBytes(Ansi(FDir + L"gone.lnk>3") + "\r\n");
    {
        TMRUList list(FFile);
        EXPECT_EQ(0, list.Count());
    }
    // gone.lnk was dropped on load, yet the file still has it, since only a modified list is
    // saved.
    EXPECT_EQ(Ansi(FDir + L"gone.lnk>3") + "\r\n", ReadBytes());
}

TEST_F(MRUListTest, ByteOrderMarksAreKept) {
    const std::wstring path = FDir + L"\u00e9t\u00e9.lnk";
    // For each encoding the file is written with its mark, loaded, raised from 2 to 3, and must
    // come back in the same encoding.
    for (TMRUEncoding encoding : {TMRUEncoding::Utf8, TMRUEncoding::Utf16LE, TMRUEncoding::Utf16BE}) {
        WriteBytes(EncodeMRULines({path + L">2"}, encoding));
        {
            TMRUList list(FFile);
            ASSERT_EQ(1, list.Count()) << static_cast<int>(encoding);
            EXPECT_EQ(path, list.PathAt(0));
            list.Add(path);
        }
        EXPECT_EQ(EncodeMRULines({path + L">3"}, encoding), ReadBytes()) << static_cast<int>(encoding);
    }
}

TEST_F(MRUListTest, MissingOrDamagedFileGivesAQuietList) {
    {
        TMRUList list(FFile);
        EXPECT_EQ(0, list.Count());
    }
    // An empty list that never changed does not create the file.
    EXPECT_EQ("<missing>", ReadBytes());
    WriteBytes(std::string("\xFF\xFE\x41", 3)); // a mark and half a character
    {
        TMRUList list(FFile);
        EXPECT_EQ(0, list.Count());
    }
    WriteBytes(std::string("\xEF\xBB\xBF\xC3\x28\xFF>1\r\n", 9));
    {
        TMRUList list(FFile);
        // The damaged bytes give no path of an existing file, so nothing is listed and the
        // constructor returns normally.
        EXPECT_EQ(0, list.Count());
    }
}

// Tolerated, but not silently: an unreadable file leaves one line in the trace file.
TEST_F(MRUListTest, UnreadableFileLeavesOneTraceLine) {
    WriteBytes("C:\\x.lnk>1\r\n");
    const std::wstring trace = FDir + L"trace.log";
    SetTraceFile(trace);
    {
        // Held without read sharing, the way a scanner or a second writer may hold it.
        HANDLE held = ::CreateFileW(FFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // Opened with no sharing at all, so the list's own open of the file fails.
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        TMRUList list(FFile);
        EXPECT_EQ(0, list.Count());
        ::CloseHandle(held);
    }
    StopTraceFile();
    HANDLE h = ::CreateFileW(trace.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char buffer[4096] = {};
    DWORD read = 0;
    ::ReadFile(h, buffer, sizeof(buffer) - 1, &read, nullptr);
    ::CloseHandle(h);
    ::DeleteFileW(trace.c_str());
    const std::string text(buffer, read);
    // The trace line names TMRUList.Load followed by the number 32.
    EXPECT_NE(std::string::npos, text.find("TMRUList.Load: 32 ")) << text;
    // Exactly one line: the first line break is the file's last character.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text; // one line
}

TEST_F(MRUListTest, MissingFolderIsMadeAndAnUnwritablePlaceFailsQuietly) {
    const std::wstring missing = FDir + L"new-folder\\mru.dat";
    {
        TMRUList list(missing);
        list.Add(FDir + L"a.lnk");
        // Save creates the missing new-folder before writing into it.
        EXPECT_TRUE(list.Save());
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(missing.c_str()));
    ::DeleteFileW(missing.c_str());
    ::RemoveDirectoryW((FDir + L"new-folder").c_str());

    TMRUList nowhere(L"Q:\\no-such-drive\\mru.dat");
    nowhere.Add(FDir + L"a.lnk");
    // A path on a drive that does not exist makes Save return false without an exception escaping.
    EXPECT_FALSE(nowhere.Save());
}

// A save that fails (the folder not writable, the disk full) leaves the old file whole and no
// temporary file; the counts wait in the process and the next list of the file writes them.
TEST_F(MRUListTest, FailedSaveKeepsTheOldFileAndTheCountsForTheNextSave) {
    const std::string old = Ansi(Line(L"a.lnk", 2)) + "\r\n";
    // The temporary file the save writes; the first fault puts a folder in its place.
    const std::wstring temp = FFile + L".tmp";
    struct Fault {
        const char* name;
        std::function<void()> make, clear;
    };
    // MRUWriteFile is the writer the save calls, restored when the test ends; the disk-full fault
    // replaces it, and its clear puts ::WriteFile back.
    qmo::TScopedOverride<decltype(MRUWriteFile)> writer(MRUWriteFile);
    const Fault faults[] = {
        // A folder in the temporary file's place refuses the file the way a read-only folder does.
        {"folder not writable", [&] { ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr)); },
         [&] { ::RemoveDirectoryW(temp.c_str()); }},
        {"disk full",
         [&] {
             // Every write reports zero bytes written and ERROR_DISK_FULL.
             MRUWriteFile = [](HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) -> BOOL {
                 *written = 0;
                 ::SetLastError(ERROR_DISK_FULL);
                 return FALSE;
             };
         },
         [&] { MRUWriteFile = &::WriteFile; }},
    };
    for (const Fault& fault : faults) {
        WriteBytes(old);
        fault.make();
        {
            TMRUList list(FFile);
            // Three launches of b put b at 3 above a at 2; the failed save at destruction must
            // leave the old file as it was.
            list.Add(FDir + L"b.lnk");
            list.Add(FDir + L"b.lnk");
            list.Add(FDir + L"b.lnk");
        }
        EXPECT_EQ(old, ReadBytes()) << fault.name;
        {
            // Still failing: the next opening shows the counts, and loses them no more than the first.
            TMRUList list(FFile);
            // The file still has only a, yet the list holds a and b: b's three launches come from
            // the process.
            ASSERT_EQ(2, list.Count()) << fault.name;
            EXPECT_EQ(FDir + L"b.lnk", list.PathAt(0));
            EXPECT_EQ(3, list.CountAt(0));
            // This raises a from 2 to 3, above b's 3, and the save at the end of the scope fails
            // too.
            list.Add(FDir + L"a.lnk");
        }
        EXPECT_EQ(old, ReadBytes()) << fault.name;
        fault.clear();
        {
            TMRUList list(FFile);
            EXPECT_TRUE(list.Modified) << fault.name; // written at this close without a launch
        }
        // The order is a 3 before b 3, a having been raised last, and no temporary file remains.
        EXPECT_EQ(Ansi(Line(L"a.lnk", 3)) + "\r\n" + Ansi(Line(L"b.lnk", 3)) + "\r\n", ReadBytes()) << fault.name;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(temp.c_str())) << fault.name;
        {
            TMRUList list(FFile);
            EXPECT_FALSE(list.Modified) << fault.name; // nothing left waiting
        }
    }
}

// Two instances keep the same file: the second to close adds its launches to what the first wrote
// meanwhile, rather than writing its older view over it.
TEST_F(MRUListTest, FileChangedByAnotherInstanceIsMerged) {
    WriteBytes(Ansi(Line(L"a.lnk", 3)) + "\r\n" + Ansi(Line(L"b.lnk", 2)) + "\r\n" + Ansi(Line(L"d.lnk", 1)) + "\r\n");
    // Loaded before the other list changes the file, so this list's view is a 3, b 2, d 1.
    auto mine = std::make_unique<TMRUList>(FFile);
    {
        TMRUList other(FFile);
        other.Add(FDir + L"a.lnk"); // a: 4
        other.Add(FDir + L"c.lnk"); // c: new
        // After Add c the items are a 4, b 2, c 1, d 1, with c above the older count of 1, so
        // erasing the last item drops d.
        other.Items.erase(other.Items.end() - 1); // d dropped there (its target went away meanwhile)
    }
    mine->Add(FDir + L"B.lnk");
    mine->Add(FDir + L"b.lnk"); // b: 2 + 2 launches
    mine->Add(FDir + L"c.lnk"); // c: 1 there + 1 launch here
    mine.reset();
    // The merge gives b 2 there plus 2 launches here = 4, a 4 as the other list wrote it, and c 1
    // + 1 = 2. d stays out because it had no launch here, and b keeps the case of its last Add.
    EXPECT_EQ(Ansi(Line(L"b.lnk", 4)) + "\r\n" + Ansi(Line(L"a.lnk", 4)) + "\r\n" + Ansi(Line(L"c.lnk", 2)) + "\r\n",
              ReadBytes());

    // Unchanged meanwhile: the list is written as it is, and a second save merges nothing twice.
    TMRUList list(FFile);
    // d's file exists, so d is added at count 1; the second Save writes the same lines again
    // instead of adding the launch twice.
    list.Add(FDir + L"d.lnk");
    ASSERT_TRUE(list.Save());
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(Ansi(Line(L"b.lnk", 4)) + "\r\n" + Ansi(Line(L"a.lnk", 4)) + "\r\n" + Ansi(Line(L"c.lnk", 2)) + "\r\n" +
                  Ansi(Line(L"d.lnk", 1)) + "\r\n",
              ReadBytes());
}

// Every opening reloads the list. The file itself is read again only when it changed; the lines'
// own files are looked at every time all the same, and counts another list could not write are
// taken up.
TEST_F(MRUListTest, ReloadReadsTheFileOnlyWhenItChanged) {
    WriteBytes(Ansi(Line(L"a.lnk", 2)) + "\r\n" + Ansi(Line(L"b.lnk", 1)) + "\r\n");
    TMRUList list(FFile);
    ASSERT_EQ(2, list.Count());
    {
        // Held by a program that shares it with nobody: a read would fail and empty the list.
        qmo::TKernelHandle held(::CreateFileW(FFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        // With the file held the reload cannot read it, yet a stays listed, because the lines come
        // from the last read; only b drops out, its target being deleted.
        ASSERT_TRUE(::DeleteFileW((FDir + L"b.lnk").c_str()));
        list.Reload();
        ASSERT_EQ(1, list.Count());
        EXPECT_EQ(FDir + L"a.lnk", list.PathAt(0));
        Touch(FDir + L"b.lnk");
        list.Reload();
        // b's file is back, so its kept line is listed again.
        EXPECT_EQ(2, list.Count());
    }

    // Written again with the same size.
    WriteBytes(Ansi(Line(L"b.lnk", 2)) + "\r\n" + Ansi(Line(L"a.lnk", 1)) + "\r\n");
    // The new content has the same byte count, b 2 and a 1 in place of a 2 and b 1, yet the change
    // is seen and the file is read again.
    list.Reload();
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(FDir + L"b.lnk", list.PathAt(0));
    // Gone.
    ASSERT_TRUE(::DeleteFileW(FFile.c_str()));
    list.Reload();
    EXPECT_EQ(0, list.Count());

    WriteBytes(Ansi(Line(L"a.lnk", 2)) + "\r\n");
    list.Reload();
    ASSERT_EQ(1, list.Count());
    {
        const std::wstring temp = FFile + L".tmp";
        ASSERT_TRUE(::CreateDirectoryW(temp.c_str(), nullptr)); // refuses the other list's save
        {
            TMRUList other(FFile);
            // The other list's save fails, so its launch of c waits in the process.
            other.Add(FDir + L"c.lnk");
        }
        ::RemoveDirectoryW(temp.c_str());
    }
    // The reload takes up that waiting count: the list becomes modified, and c at count 1 follows
    // a at 2.
    list.Reload();
    EXPECT_TRUE(list.Modified);
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(FDir + L"c.lnk", list.PathAt(1));
}

TEST(MRUMergeTest, LaunchesAreAddedToTheOtherWritersCounts) {
    struct Case {
        std::vector<std::wstring> theirs, base, ours, merged;
    };
    const Case cases[] = {
        {{L"a>5"}, {L"a>1"}, {L"a>3"}, {L"a>7"}},
        {{L"a>5"}, {L"a>1", L"b>1"}, {L"a>1", L"b>1"}, {L"a>5"}}, // b dropped there, not counted here
        {{}, {}, {L"x>2"}, {L"x>2"}}, // the other emptied the file: our launches stay
        {{L"a>1"}, {}, {L"A>1"}, {L"A>2"}}, // one item in two letter cases
        {{L"a>2147483647"}, {L"a>1"}, {L"a>3"}, {L"a>2147483647"}},
        {{L"a>3", L"junk"}, {L"a>3"}, {L"a>3", L"b>1"}, {L"a>3", L"b>1", L"junk"}},
    };
    // Each result is theirs plus our launches since the base. For example, a is 5 + (3 - 1) = 7,
    // and b, dropped there with no launch here, stays out. The count stops at 2147483647, and a
    // line that cannot be parsed stays, last.
    for (const Case& c : cases) EXPECT_EQ(c.merged, MergeMRULines(c.theirs, c.base, c.ours));
}

TEST(MRUFormatTest, ParseLineAndCount) {
    struct Case {
        const char16_t* line;
        const char16_t* path;
        int count;
    };
    const Case cases[] = {
        {u"C:\\a.lnk>3", u"C:\\a.lnk", 3},
        {u"C:\\a.lnk>x", u"C:\\a.lnk", 0},
        {u"C:\\a.lnk>", u"C:\\a.lnk", 0},
        {u"C:\\a.lnk", u"", 0},
        {u"a>b>4", u"a", 0},
        {u">7", u"", 7},
        {u"a>-2", u"a", -2},
        {u"a>99999999999", u"a", 0},
        {u"a> 3", u"a", 0},
    };
    // A line is cut at its first '>'. A line with no '>' gives an empty path, and a count that is
    // not a plain int, such as b>4, one too large or one after a space, reads as 0; a minus sign
    // is accepted.
    for (const Case& c : cases) {
        TMRULine parsed = ParseMRULine(c.line);
        EXPECT_EQ(std::u16string(c.path), parsed.Path);
        EXPECT_EQ(c.count, parsed.Count);
    }
}

TEST(MRUFormatTest, Utf8DecodingIsStrictAndBounded) {
    EXPECT_EQ(u"\u00e9", DecodeUtf8("\xC3\xA9"));
    EXPECT_EQ(u"\U0001F600", DecodeUtf8("\xF0\x9F\x98\x80"));
    // An invalid sequence becomes a single U+FFFD, and the byte after it is decoded anew.
    EXPECT_EQ(u"\uFFFD(", DecodeUtf8("\xC3\x28"));
    EXPECT_EQ(u"\uFFFD", DecodeUtf8("\xE2\x82")); // cut short at the end
    EXPECT_EQ(u"\uFFFD", DecodeUtf8("\xC0\xAF")); // overlong
    EXPECT_EQ("\xF0\x9F\x98\x80", EncodeUtf8(u"\U0001F600"));
    // A lone surrogate is written as the encoded replacement character.
    EXPECT_EQ("\xEF\xBF\xBD", EncodeUtf8(std::u16string(1, char16_t(0xD800))));
    // CR LF counts as one break, but LF followed by CR counts as two, which gives the empty line
    // between b and c.
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"", u"c"}), SplitMRULines(u"a\r\nb\n\rc"));
}

} // namespace

namespace {

class SeedTest : public MRUListTest {
protected:
    // Points both Programs folders and the MRU file into the test folder; TearDown puts the saved
    // values back.
    void SetUp() override {
        MRUListTest::SetUp();
        if (!Settings) InitializeProcessSettings();
        FSaved[0] = Settings->UserProgramsFolder;
        FSaved[1] = Settings->CommonProgramsFolder;
        FSaved[2] = Settings->MRUFile;
        Settings->UserProgramsFolder = FDir + L"user\\";
        Settings->CommonProgramsFolder = FDir + L"common\\";
        Settings->MRUFile = FFile;
        for (const wchar_t* dir : {L"user", L"user\\Accessories", L"common", L"common\\Accessories"})
            ::CreateDirectoryW((FDir + dir).c_str(), nullptr);
    }
    void TearDown() override {
        for (const wchar_t* file : {L"user\\Accessories\\Paint.lnk", L"common\\Accessories\\Paint.lnk",
                                    L"common\\Accessories\\Notepad.lnk", L"user\\Internet Explorer.lnk"})
            ::DeleteFileW((FDir + file).c_str());
        // Children are removed before parents, and before the base TearDown, which removes only
        // files and the test folder itself.
        for (const wchar_t* dir : {L"user\\Accessories", L"user", L"common\\Accessories", L"common"})
            ::RemoveDirectoryW((FDir + dir).c_str());
        Settings->UserProgramsFolder = FSaved[0];
        Settings->CommonProgramsFolder = FSaved[1];
        Settings->MRUFile = FSaved[2];
        MRUListTest::TearDown();
    }
    std::wstring FSaved[3];
};

TEST_F(SeedTest, SeedsExistingDefaultsInOrderPreferringTheUsersFolder) {
    Touch(FDir + L"user\\Accessories\\Paint.lnk");
    Touch(FDir + L"common\\Accessories\\Paint.lnk");
    Touch(FDir + L"common\\Accessories\\Notepad.lnk"); // only the all-users folder has it
    Touch(FDir + L"user\\Internet Explorer.lnk");
    // Internet Explorer, Paint and Notepad are written in that order, each at count 1. Paint comes
    // from the user's folder although the common folder has it too, and Notepad comes from the
    // common folder, its only copy.
    SeedRecentPrograms();
    EXPECT_EQ(Ansi(FDir + L"user\\Internet Explorer.lnk>1") + "\r\n" + Ansi(FDir + L"user\\Accessories\\Paint.lnk>1") +
                  "\r\n" + Ansi(FDir + L"common\\Accessories\\Notepad.lnk>1") + "\r\n",
              ReadBytes());
}

TEST_F(SeedTest, MissingDataFolderIsMadeForTheSeed) {
    Touch(FDir + L"user\\Accessories\\Paint.lnk");
    Settings->MRUFile = FDir + L"data\\mru.dat";
    // The MRU file's data folder does not exist yet, so seeding must create it.
    SeedRecentPrograms();
    EXPECT_EQ(Ansi(FDir + L"user\\Accessories\\Paint.lnk>1") + "\r\n", [&] {
        std::string bytes;
        HANDLE h = ::CreateFileW(Settings->MRUFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        char buffer[512];
        DWORD read = 0;
        if (h != INVALID_HANDLE_VALUE && ::ReadFile(h, buffer, sizeof(buffer), &read, nullptr))
            bytes.assign(buffer, read);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        return bytes;
    }());
    ::DeleteFileW(Settings->MRUFile.c_str());
    ::RemoveDirectoryW((FDir + L"data").c_str());
}

} // namespace
