/*
 * Tests the archive layer against cabinet fixtures in a "cabinets" folder beside the test
 * executable. TArchive is covered for type detection by extension, listing, whole and filtered
 * extraction, and its exact error texts; TCabinetReader is tested on its own for refused names,
 * and TArchiveManager for a type whose support library is missing. Each test gets a fresh folder
 * under the temporary folder, named by process id, with the target one level below, so writes that
 * escape the target land where the checks look. For the cut cabinet, TCreatedFiles redirects the
 * program's CreateFileW import to record every file opened for writing.
 */
#include "archive/Archive.h"
#include "archive/ArchiveManager.h"
#include "archive/CABArchive.h"
#include "archive/CabinetReader.h"

#include "ImportPatch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The substr keeps everything up to and including the last backslash, so the result ends in a
// separator.
std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    const DWORD len = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, len);
    return s.substr(0, s.rfind(L'\\') + 1);
}

std::wstring Fixture(const std::wstring& name) { return ExeFolder() + L"cabinets\\" + name; }

// A missing file gives an empty string instead of an error, so a comparison with an absent file
// simply fails the expectation.
std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file; the temporary stream is flushed and closed at the end of the
// statement.
void WriteFile(const std::wstring& path, const std::string& data) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << data;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Deletes depth first. Attributes are reset first because DeleteFileW refuses read-only files such
// as the one ExtractionReplacesExistingFiles plants. Results are not checked, so a missing folder
// is harmless.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // FindFirstFileW also lists . and ..; recursing into them would climb out of the tree.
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
// CreateFileW (the archive code is linked into the test program).
class TCreatedFiles {
public:
    // Clears paths left by an earlier watcher and puts Record into the import table. The value
    // PatchImport returns becomes Real and is called as the real CreateFileW; it stays null when
    // nothing was patched, which Watching() reports.
    TCreatedFiles() {
        Paths().clear();
        Real() = reinterpret_cast<decltype(&::CreateFileW)>(
            PatchImport(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&Record)));
    }
    ~TCreatedFiles() {
        // The real function is put back only if the patch took, so later tests call CreateFileW
        // directly again.
        if (Real())
            PatchImport(::GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(Real()));
    }
    [[nodiscard]] bool Watching() const { return Real() != nullptr; }
    // Whether a file whose path ends in `tail` (any case) was created for writing.
    [[nodiscard]] bool Created(const std::wstring& tail) const {
        // Case-insensitive suffix match: the tail "\target\b.txt" matches "...\target\B.TXT".
        for (const std::wstring& path : Paths())
            if (path.size() >= tail.size() && ::lstrcmpiW(path.c_str() + path.size() - tail.size(), tail.c_str()) == 0)
                return true;
        return false;
    }

private:
    // Function-local statics, because Record sits in the import table as a plain function pointer
    // and cannot reach an object.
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
        // Only opens that request GENERIC_WRITE are recorded, so reading the fixture cabinet adds
        // nothing. Every call is then forwarded unchanged.
        if (name && (access & GENERIC_WRITE)) Paths().push_back(name);
        return Real()(name, access, share, security, creation, flags, templateFile);
    }
};

// The exact text that TArchive leaves in LastError(), with the failing function's name inside; the
// tests compare it verbatim.
std::wstring ErrorText(const std::wstring& function, const std::wstring& message) {
    return L"Internal error in module \"ArchivesClass\": \r\nFunction \"" + function + L"\" - " + message;
}

// Every test extracts below <temp>\qmo-archive-<pid>\target; the level above must stay untouched.
class ArchiveTest : public ::testing::Test {
protected:
    // Removes any leftover from an earlier run with the same process id before creating the root
    // and the target, so both start empty.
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

