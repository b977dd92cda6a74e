// The cabinet reader over the system's cabinet library under Wine, with cabinets that gcab made
// on the build machine: good ones, a cut one, ones whose names would leave the target folder.
#include "archive/ArchiveError.h"
#include "archive/CabinetReader.h"

#include "ImportPatch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qmo;

namespace {

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    const DWORD len = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, len);
    return s.substr(0, s.rfind(L'\\') + 1);
}

std::wstring Fixture(const std::wstring& name) { return ExeFolder() + L"cabinets\\" + name; }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::wstring& path, const std::string& data) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << data;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// Records every file this program creates for writing while it lives, through its import of
// CreateFileW (the reader is linked into the test program).
class TCreatedFiles {
public:
    TCreatedFiles() {
        Paths().clear();
        Real() = reinterpret_cast<decltype(&::CreateFileW)>(
            PatchImport(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&Record)));
    }
    ~TCreatedFiles() {
        if (Real())
            PatchImport(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(Real()));
    }
    [[nodiscard]] bool Watching() const { return Real() != nullptr; }
    // Whether a file whose path ends in `tail` (any case) was created for writing.
    [[nodiscard]] bool Created(const std::wstring& tail) const {
        for (const std::wstring& path : Paths())
            if (path.size() >= tail.size() && ::lstrcmpiW(path.c_str() + path.size() - tail.size(), tail.c_str()) == 0)
                return true;
        return false;
    }

private:
    static std::vector<std::wstring>& Paths() {
        static std::vector<std::wstring> paths;
        return paths;
    }
    static decltype(&::CreateFileW)& Real() {
        static decltype(&::CreateFileW) real = nullptr;
        return real;
    }
    static HANDLE WINAPI Record(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                                DWORD flags, HANDLE templateFile) {
        if (name && (access & GENERIC_WRITE)) Paths().push_back(name);
        return Real()(name, access, share, security, creation, flags, templateFile);
    }
};

// The message of the EArchiveError `extract` throws; empty when it throws none.
template <class F>
std::wstring FailureOf(F extract) {
    try {
        extract();
    } catch (const EArchiveError& e) {
        return e.Message().empty() ? L"(empty message)" : e.Message();
    }
    return {};
}

const TCabinetReader::TFileFilter kEveryFile = [](const std::wstring&) { return true; };

// Every test extracts below <temp>\qmo-archive-<pid>\target; the level above must stay untouched.
class CabinetReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        const DWORD len = ::GetTempPathW(MAX_PATH, temp);
        FRoot = std::wstring(temp, len) + L"qmo-archive-" + std::to_wstring(::GetCurrentProcessId());
        RemoveTree(FRoot);
        ASSERT_TRUE(::CreateDirectoryW(FRoot.c_str(), nullptr));
        FTarget = FRoot + L"\\target\\";
        ASSERT_TRUE(::CreateDirectoryW(FTarget.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(FRoot); }

    std::vector<std::wstring> FilesIn(const std::wstring& folder) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
        return names;
    }

    std::wstring FRoot;
    std::wstring FTarget;
};

TEST_F(CabinetReaderTest, ListsNamesAndSizesInCabinetOrder) {
    struct Case {
        const wchar_t* file;
        std::vector<std::wstring> names;
        std::vector<std::uint64_t> sizes;
    };
    const Case cases[] = {
        {L"two.cab", {L"a.txt", L"b.txt"}, {7, 200000}},
        {L"UPPER.CAB", {L"c.txt"}, {9}},
        {L"utf.cab", {L"gr\u00fc\u00dfe.txt"}, {8}}, // stored as UTF-8 with the name flag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        TCabinetReader reader;
        ASSERT_TRUE(reader.Open(Fixture(c.file))) << Narrow(reader.LastError());
        EXPECT_EQ(L"", reader.LastError());
        EXPECT_EQ(c.names, reader.List());
        std::vector<std::wstring> names;
        std::vector<std::uint64_t> sizes;
        for (const TCabinetMember& member : reader.Members()) {
            names.push_back(member.Name);
            sizes.push_back(member.Size);
        }
        EXPECT_EQ(c.names, names);
        EXPECT_EQ(c.sizes, sizes);
        EXPECT_TRUE(FilesIn(FTarget).empty()); // listing extracts nothing
    }
}

