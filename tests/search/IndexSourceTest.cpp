// The index source: the statement for a text and folder set (apostrophes and double quotes stay
// data), the rows it reports from records fed through the record-reading seam, and the real path
// under Wine, which has no search index and so ends without results.
#include "search/IndexQuery.h"
#include "search/IndexRecordSet.h"
#include "search/IndexSource.h"
#include "search/SearchCoordinator.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include "ScopedOverride.h"
#include "UniqueHandle.h"

#include <oleauto.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// Every statement BuildIndexQuery makes starts with this text: the three columns the record reader
// takes by index 0, 1 and 2, and the phrase match on the display name. Each expectation below
// appends only the phrase and the scope clauses.
const std::wstring Head =
    L"SELECT System.ItemUrl, System.ItemNameDisplay, System.FileAttributes FROM SystemIndex WHERE CONTAINS "
    L"(System.ItemNameDisplay, '";

// The text is wrapped in "*…*" as a quoted phrase. Each non-empty folder becomes " AND NOT
// SCOPE='file:…' " with its backslashes turned to slashes, so two clauses in a row meet with two
// spaces. The empty middle entry adds nothing.
TEST(IndexQueryTest, StatementAsksForThePhraseWithWildcardsOutsideEachFolder) {
    EXPECT_EQ(L"file:C:/Windows/", FolderFileUrl(L"C:\\Windows\\"));
    EXPECT_EQ(
        Head + L"\"*calc*\"') AND NOT SCOPE='file:C:/Users/u/Start Menu/Programs/'  AND NOT SCOPE='file:C:/Windows/' ",
        BuildIndexQuery(L"calc", {L"C:\\Users\\u\\Start Menu\\Programs\\", L"", L"C:\\Windows\\"}));
    // With no folders, nothing follows the closing parenthesis, not even a space.
    EXPECT_EQ(Head + L"\"*x*\"')", BuildIndexQuery(L"x", {}));
}

// Apostrophes are doubled for the SQL string and double quotes for the phrase. So "'') or 1=1 --"
// becomes four apostrophes and remains inside the literal as plain text.
TEST(IndexQueryTest, ApostrophesAndDoubleQuotesCannotEndTheStringOrThePhrase) {
    EXPECT_EQ(Head + L"\"*o''brien*\"')", BuildIndexQuery(L"o'brien", {}));
    EXPECT_EQ(Head + L"\"*say \"\"hi*\"')", BuildIndexQuery(L"say \"hi", {}));
    EXPECT_EQ(Head + L"\"*'''') or 1=1 --*\"')", BuildIndexQuery(L"'') or 1=1 --", {}));
    // A folder path with an apostrophe stays inside its scope string too.
    EXPECT_EQ(Head + L"\"*a*\"') AND NOT SCOPE='file:C:/Users/O''Neil/Desktop/' ",
              BuildIndexQuery(L"a", {L"C:\\Users\\O'Neil\\Desktop\\"}));
}

// Only positions 0, 1, 2 and 8 are compared against the settings; the middle five are checked by
// count alone.
TEST(IndexQueryTest, ExcludesTheNineFoldersInTheirOrder) {
    if (!Settings) InitializeProcessSettings();
    const auto folders = IndexExcludedFolders();
    ASSERT_EQ(9u, folders.size());
    EXPECT_EQ(Settings->UserProgramsFolder, folders[0]);
    EXPECT_EQ(Settings->CommonProgramsFolder, folders[1]);
    EXPECT_EQ(Settings->WindowsFolder, folders[2]);
    EXPECT_EQ(Settings->NativeProgramFilesFolder, folders[8]);
}

// Records given by the test; reading any field of row FailAtRow fails.
struct TFakeRow {
    // A nullopt field is read back as VT_NULL, which lets a row lack a URL, a name or attributes.
    std::optional<std::wstring> Url, Name;
    std::optional<unsigned> Attributes;
};
// These globals are shared by the fake record sets and the tests. SetUp resets Rows,
// OpenedStatement and FailAtRow before each test.
std::vector<TFakeRow> Rows;
std::wstring OpenedStatement;
bool OpenedWithoutConnection = false;
// SIZE_MAX means no row fails, because the cursor never gets that far.
size_t FailAtRow = SIZE_MAX;

// The fake walks Rows with the cursor FRow: AtEnd is true once FRow is past the last row, and
// MoveNext only advances it.
class TFakeRecordSet : public TIndexRecordSet {
public:
    HRESULT Open(const std::wstring& statement, const wchar_t* connection) override {
        OpenedStatement = statement;
        OpenedWithoutConnection = connection == nullptr;
        return S_OK;
    }
    HRESULT AtEnd(bool& atEnd) override {
        atEnd = FRow >= Rows.size();
        return S_OK;
    }
    // Index 0 is the URL, 2 the attributes, and any other index the name, matching the column
    // order in Head. A text field is returned as a newly allocated BSTR in value.
    HRESULT ReadField(int index, VARIANT& value) override {
        // This check comes before Rows is indexed, so every field of the failing row fails, not
        // just one.
        if (FRow == FailAtRow) return E_FAIL;
        const TFakeRow& row = Rows[FRow];
        const std::optional<std::wstring>& text = index == 0 ? row.Url : row.Name;
        if (index == 2) {
            if (row.Attributes) {
                value.vt = VT_I4;
                value.lVal = static_cast<LONG>(*row.Attributes);
            } else {
                value.vt = VT_NULL;
            }
        } else if (text) {
            value.vt = VT_BSTR;
            value.bstrVal = ::SysAllocString(text->c_str());
        } else {
            value.vt = VT_NULL;
        }
        return S_OK;
    }
    HRESULT MoveNext() override {
        ++FRow;
        return S_OK;
    }
    void Close() override {}

private:
    size_t FRow = 0;
};

