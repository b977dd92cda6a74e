// The search catalog against the folder walk: over a scratch tree with the three kinds of search
// folder (the user's and the common Programs folder, whole trees, and a folder searched at its
// top level only), the catalog's answers equal a walk's, results, sources and order, after each
// change to the tree: files and folders added, renamed and deleted, a folder and shortcuts given
// localized names by desktop.ini, the folder marked and unmarked (which decides whether its
// desktop.ini counts), a directory link moved in. And the program's catalog
// over the prefix's real folders finds a shortcut added to the Programs folder and a file renamed
// in Program Files by a search started a second later.
//
// No thread of the catalog waits for notifications: the test's thread takes them in its message
// loop, as the program's user-interface thread does. Idle, the catalog runs no thread, and a stop
// in the middle of a build or a relisting of a large tree ends it at once and leaves no thread;
// such a relisting holds up neither a search of another folder nor a search's stop, and a change
// is in the very next search's answer, whatever the catalog has done with it yet. A kept catalog
// answers before it has been compared with the disk, and a damaged one is passed over.
#include "search/FileList.h"
#include "search/CatalogData.h"
#include "search/SearchCatalog.h"
#include "search/FolderWalk.h"
#include "settings/Settings.h"
#include "sysutil/TextUtils.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/ScratchFiles.h"

#include "UniqueHandle.h"

#include <tlhelp32.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace qmo;