TEST_F(CabinetReaderTest, ExtractionWritesEveryFileOverOldOnes) {
    WriteFile(FTarget + L"a.txt", "old content, longer than the new one");
    WriteFile(FTarget + L"other.txt", "stays");

    TCabinetReader reader;
    ASSERT_TRUE(reader.Open(Fixture(L"two.cab"))) << Narrow(reader.LastError());
    EXPECT_EQ(L"", FailureOf([&] { reader.Extract(FTarget, kEveryFile); }));
    EXPECT_EQ(ReadFile(Fixture(L"src\\a.txt")), ReadFile(FTarget + L"a.txt"));
    EXPECT_EQ(ReadFile(Fixture(L"src\\b.txt")), ReadFile(FTarget + L"b.txt"));
    EXPECT_EQ(200000u, ReadFile(FTarget + L"b.txt").size());
    EXPECT_EQ("stays", ReadFile(FTarget + L"other.txt"));

    // Also without a trailing backslash, and a second time over its own output.
    TCabinetReader again;
    ASSERT_TRUE(again.Open(Fixture(L"UPPER.CAB"))) << Narrow(again.LastError());
    const std::wstring noSlash = FTarget.substr(0, FTarget.size() - 1);
    EXPECT_EQ(L"", FailureOf([&] { again.Extract(noSlash, kEveryFile); }));
    EXPECT_EQ(L"", FailureOf([&] { again.Extract(noSlash, kEveryFile); }));
    EXPECT_EQ(ReadFile(Fixture(L"src\\c.txt")), ReadFile(FTarget + L"c.txt"));
}

TEST_F(CabinetReaderTest, FilterSkipsFilesAndLeavesThemAlone) {
    WriteFile(FTarget + L"a.txt", "mine");
    TCreatedFiles created;
    ASSERT_TRUE(created.Watching());
    TCabinetReader reader;
    ASSERT_TRUE(reader.Open(Fixture(L"two.cab"))) << Narrow(reader.LastError());
    std::vector<std::wstring> asked;
    EXPECT_EQ(L"", FailureOf([&] {
                  reader.Extract(FTarget, [&](const std::wstring& name) {
                      asked.push_back(name);
                      return name == L"b.txt";
                  });
              }));
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt"}), asked);
    EXPECT_EQ("mine", ReadFile(FTarget + L"a.txt"));
    EXPECT_FALSE(created.Created(L"\\target\\a.txt"));
    EXPECT_EQ(ReadFile(Fixture(L"src\\b.txt")), ReadFile(FTarget + L"b.txt"));
}

// What is no cabinet is refused at Open, with a reason, and nothing can be listed or extracted.
TEST_F(CabinetReaderTest, NoCabinetIsRefusedAtOpen) {
    const std::wstring files[] = {Fixture(L"random.cab"), FRoot + L"\\missing.cab", Fixture(L"src\\a.txt"), L""};
    for (const std::wstring& file : files) {
        SCOPED_TRACE(Narrow(file));
        TCabinetReader reader;
        EXPECT_FALSE(reader.Open(file));
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(L"File is not a cabinet!", reader.LastError());
        EXPECT_EQ(L"Cabinet is not open!", FailureOf([&] { (void)reader.Members(); }));
        EXPECT_EQ(L"Cabinet is not open!", FailureOf([&] { reader.Extract(FTarget, kEveryFile); }));
        EXPECT_TRUE(FilesIn(FTarget).empty());
    }
    // A reader that failed once opens a good cabinet afterwards.
    TCabinetReader reader;
    EXPECT_FALSE(reader.Open(Fixture(L"random.cab")));
    ASSERT_TRUE(reader.Open(Fixture(L"two.cab")));
    EXPECT_EQ(L"", reader.LastError());
    EXPECT_EQ(2u, reader.List().size());
}