    // Lists the names directly in folder, which must end in a backslash because only "*" is
    // appended. A missing folder gives an empty list.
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

TEST_F(ArchiveTest, ListsTheNamesInCabinetOrder) {
    struct Case {
        const wchar_t* file;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {L"two.cab", {L"a.txt", L"b.txt"}},
        {L"UPPER.CAB", {L"c.txt"}},
        {L"utf.cab", {L"gr\u00fc\u00dfe.txt"}}, // stored as UTF-8 with the name flag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + wcslen(c.file)));
        TArchive archive(Fixture(c.file));
        EXPECT_EQ(TCABArchive::TypeId, archive.ArchiveType()); // the extension test ignores case
        // Pre-filled, so the test shows that the list is replaced rather than appended to.
        std::vector<std::wstring> names{L"stale"};
        ASSERT_TRUE(archive.LoadArchiveContents(&names)) << archive.LastError();
        EXPECT_EQ(L"", archive.LastError());
        EXPECT_EQ(c.names, names);
        EXPECT_TRUE(FilesIn(FTarget).empty()); // listing extracts nothing
    }
}

TEST_F(ArchiveTest, ExtractionReplacesExistingFiles) {
    // A read-only leftover of the same name does not block the new file.
    WriteFile(FTarget + L"a.txt", "old content, longer than the new one");
    ::SetFileAttributesW((FTarget + L"a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // A file that is not in the cabinet must survive the extraction.
    WriteFile(FTarget + L"other.txt", "stays");

    TArchive archive(Fixture(L"two.cab"));
    std::vector<std::wstring> names;
    ASSERT_TRUE(archive.LoadArchiveContents(&names));
    ASSERT_TRUE(archive.DecompressToDir(FTarget, L"", true)) << archive.LastError();
    EXPECT_EQ(L"", archive.LastError());
    EXPECT_EQ(ReadFile(Fixture(L"src\\a.txt")), ReadFile(FTarget + L"a.txt"));
    EXPECT_EQ(ReadFile(Fixture(L"src\\b.txt")), ReadFile(FTarget + L"b.txt"));
    EXPECT_EQ(200000u, ReadFile(FTarget + L"b.txt").size());
    EXPECT_EQ("stays", ReadFile(FTarget + L"other.txt"));

    // Also without a trailing backslash, and a second time over its own output.
    TArchive again(Fixture(L"UPPER.CAB"));
    const std::wstring noSlash = FTarget.substr(0, FTarget.size() - 1);
    ASSERT_TRUE(again.DecompressToDir(noSlash, L"", false)) << again.LastError();
    ASSERT_TRUE(again.DecompressToDir(noSlash, L"", false)) << again.LastError();
    EXPECT_EQ(ReadFile(Fixture(L"src\\c.txt")), ReadFile(FTarget + L"c.txt"));
}

TEST_F(ArchiveTest, FilterExtractsOneFileAndLeavesTheOthers) {
    WriteFile(FTarget + L"a.txt", "mine");
    TArchive archive(Fixture(L"two.cab"));
    // The filter differs in case from the stored "b.txt", so matching ignores case. a.txt does not
    // match and keeps the test's own content.
    ASSERT_TRUE(archive.DecompressToDir(FTarget, L"B.TXT", false)) << archive.LastError();
    EXPECT_EQ("mine", ReadFile(FTarget + L"a.txt"));
    EXPECT_EQ(ReadFile(Fixture(L"src\\b.txt")), ReadFile(FTarget + L"b.txt"));
}

TEST_F(ArchiveTest, NoCabinetGivesAnEmptyListAndExtractsNothing) {
    // The .cab extension selects the CAB type, but the content is not a cabinet, so the failure
    // comes from opening it, not from type detection.
    TArchive archive(Fixture(L"random.cab"));
    EXPECT_EQ(TCABArchive::TypeId, archive.ArchiveType());
    std::vector<std::wstring> names{L"stale"};
    EXPECT_FALSE(archive.LoadArchiveContents(&names));
    // The stale entry is cleared even though loading failed.
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ErrorText(L"LoadArchiveContents", L"Cannot initialize archive \"" + Fixture(L"random.cab") + L"\"!"),
              archive.LastError());
    EXPECT_FALSE(archive.DecompressToDir(FTarget, L"", true));
    EXPECT_NE(L"", archive.LastError());
    EXPECT_TRUE(FilesIn(FTarget).empty());
}

// The cabinet is cut inside the data of b.txt, after a.txt: b.txt is begun and then cut off, and
// what was written of it must not be left behind looking like the file.
TEST_F(ArchiveTest, CutCabinetFailsWithoutLeavingAHalfFile) {
    // Must exist before the extraction runs, so its CreateFileW calls go through Record; the
    // import is restored when the test ends.
    TCreatedFiles created;
    ASSERT_TRUE(created.Watching());
    TArchive archive(Fixture(L"truncated.cab"));
    EXPECT_FALSE(archive.DecompressToDir(FTarget, L"", false));
    EXPECT_NE(L"", archive.LastError());
    // Otherwise the failure came before b.txt and the checks below could not see a leftover.
    ASSERT_TRUE(created.Created(L"\\target\\b.txt")) << "the extraction never began b.txt";
    EXPECT_EQ(ReadFile(Fixture(L"src\\a.txt")), ReadFile(FTarget + L"a.txt"));
    EXPECT_FALSE(Exists(FTarget + L"b.txt"))
        << "a partly written b.txt survived, " << ReadFile(FTarget + L"b.txt").size() << " of 200000 bytes";
    // Only a.txt is left, so no temporary or renamed copy of b.txt remains either.
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), FilesIn(FTarget));
}