namespace {

struct TReported {
    std::wstring Path, Caption;
    TResultSource Source;
    bool Folder;
    bool operator==(const TReported& o) const {
        return std::tie(Path, Caption, Source, Folder) == std::tie(o.Path, o.Caption, o.Source, o.Folder);
    }
};

// Keeps what a source reports (source included) in order.
class TRecordingSink : public TSearchSink {
public:
    void AddResults(std::vector<TFoundResult>&& results) override {
        for (TFoundResult& r : results) Reported.push_back({r.Path, r.Caption, r.Source, r.IsFolder});
    }
    std::vector<TReported> Reported;
};

// The folder walk, run on the test's thread, reporting to itself. The sink is the first base, so
// it exists before the walk is handed it.
class TRecordingWalk : private TRecordingSink, public TFolderWalk {
public:
    // The settings' folders and the program's catalog.
    explicit TRecordingWalk(std::wstring text) : TFolderWalk(std::move(text), this) {}
    TRecordingWalk(std::wstring text, std::vector<TSearchFolder> folders, std::shared_ptr<TSearchCatalog> catalog)
        : TFolderWalk(std::move(text), this, std::move(folders), std::move(catalog)) {}
    std::vector<TReported> Run() {
        Execute();
        return Reported;
    }
    // What it reported, once its thread has ended.
    const std::vector<TReported>& Results() const { return Reported; }
};

// Waits for a walk started on its own thread; true when it ended within `ms`. A walk that did not
// is left running (and its memory to the process) so that the test fails instead of hanging.
bool EndsWithin(std::unique_ptr<TRecordingWalk>& walk, DWORD ms) {
    if (walk->WaitFor(ms) == WAIT_OBJECT_0) return true;
    (void)walk.release();
    return false;
}

std::string ReadBytes(const std::wstring& path) {
    qmo::TKernelHandle file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string bytes(1 << 24, '\0');
    DWORD read = 0;
    if (!file || !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) return {};
    bytes.resize(read);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    qmo::TKernelHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// What the view would show: the reports through the coordinator's rules (the user's shortcut
// shadows the common one at the same place, the first of a path kept) in the result order.
std::vector<TReported> Presented(const std::vector<TReported>& reported, const std::wstring& user,
                                 const std::wstring& common) {
    std::vector<TReported> kept;
    for (const TReported& r : reported) {
        if (r.Source == TResultSource::CommonStartMenu) {
            const std::wstring counterpart = user + r.Path.substr(common.size());
            if (std::any_of(kept.begin(), kept.end(),
                            [&](const TReported& k) { return CompareTextLocale(k.Path, counterpart) == 0; }))
                continue;
        }
        kept.push_back(r);
    }
    TFileList list;
    list.BeginCollecting();
    for (const TReported& r : kept) {
        auto item = std::make_unique<TFileItem>();
        item->Path = r.Path;
        item->Caption = r.Caption;
        item->IsFolder = r.Folder;
        (void)list.Add(r.Path, std::move(item));
    }
    list.SortByResultOrder();
    std::vector<TReported> shown;
    for (int i = 0; i < list.Count(); ++i) {
        const auto found =
            std::find_if(kept.begin(), kept.end(), [&](const TReported& k) { return k.Path == list.Item(i)->Path; });
        shown.push_back(*found);
    }
    return shown;
}

std::string Describe(const std::vector<TReported>& rows) {
    std::wstring text;
    for (const TReported& r : rows)
        text += r.Path + L" | " + r.Caption + L" | " + std::to_wstring(static_cast<int>(r.Source)) +
            (r.Folder ? L" | folder\n" : L"\n");
    std::string narrow(text.size() * 3 + 1, '\0');
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(),
                                           static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return narrow;
}

// Waits as the program's message loop does: the catalog's notifications are taken in it.
bool LoopUntil(const std::function<bool()>& done, DWORD ms) {
    return testsupport::PumpUntil(
        [&] {
            Application.ProcessMessages();
            return done();
        },
        ms);
}

// The threads of this process as the system lists them.
int ThreadCount() {
    qmo::TKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more; more = ::Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    return count;
}

// 100 folders of 1,000 files, made from the Linux side by the search_catalog_bulk fixture.
const std::wstring BulkFolder = L"C:\\qmo-catalog-bulk\\Bulk";
constexpr size_t BulkEntries = 100 + 100 * 1000;

class SearchCatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
    }
    void SetUp() override {
        root = testsupport::FreshScratchFolder(L"qmo-catalog");
        ASSERT_FALSE(root.empty());
        user = root + L"User Programs\\";
        common = root + L"Common Programs\\";
        top = root + L"Top\\";
        for (const std::wstring& folder :
             {user, common, top, user + L"Tools\\", common + L"Tools\\", common + L"Tools\\Deep\\", top + L"Nested\\"})
            ::CreateDirectoryW(folder.c_str(), nullptr);
        testsupport::WriteTextFile(user + L"Notepad.lnk");
        testsupport::WriteTextFile(common + L"Notepad.lnk"); // shadowed by the user's
        testsupport::WriteTextFile(common + L"Tools\\Notes Viewer.lnk");
        testsupport::WriteTextFile(common + L"Tools\\Deep\\notebook.exe");
        testsupport::WriteTextFile(user + L"Tools\\Note 10.exe");
        testsupport::WriteTextFile(user + L"Tools\\Note 9.exe");
        testsupport::WriteTextFile(user + L"Tools\\setup.cmd");
        testsupport::WriteTextFile(top + L"notepad.exe");
        testsupport::WriteTextFile(top + L"readme.txt");
        testsupport::WriteTextFile(top + L"Nested\\not listed.txt"); // below a top-level-only folder
        // Marked as the Programs folder is, so that a desktop.ini written into it later counts:
        // system, since Wine keeps no read-only mark on a folder. (The mark of a search folder
        // itself is read when it is built.)
        ::SetFileAttributesW(user.c_str(), FILE_ATTRIBUTE_SYSTEM);
        folders = {{top, TResultSource::Other, false},
                   {user, TResultSource::UserStartMenu, true},
                   {common, TResultSource::CommonStartMenu, true}};
    }
    void TearDown() override {
        // The large tree goes back for the next run, whatever happened.
        ::MoveFileW((user + L"Bulk").c_str(), BulkFolder.c_str());
        // Deleted while still watched. Wine 8's server keeps what it knew of the folders below
        // the first level of a watched folder once the watch is closed; a folder made later that
        // gets the inode number of one of them is never watched, and changes in it go unseen.
        testsupport::DeleteTree(root);
        if (catalog) {
            catalog->Stop();
            catalog.reset();
        }
    }

    void StartCatalog() {
        catalog = std::make_shared<TSearchCatalog>(folders, 0);
        catalog->Start();
        ASSERT_TRUE(LoopUntil([this] { return catalog->Complete(); }, 30000));
    }