// The cabinet is cut inside the data of b.txt, after a.txt: b.txt is begun and then cut off, and
// what was written of it must not be left behind looking like the file.
TEST_F(CabinetReaderTest, CutCabinetFailsWithoutLeavingAHalfFile) {
    TCreatedFiles created;
    ASSERT_TRUE(created.Watching());
    TCabinetReader reader;
    ASSERT_TRUE(reader.Open(Fixture(L"truncated.cab"))) << Narrow(reader.LastError());
    EXPECT_NE(L"", FailureOf([&] { reader.Extract(FTarget, kEveryFile); }));
    // Otherwise the failure came before b.txt and the checks below could not see a leftover.
    ASSERT_TRUE(created.Created(L"\\target\\b.txt")) << "the extraction never began b.txt";
    EXPECT_EQ(ReadFile(Fixture(L"src\\a.txt")), ReadFile(FTarget + L"a.txt"));
    EXPECT_FALSE(Exists(FTarget + L"b.txt"))
        << "a partly written b.txt survived, " << ReadFile(FTarget + L"b.txt").size() << " of 200000 bytes";
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), FilesIn(FTarget));
}

// Names that climb out of the target folder or carry a drive: the extraction stops at that name
// before anything of it is written, inside or outside the folder.
TEST_F(CabinetReaderTest, NamesLeavingTheFolderStopTheExtraction) {
    struct Case {
        const wchar_t* file;
        const wchar_t* evilName;
    };
    const Case cases[] = {
        {L"up.cab", L"..\\evil.txt"},
        {L"updeep.cab", L"sub\\..\\..\\evil.txt"},
        {L"drive.cab", L"C:\\evil.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        RemoveTree(FTarget);
        ASSERT_TRUE(::CreateDirectoryW(FTarget.c_str(), nullptr));
        TCreatedFiles created;
        ASSERT_TRUE(created.Watching());
        TCabinetReader reader;
        ASSERT_TRUE(reader.Open(Fixture(c.file))) << Narrow(reader.LastError());
        EXPECT_EQ((std::vector<std::wstring>{L"good.txt", c.evilName}), reader.List());
        EXPECT_EQ(L"File name \"" + std::wstring(c.evilName) + L"\" leads outside the target folder!",
                  FailureOf([&] { reader.Extract(FTarget, kEveryFile); }));
        EXPECT_FALSE(created.Created(L"evil.txt"));
        EXPECT_FALSE(Exists(FRoot + L"\\evil.txt"));
        EXPECT_FALSE(Exists(FRoot + L"\\target\\sub"));
        // good.txt came first and is complete.
        EXPECT_EQ(ReadFile(Fixture(L"src\\good.txt")), ReadFile(FTarget + L"good.txt"));
        EXPECT_EQ((std::vector<std::wstring>{L"good.txt"}), FilesIn(FTarget));
    }
}

// A file declared larger than the cap stops the extraction before anything of it is written; a
// file of exactly the cap passes.
TEST_F(CabinetReaderTest, SizeCapStopsBeforeALargerFile) {
    {
        TCreatedFiles created;
        ASSERT_TRUE(created.Watching());
        TCabinetReader reader;
        ASSERT_TRUE(reader.Open(Fixture(L"two.cab"))) << Narrow(reader.LastError());
        reader.MaxFileBytes = 199999;
        EXPECT_EQ(L"File \"b.txt\" is larger than allowed!", FailureOf([&] { reader.Extract(FTarget, kEveryFile); }));
        EXPECT_FALSE(created.Created(L"\\target\\b.txt"));
        EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), FilesIn(FTarget));
    }
    TCabinetReader reader;
    ASSERT_TRUE(reader.Open(Fixture(L"two.cab"))) << Narrow(reader.LastError());
    reader.MaxFileBytes = 200000;
    EXPECT_EQ(L"", FailureOf([&] { reader.Extract(FTarget, kEveryFile); }));
    EXPECT_EQ(ReadFile(Fixture(L"src\\b.txt")), ReadFile(FTarget + L"b.txt"));
}

} // namespace