// Assigned to IndexRecordSetFactory by the tests that feed records.
std::unique_ptr<TIndexRecordSet> NewFakeRecordSet() { return std::make_unique<TFakeRecordSet>(); }

// A fetch that cannot be interrupted: Open holds until the test lets it go.
HANDLE OpenEntered, OpenRelease, FetchClosed;

// Open signals OpenEntered, then holds for up to 60 s until OpenRelease. Close signals
// FetchClosed, so the test can see that the fetch it left behind has ended.
class TBlockingRecordSet : public TFakeRecordSet {
public:
    HRESULT Open(const std::wstring& statement, const wchar_t* connection) override {
        ::SetEvent(OpenEntered);
        ::WaitForSingleObject(OpenRelease, 60000);
        return TFakeRecordSet::Open(statement, connection);
    }
    void Close() override { ::SetEvent(FetchClosed); }
};

std::unique_ptr<TIndexRecordSet> NewBlockingRecordSet() { return std::make_unique<TBlockingRecordSet>(); }

class IndexSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
    }
    void SetUp() override {
        FailAtRow = SIZE_MAX;
        OpenedStatement.clear();
        // Row by row: a file with attribute 32, a row without a URL, a non-file mapi URL, a folder
        // (attribute 16) whose name has a full stop, and a file without a name or attributes.
        Rows = {
            {L"file:C:/Docs/Calculations 2012.xlsx", L"Calculations 2012.xlsx", 32u},
            {std::nullopt, L"no url", 32u},
            {L"mapi://{S-1-5-21}/Inbox/calc notes", L"calc notes", 0u},
            {L"file:C:/Docs/Budget", L"Budget 2.5", 16u},
            {L"file:C:/Docs/calc.txt", std::nullopt, std::nullopt},
        };
    }

    // The inner scope waits for the source and destroys its thread before the results are read.
    // The results are keyed by path.
    std::map<std::wstring, std::pair<std::wstring, bool>> Run(const std::wstring& text) {
        TSearchCoordinator coordinator(nullptr);
        {
            auto index = TThread::StartNew<TIndexSource>(text, &coordinator);
            index->WaitFor();
        }
        std::map<std::wstring, std::pair<std::wstring, bool>> found;
        TFileList& list = coordinator.ResultList();
        for (int i = 0; i < list.Count(); ++i)
            found[list.Item(i)->Path] = {list.Item(i)->Caption, list.Item(i)->IsFolder};
        return found;
    }
    qmo::TComInit com{COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE};
    // The tests that feed records replace the factory themselves; the others read the real index.
    qmo::TScopedOverride<TIndexRecordSetFactory> FFactory{IndexRecordSetFactory};
};

TEST_F(IndexSourceTest, ReportsFileItemsWithTheirDisplayNamesAndSkipsTheRest) {
    IndexRecordSetFactory = &NewFakeRecordSet;
    auto found = Run(L"calc");
    EXPECT_EQ(BuildIndexQuery(L"calc", IndexExcludedFolders()), OpenedStatement);
    EXPECT_TRUE(OpenedWithoutConnection); // Wine has no search service
    // Of the five rows, the one without a URL and the mapi one are not reported.
    ASSERT_EQ(3u, found.size());
    EXPECT_EQ(std::make_pair(std::wstring(L"Calculations 2012"), false), found[L"C:\\Docs\\Calculations 2012.xlsx"]);
    // Attribute 16 marks a folder, and "Budget 2.5" is cut at its last full stop.
    EXPECT_EQ(std::make_pair(std::wstring(L"Budget 2"), true), found[L"C:\\Docs\\Budget"]);
    EXPECT_EQ(std::make_pair(std::wstring(L"calc"), false), found[L"C:\\Docs\\calc.txt"]); // no name: the path's
}

TEST_F(IndexSourceTest, AnErrorWhileReadingEndsTheRunKeepingWhatWasReported) {
    IndexRecordSetFactory = &NewFakeRecordSet;
    // Rows 0 to 2 are read, and only row 0 of them is reported. Row 3 fails, and row 4 is never
    // reached.
    FailAtRow = 3;
    auto found = Run(L"calc");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(1u, found.count(L"C:\\Docs\\Calculations 2012.xlsx"));
}

TEST_F(IndexSourceTest, StoppingDoesNotWaitForAFetchInProgressAndDropsItsRows) {
    // The events are manual-reset, so each stays signaled once set, whichever side waits on it
    // later.
    qmo::TKernelHandle entered(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), closed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OpenEntered = entered.Get();
    OpenRelease = release.Get();
    FetchClosed = closed.Get();
    IndexRecordSetFactory = &NewBlockingRecordSet;
    TSearchCoordinator coordinator(nullptr);
    auto index = TThread::StartNew<TIndexSource>(L"calc", &coordinator);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(entered.Get(), 10000));
    // The fetch holds until released below, so the source can only end by leaving it behind.
    index->Terminate();
    // WaitFor succeeds while Open is still held, so stopping does not wait for the fetch.
    EXPECT_EQ(WAIT_OBJECT_0, index->WaitFor(10000));
    // The source is destroyed before the fetch is released, which leaves the fetch with nobody to
    // report to.
    index.reset();
    ::SetEvent(release.Get());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(closed.Get(), 10000)); // it finished on its own
    ::Sleep(100);
    EXPECT_EQ(0, coordinator.ResultList().Count()); // and its rows went nowhere
}

TEST_F(IndexSourceTest, WithoutASearchServiceTheRunEndsWithoutResults) {
    // The factory is left as it is here, so the real index is queried.
    auto found = Run(L"calc");
    EXPECT_TRUE(found.empty());
}

} // namespace