    // What the catalog itself reports for a folder (the paths), or nothing when it does not
    // answer for all of it.
    std::optional<std::vector<std::wstring>> CatalogAnswer(const TSearchFolder& folder, const wchar_t* text) {
        std::vector<std::wstring> paths, walk;
        if (!catalog->Answer(
                folder, text, [&](std::wstring_view path, auto, bool) { paths.emplace_back(path); },
                [] { return false; }, walk) ||
            !walk.empty())
            return std::nullopt;
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::vector<TReported> Walk(const std::wstring& text) {
        TRecordingWalk walk(text, folders, nullptr);
        return Presented(walk.Run(), user, common);
    }
    std::vector<TReported> FromCatalog(const std::wstring& text) {
        TRecordingWalk walk(text, folders, catalog);
        return Presented(walk.Run(), user, common);
    }

    // The texts compared: narrow and broad, a shortcut's extension, a localized name's words.
    void ExpectSameAnswers(const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(catalog->Complete());
        for (const wchar_t* text : {L"not", L"e", L".", L"lnk", L"tool", L"notizen", L"sub", L"link"}) {
            std::vector<TReported> walked, cataloged;
            // The change reaches the catalog a moment after it is made.
            const bool same = LoopUntil(
                [&] {
                    walked = Walk(text);
                    cataloged = FromCatalog(text);
                    return walked == cataloged;
                },
                10000);
            EXPECT_TRUE(same) << "text \"" << Describe({{text, L"", TResultSource::Other, false}}) << "walk:\n"
                              << Describe(walked) << "catalog:\n"
                              << Describe(cataloged);
        }
    }

    std::wstring root, user, common, top;
    std::vector<TSearchFolder> folders;
    std::shared_ptr<TSearchCatalog> catalog;
};

TEST_F(SearchCatalogTest, AnswersAsTheWalkDoesAfterEachChange) {
    StartCatalog();
    ASSERT_FALSE(Walk(L"not").empty());
    ExpectSameAnswers("built");

    testsupport::WriteTextFile(user + L"Tools\\new notes.txt");
    ::CreateDirectoryW((common + L"Notes Archive").c_str(), nullptr);
    testsupport::WriteTextFile(common + L"Notes Archive\\old note.lnk");
    testsupport::WriteTextFile(top + L"notes.exe");
    ExpectSameAnswers("added");

    ASSERT_TRUE(::MoveFileW((top + L"notepad.exe").c_str(), (top + L"editor.exe").c_str()));
    ASSERT_TRUE(::MoveFileW((user + L"Tools").c_str(), (user + L"Toolbox").c_str()));
    ASSERT_TRUE(::MoveFileW((common + L"Tools\\Deep\\notebook.exe").c_str(),
                            (common + L"Tools\\Deep\\notebook 2.exe").c_str()));
    ExpectSameAnswers("renamed");

    ASSERT_TRUE(::DeleteFileW((top + L"readme.txt").c_str()));
    testsupport::DeleteTree(common + L"Tools\\");
    ExpectSameAnswers("deleted");

    // A folder gains a desktop.ini naming it and a shortcut in it, and the Programs folder one
    // naming a shortcut. The folder's desktop.ini counts once the folder is marked, and no longer
    // once it is unmarked: a change of its attributes alone.
    ::CreateDirectoryW((user + L"Docs").c_str(), nullptr);
    ExpectSameAnswers("folder made");
    testsupport::WriteTextFile(user + L"Docs\\Guide.lnk");
    testsupport::WriteTextFile(user + L"Docs\\desktop.ini",
                               L"\xFEFF[.ShellClassInfo]\r\nLocalizedResourceName=Notizen 1.0\r\n"
                               L"[LocalizedFileNames]\r\nGuide.lnk=Notizen Handbuch\r\n");
    testsupport::WriteTextFile(user + L"desktop.ini", L"\xFEFF[LocalizedFileNames]\r\nNotepad.lnk=Editor\r\n");
    ExpectSameAnswers("localized, the folder not marked");
    EXPECT_TRUE(Walk(L"notizen").empty());
    ASSERT_TRUE(::SetFileAttributesW((user + L"Docs").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ExpectSameAnswers("the folder marked");
    EXPECT_EQ(2u, Walk(L"notizen").size());
    ASSERT_TRUE(::SetFileAttributesW((user + L"Docs").c_str(), FILE_ATTRIBUTE_NORMAL));
    ExpectSameAnswers("the folder unmarked");
    EXPECT_TRUE(Walk(L"notizen").empty());
    ASSERT_TRUE(::SetFileAttributesW((user + L"Docs").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ExpectSameAnswers("localized");
    testsupport::WriteTextFile(user + L"desktop.ini", L"\xFEFF[LocalizedFileNames]\r\nNotepad.lnk=Notizblock\r\n");
    ExpectSameAnswers("localized name changed");

    // A directory link back into the tree, made from the Linux side before the run (Wine cannot
    // make one itself), moved in with the folder that holds it: listed as an entry, never entered.
    const std::wstring holder = L"C:\\qmo-catalog-links\\Linked";
    const DWORD linkAttributes = ::GetFileAttributesW((holder + L"\\link to root").c_str());
    ASSERT_TRUE(linkAttributes != INVALID_FILE_ATTRIBUTES && (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        << "no directory link to move in (the search_catalog_links fixture makes one)";
    ASSERT_TRUE(::MoveFileW(holder.c_str(), (user + L"Linked").c_str()));
    ExpectSameAnswers("link");
    const auto linked = FromCatalog(L"link to root"); // the link once, not the tree again below it
    ASSERT_EQ(1u, linked.size());
    EXPECT_TRUE(linked[0].Folder);
    // A link out of the tree is entered, once.
    const auto outside = FromCatalog(L"outside note");
    ASSERT_EQ(1u, outside.size());
    EXPECT_EQ(user + L"Linked\\outside\\outside note.txt", outside[0].Path);
    ASSERT_TRUE(::MoveFileW((user + L"Linked").c_str(), holder.c_str()));
    ExpectSameAnswers("link gone");
}

TEST_F(SearchCatalogTest, AFolderThatCannotBeWatchedIsWalked) {
    folders.push_back({root + L"missing\\", TResultSource::Other, true});
    catalog = std::make_shared<TSearchCatalog>(folders, 0);
    catalog->Start();
    LoopUntil([] { return false; }, 500);
    EXPECT_FALSE(catalog->Complete());
    std::vector<std::wstring> walk;
    EXPECT_FALSE(catalog->Answer(
        folders.back(), L"x", [](auto, auto, bool) {}, [] { return false; }, walk));
    // It appears: the catalog takes it up at its next try, and the walk covers it meanwhile.
    ::CreateDirectoryW((root + L"missing").c_str(), nullptr);
    testsupport::WriteTextFile(root + L"missing\\found note.txt");
    auto withMissing = Walk(L"found");
    ASSERT_EQ(1u, withMissing.size());
    EXPECT_EQ(withMissing, FromCatalog(L"found"));
    ASSERT_TRUE(LoopUntil([this] { return catalog->Complete(); }, 15000));
    EXPECT_EQ(withMissing, FromCatalog(L"found"));
}

TEST_F(SearchCatalogTest, IdleItRunsNoThreadAndStillSeesTheNextChange) {
    const int before = ThreadCount();
    StartCatalog();
    // Built and watched, nothing changing: the worker that built it has ended, and nothing else
    // of the catalog runs.
    ASSERT_TRUE(LoopUntil([&] { return ThreadCount() == before; }, 10000)) << ThreadCount() - before << " more";
    LoopUntil([] { return false; }, 300);
    EXPECT_EQ(before, ThreadCount());

    // A change made now is taken by the loop and listed by a new worker, which ends again.
    const unsigned changes = catalog->Changes();
    testsupport::WriteTextFile(top + L"idle note.exe");
    testsupport::WriteTextFile(user + L"Tools\\idle note.lnk");
    const auto seen = [&](const TSearchFolder& folder, const std::wstring& path) {
        const auto answer = CatalogAnswer(folder, L"idle note");
        return answer && *answer == std::vector<std::wstring>{path};
    };
    EXPECT_TRUE(LoopUntil([&] { return seen(folders[0], top + L"idle note.exe"); }, 10000));
    EXPECT_TRUE(LoopUntil([&] { return seen(folders[1], user + L"Tools\\idle note.lnk"); }, 10000));
    EXPECT_TRUE(catalog->Complete());
    EXPECT_GT(catalog->Changes(), changes);
    EXPECT_TRUE(LoopUntil([&] { return ThreadCount() == before; }, 10000)) << ThreadCount() - before << " more";
}

// Stopped in the middle of its work, over a tree large enough that the work takes a while, the
// catalog ends the work unfinished and waits for its worker. (The thread counts leave out
// SCOPED_TRACE: its first use starts a thread of the test framework's own.)
TEST_F(SearchCatalogTest, AStopInTheFirstBuildEndsItAndLeavesNoThread) {
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(BulkFolder.c_str()))
        << "no large tree (the search_catalog_bulk fixture makes it)";
    const int before = ThreadCount();
    catalog =
        std::make_shared<TSearchCatalog>(std::vector<TSearchFolder>{{BulkFolder + L"\\", TResultSource::Other, true}});
    catalog->Start();
    EXPECT_EQ(before + 1, ThreadCount()); // its worker
    LoopUntil([] { return false; }, 50);
    ASSERT_FALSE(catalog->Complete()) << "built before the stop: the tree is too small to show it";
    catalog->Stop();
    EXPECT_EQ(before, ThreadCount());
    EXPECT_EQ(0u, catalog->EntryCount()); // the build was abandoned, not finished
    EXPECT_FALSE(catalog->Complete());
}

TEST_F(SearchCatalogTest, AStopInARelistingEndsItAndLeavesNoThread) {
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(BulkFolder.c_str()))
        << "no large tree (the search_catalog_bulk fixture makes it)";
    const int before = ThreadCount();
    StartCatalog();
    ASSERT_TRUE(LoopUntil([&] { return ThreadCount() == before; }, 10000));
    const size_t entries = catalog->EntryCount();
    ASSERT_TRUE(::MoveFileW(BulkFolder.c_str(), (user + L"Bulk").c_str()));
    // The loop takes the notification and hands the listing of the moved-in tree to a worker.
    ASSERT_TRUE(LoopUntil([&] { return ThreadCount() > before; }, 10000));
    LoopUntil([] { return false; }, 50);
    catalog->Stop();
    EXPECT_EQ(before, ThreadCount());
    EXPECT_LT(catalog->EntryCount(), entries + BulkEntries); // the relisting was cut short
    EXPECT_FALSE(catalog->Complete());
}

TEST_F(SearchCatalogTest, ARelistingOfALargeMovedInFolderHoldsUpNeitherASearchNorAStop) {
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(BulkFolder.c_str()))
        << "no large tree (the search_catalog_bulk fixture makes it)";
    const int before = ThreadCount();
    StartCatalog();
    ASSERT_TRUE(LoopUntil([&] { return ThreadCount() == before; }, 10000));
    const unsigned changes = catalog->Changes();
    ASSERT_TRUE(::MoveFileW(BulkFolder.c_str(), (user + L"Bulk").c_str()));
    // The loop takes the notification and hands the listing of the moved-in tree to a worker.
    ASSERT_TRUE(LoopUntil([&] { return ThreadCount() > before; }, 10000));

    // Another folder is answered from the catalog meanwhile, before the relisting ends.
    auto other = std::make_unique<TRecordingWalk>(L"notepad", std::vector<TSearchFolder>{folders[0]}, catalog);
    other->Start();
    ASSERT_TRUE(EndsWithin(other, 5000)) << "the search of another folder waited for the relisting";
    EXPECT_EQ(1u, other->Results().size());
    ASSERT_EQ(changes, catalog->Changes()) << "the search ended only once the relisting had";

    // The folder being listed is walked by the search itself, which stops at once when told.
    auto same = std::make_unique<TRecordingWalk>(L"bulk file", std::vector<TSearchFolder>{folders[1]}, catalog);
    same->Start();
    LoopUntil([] { return false; }, 200);
    ASSERT_FALSE(same->Finished()) << "walked 100,000 entries in 200 ms: the test shows nothing";
    same->Terminate();
    EXPECT_TRUE(EndsWithin(same, 2000)) << "the stop waited";
    EXPECT_EQ(changes, catalog->Changes()) << "the search stopped only once the relisting had ended";
}

TEST_F(SearchCatalogTest, AShortcutMadeOrDeletedIsInTheVeryNextSearch) {
    StartCatalog();
    const std::wstring shortcut = user + L"Tools\\Fresh Tool.lnk";
    const std::vector<TReported> none;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        testsupport::WriteTextFile(shortcut);
        const auto made = FromCatalog(L"fresh tool");
        ASSERT_EQ(1u, made.size());
        EXPECT_EQ(shortcut, made[0].Path);
        ASSERT_TRUE(::DeleteFileW(shortcut.c_str()));
        EXPECT_EQ(none, FromCatalog(L"fresh tool"));
        // Once more with the notifications taken by the loop, the worker listing them.
        testsupport::WriteTextFile(shortcut);
        Application.ProcessMessages();
        EXPECT_EQ(1u, FromCatalog(L"fresh tool").size());
        ASSERT_TRUE(::DeleteFileW(shortcut.c_str()));
        Application.ProcessMessages();
        EXPECT_EQ(none, FromCatalog(L"fresh tool"));
    }
    ExpectSameAnswers("settled");
}

// Locked by a handle that shares nothing, a folder cannot be listed (a folder on a share that is
// away fails the same way, and no notification says when it is back).
TEST_F(SearchCatalogTest, AFolderThatFailedToListIsWalkedAndTriedAgain) {
    ::CreateDirectoryW((user + L"Locked").c_str(), nullptr);
    testsupport::WriteTextFile(user + L"Locked\\locked note.txt");
    qmo::TKernelHandle lock(::CreateFileW((user + L"Locked").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(lock);
    WIN32_FIND_DATAW data;
    qmo::TFindHandle probe(
        ::FindFirstFileExW((user + L"Locked\\*.*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    if (probe) GTEST_SKIP() << "a folder held without sharing is listed here all the same";
    StartCatalog();
    EXPECT_TRUE(FromCatalog(L"locked note").empty());
    lock.Reset();
    // The next search lists it, and the catalog takes it up at its next try.
    EXPECT_EQ(1u, FromCatalog(L"locked note").size());
    const auto held = [&] {
        const auto answer = CatalogAnswer(folders[1], L"locked note");
        return answer && answer->size() == 1;
    };
    EXPECT_TRUE(LoopUntil(held, 15000));
}

TEST_F(SearchCatalogTest, ANotifiedShortNameIsTakenAsItsLongName) {
    const std::wstring outer = L"Common Files Folder", inner = L"Another Long Folder";
    ::CreateDirectoryW((root + outer).c_str(), nullptr);
    ::CreateDirectoryW((root + outer + L"\\" + inner).c_str(), nullptr);
    const auto shortName = [](const std::wstring& path) {
        wchar_t buffer[MAX_PATH] = {};
        const DWORD length = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
        const std::wstring text(buffer, length < MAX_PATH ? length : 0);
        return text.substr(text.rfind(L'\\') + 1);
    };
    const std::wstring shortRelative = shortName(root + outer) + L"\\" + shortName(root + outer + L"\\" + inner);
    ASSERT_NE(std::wstring::npos, shortRelative.find(L'~')) << Describe({{shortRelative, L"", {}, false}});
    EXPECT_EQ(outer + L"\\" + inner, LongRelativePath(root, shortRelative));
    // A name that is gone keeps its place after its folder's long name.
    EXPECT_EQ(outer + L"\\" + inner + L"\\GONE~1.TXT", LongRelativePath(root, shortRelative + L"\\GONE~1.TXT"));
    EXPECT_EQ(L"plain\\path", LongRelativePath(root, L"plain\\path"));
}

TEST_F(SearchCatalogTest, AKeptCatalogAnswersAtOnceAndIsComparedWithTheDiskAfter) {
    const std::wstring kept = root + L"kept\\catalog.dat";
    catalog = std::make_shared<TSearchCatalog>(folders, 0, kept);
    catalog->Start();
    ASSERT_TRUE(LoopUntil([this] { return catalog->Complete() && catalog->Saves() > 0; }, 30000));
    catalog->Stop();
    // Changed while no catalog runs.
    ASSERT_TRUE(::DeleteFileW((top + L"readme.txt").c_str()));
    testsupport::WriteTextFile(user + L"Tools\\later tool.lnk");

    // Read at once; watched and compared with the disk only after its start delay.
    catalog = std::make_shared<TSearchCatalog>(folders, 3000, kept);
    catalog->Start();
    ASSERT_TRUE(LoopUntil([this] { return catalog->Answering(); }, 2000));
    ASSERT_FALSE(catalog->Complete());
    EXPECT_EQ(std::vector<std::wstring>{top + L"readme.txt"}, CatalogAnswer(folders[0], L"readme"));
    EXPECT_EQ(std::vector<std::wstring>{}, CatalogAnswer(folders[1], L"later tool"));
    ASSERT_TRUE(LoopUntil([this] { return catalog->Complete(); }, 15000));
    EXPECT_EQ(std::vector<std::wstring>{}, CatalogAnswer(folders[0], L"readme"));
    EXPECT_EQ(std::vector<std::wstring>{user + L"Tools\\later tool.lnk"}, CatalogAnswer(folders[1], L"later tool"));
    ExpectSameAnswers("compared");
}

TEST_F(SearchCatalogTest, ADamagedKeptCatalogIsPassedOverAndBuiltAfresh) {
    const std::wstring kept = root + L"kept\\catalog.dat";
    catalog = std::make_shared<TSearchCatalog>(folders, 0, kept);
    catalog->Start();
    ASSERT_TRUE(LoopUntil([this] { return catalog->Complete() && catalog->Saves() > 0; }, 30000));
    catalog->Stop();
    catalog.reset();
    const std::string good = ReadBytes(kept);
    std::vector<TKeptRoot> roots;
    ASSERT_TRUE(DecodeCatalogFile(good, roots));
    ASSERT_EQ(folders.size(), roots.size());

    std::string random(40000, '\0');
    uint32_t seed = 12345;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    std::string wrongVersion = good, changed = good;
    wrongVersion[8] = static_cast<char>(wrongVersion[8] + 1);
    changed[good.size() / 2] = static_cast<char>(changed[good.size() / 2] ^ 0x40);
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {{"cut short", good.substr(0, good.size() / 2)},
                 {"wrong version", wrongVersion},
                 {"random bytes", random},
                 {"a byte changed", changed},
                 {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(kept, c.Bytes);
        catalog = std::make_shared<TSearchCatalog>(folders, 0, kept);
        catalog->Start();
        ASSERT_TRUE(LoopUntil([this] { return catalog->Complete() && catalog->Saves() > 0; }, 30000));
        ExpectSameAnswers(c.Name);
        catalog->Stop();
        catalog.reset();
        EXPECT_TRUE(DecodeCatalogFile(ReadBytes(kept), roots)) << "not written afresh";
    }
}

TEST(SearchCatalogProgramTest, FindsAChangeMadeWhileRunningInTheNextSearchASecondLater) {
    if (!Settings) InitializeProcessSettings();
    const std::wstring programs = Settings->UserProgramsFolder;
    const std::wstring programFiles = Settings->NativeProgramFilesFolder + L"Qmo Catalog Probe\\";
    ASSERT_FALSE(programs.empty());
    testsupport::DeleteTree(programFiles);
    ::CreateDirectoryW(programFiles.c_str(), nullptr);
    testsupport::WriteTextFile(programFiles + L"before-rename.exe");
    const std::wstring shortcut = programs + L"Qmo Probe Tool.lnk";
    ::DeleteFileW(shortcut.c_str());

    StartSearchCatalog(0);
    auto catalog = CurrentSearchCatalog();
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(LoopUntil([&] { return catalog->Complete(); }, 120000));

    testsupport::WriteTextFile(shortcut);
    ASSERT_TRUE(
        ::MoveFileW((programFiles + L"before-rename.exe").c_str(), (programFiles + L"qmoprobe-renamed.exe").c_str()));
    LoopUntil([] { return false; }, 1000);
    ASSERT_TRUE(catalog->Complete()); // the answers below come from the catalog, not a walk
    TRecordingWalk walk(L"qmo"); // the settings' folders and the program's catalog
    const auto found = walk.Run();
    const auto has = [&](const std::wstring& path, TResultSource source) {
        return std::any_of(found.begin(), found.end(), [&](const TReported& r) {
            return CompareTextLocale(r.Path, path) == 0 && r.Source == source;
        });
    };
    EXPECT_TRUE(has(shortcut, TResultSource::UserStartMenu)) << Describe(found);
    EXPECT_TRUE(has(programFiles + L"qmoprobe-renamed.exe", TResultSource::Other));
    EXPECT_FALSE(has(programFiles + L"before-rename.exe", TResultSource::Other));

    StopSearchCatalog();
    EXPECT_FALSE(CurrentSearchCatalog());
    EXPECT_FALSE(catalog->Complete()); // stopped: searches walk again
    ::DeleteFileW(shortcut.c_str());
    testsupport::DeleteTree(programFiles);
}

} // namespace