// Names that climb out of the target folder or carry a drive: the cabinet is refused as a
// whole, nothing is written inside or outside the folder.
TEST_F(ArchiveTest, NamesLeavingTheFolderAreRefused) {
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
        SCOPED_TRACE(testing::Message() << std::string(c.file, c.file + wcslen(c.file)));
        TArchive archive(Fixture(c.file));
        std::vector<std::wstring> names;
        ASSERT_TRUE(archive.LoadArchiveContents(&names)) << archive.LastError();
        EXPECT_EQ((std::vector<std::wstring>{L"good.txt", c.evilName}), names);
        EXPECT_FALSE(archive.DecompressToDir(FTarget, L"", false));
        EXPECT_EQ(ErrorText(L"DecompressToDir",
                            L"File name \"" + std::wstring(c.evilName) + L"\" leads outside the target folder!"),
                  archive.LastError());
        // good.txt, listed before the bad name, is not written either, which shows that every name
        // is checked before any file is created. Nothing appears in the root, nor the "sub" folder
        // the second name passes through.
        EXPECT_TRUE(FilesIn(FTarget).empty());
        EXPECT_FALSE(Exists(FRoot + L"\\evil.txt"));
        EXPECT_FALSE(Exists(FRoot + L"\\target\\sub"));
    }
}

