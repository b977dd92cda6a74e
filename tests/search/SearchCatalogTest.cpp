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
// in the middle of a build or a relisting of a large tree ends it at once and leaves no thread.
#include "search/FileList.h"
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
};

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

    // What the catalog itself reports for a folder (the paths), or nothing when it does not answer.
    std::optional<std::vector<std::wstring>> CatalogAnswer(const TSearchFolder& folder, const wchar_t* text) {
        std::vector<std::wstring> paths;
        if (!catalog->Answer(
                folder, text, [&](std::wstring_view path, auto, bool) { paths.emplace_back(path); },
                [] { return false; }))
            return std::nullopt;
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
    ASSERT_TRUE(::MoveFileW((user + L"Linked").c_str(), holder.c_str()));
    ExpectSameAnswers("link gone");
}

TEST_F(SearchCatalogTest, AFolderThatCannotBeWatchedIsWalked) {
    folders.push_back({root + L"missing\\", TResultSource::Other, true});
    catalog = std::make_shared<TSearchCatalog>(folders, 0);
    catalog->Start();
    LoopUntil([] { return false; }, 500);
    EXPECT_FALSE(catalog->Complete());
    EXPECT_FALSE(catalog->Answer(
        folders.back(), L"x", [](auto, auto, bool) {}, [] { return false; }));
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