// The reader refuses such a name on its own as well, whoever calls it.
TEST_F(ArchiveTest, ReaderRefusesNamesLeavingTheFolder) {
    // Uses the reader without TArchive, which would refuse the cabinet before extracting, so that
    // the reader's own check is what stops the bad name.
    TCabinetReader reader;
    ASSERT_TRUE(reader.Open(Fixture(L"up.cab"))) << reader.LastError();
    try {
        // The refusal must arrive as an exception of some std::exception type, not as a return
        // value.
        reader.Extract(FTarget, nullptr);
        ADD_FAILURE() << "extraction did not fail";
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(Exists(FRoot + L"\\evil.txt"));
    // good.txt came first and is complete; the refused entry was never opened.
    EXPECT_EQ(ReadFile(Fixture(L"src\\good.txt")), ReadFile(FTarget + L"good.txt"));
}

TEST_F(ArchiveTest, ErrorTexts) {
    {
        TArchive archive(Fixture(L"two.cab"));
        EXPECT_FALSE(archive.DecompressToDir(L"", L"", false));
        EXPECT_EQ(ErrorText(L"DecompressToDir", L"parameter TargetDit (string) is empty!"), archive.LastError());
        EXPECT_FALSE(archive.LoadArchiveContents(nullptr));
        EXPECT_EQ(ErrorText(L"LoadArchiveContents", L"parameter ResFileNames (TStrings) is nil!"), archive.LastError());
        EXPECT_FALSE(archive.SetArchiveType(99));
        EXPECT_EQ(ErrorText(L"SetArchiveType", L"unknown value in parameter AArchiveType!"), archive.LastError());
        // An unknown type gives an empty name and also sets LastError.
        EXPECT_EQ(L"", archive.ArchiveTypeName(99));
        EXPECT_EQ(ErrorText(L"ArchiveTypeName", L"unknown value in parameter AArchiveType!"), archive.LastError());
        EXPECT_FALSE(archive.ArchiveIsAvailable(99));
        EXPECT_EQ(ErrorText(L"ArchiveIsAvailable", L"unknown value in parameter AArchiveType!"), archive.LastError());
        // Type id 1 is CAB. These successful calls leave LastError empty again.
        EXPECT_EQ(L"CAB", archive.ArchiveTypeName(1));
        EXPECT_TRUE(archive.ArchiveIsAvailable(1));
        EXPECT_EQ(L"", archive.LastError());
    }
    {
        // A missing file is caught before any opening, with its own text.
        TArchive archive(FRoot + L"\\missing.cab");
        std::vector<std::wstring> names;
        EXPECT_FALSE(archive.LoadArchiveContents(&names));
        EXPECT_EQ(ErrorText(L"LoadArchiveContents", L"File \"" + FRoot + L"\\missing.cab\" does not exist!"),
                  archive.LastError());
    }
    {
        TArchive archive(Fixture(L"two.zip"));
        // The .zip extension maps to no registered type, so the type stays 0 and both operations
        // report the class as not initialised.
        EXPECT_EQ(0, archive.ArchiveType());
        std::vector<std::wstring> names;
        EXPECT_FALSE(archive.LoadArchiveContents(&names));
        EXPECT_EQ(ErrorText(L"LoadArchiveContents", L"Archives Class is not initialized to specific type!"),
                  archive.LastError());
        EXPECT_FALSE(archive.DecompressToDir(FTarget, L"", false));
        EXPECT_EQ(ErrorText(L"DecompressToDir", L"Archives Class is not initialized to specific type!"),
                  archive.LastError());
        // The type can be set by hand.
        archive.SetFileName(Fixture(L"two.cab"));
        ASSERT_TRUE(archive.SetArchiveType(1));
        ASSERT_TRUE(archive.LoadArchiveContents(&names)) << archive.LastError();
        EXPECT_EQ(2u, names.size());
    }
}

TEST_F(ArchiveTest, TypeWithMissingSupportLibraryIsNotAvailable) {
    TArchiveManager& manager = TArchiveManager::Instance();
    // Exists() keeps id 77 from being registered twice when the test is repeated in one process.
    // The type reuses the CAB factory but names a support library that does not exist, so
    // Available() must be false while Library() still reports the name.
    if (!manager.Exists(77)) manager.Register(77, &TCABArchive::Create, L"QZZ", L"qmo-missing-support.dll");
    EXPECT_FALSE(manager.Available(77));
    EXPECT_EQ(L"qmo-missing-support.dll", manager.Library(77));
    TArchive archive(FRoot + L"\\x.qzz");
    // The .qzz extension does not select the unavailable type: the type stays 0, explicit
    // selection fails and no frame is created.
    EXPECT_EQ(0, archive.ArchiveType());
    EXPECT_FALSE(archive.SetArchiveType(77));
    EXPECT_EQ(ErrorText(L"SetArchiveType", L"required ArchiveType is not available!"), archive.LastError());
    EXPECT_EQ(nullptr, archive.Frame());
}

} // namespace
