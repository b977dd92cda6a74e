// The coordinator's rules with a real results list under Wine and sources that report given rows:
// the debounce, 19 rows and the "See more results..." row, duplicates, the common shortcut that
// the user's shadows, the first row selected, the no-items state; and, without a window, what its
// presenter is told.
#include "search/SearchResultsList.h"
#include "search/SearchCoordinator.h"
#include "settings/Settings.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include "SearchTestUtil.h"
#include "UITestUtil.h"

#include <atomic>
#include <string>
#include <vector>

using namespace qmo;

namespace {

using searchtest::Captions;
using searchtest::TRow;
using searchtest::TSources;

std::vector<TRow> Numbered(int count) {
    std::vector<TRow> rows;
    for (int i = 1; i <= count; ++i) {
        std::wstring name = L"Result " + std::to_wstring(i);
        rows.push_back({L"C:\\results\\" + name + L".exe", name});
    }
    return rows;
}

class SearchCoordinatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Settings) InitializeProcessSettings();
    }
    void SetUp() override {
        Application.Initialize();
        form = std::make_unique<TSearchResultsList>(sources.Factory());
        ASSERT_TRUE(form->Create(nullptr));
    }
    void TearDown() override {
        form.reset();
        Application.Shutdown();
    }
    // Waits until a search has completed and its rows stopped coming.
    void WaitForRows(size_t count) {
        ASSERT_TRUE(uitest::PumpUntil([&] { return form->SearchVirtualTree.RootNodeCount() == count; }, 10000))
            << form->SearchVirtualTree.RootNodeCount();
        uitest::PumpUntil([] { return false; }, 300);
        EXPECT_EQ(count, form->SearchVirtualTree.RootNodeCount());
    }

    qmo::TComInit com;
    TSources sources;
    std::unique_ptr<TSearchResultsList> form;
};

TEST_F(SearchCoordinatorTest, NineteenResultsGiveNineteenRowsAndNoSeeMoreRow) {
    sources.Walk = Numbered(19);
    form->SetSearchText(L"Result");
    WaitForRows(19);
    EXPECT_EQ(TSearchViewState::ShowingResults, form->ViewState());
    auto captions = Captions(*form);
    EXPECT_EQ(L"Result 1", captions.front());
    EXPECT_EQ(L"Result 19", captions.back());
    EXPECT_EQ(std::vector<std::wstring>{L"result"}, sources.Texts); // lower-cased A-Z
    // The first row is selected, no other.
    PVirtualNode first = form->SearchVirtualTree.GetFirst();
    EXPECT_TRUE(form->SearchVirtualTree.Selected(first));
    EXPECT_EQ(first, form->SearchVirtualTree.FocusedNode());
}

TEST_F(SearchCoordinatorTest, TwentyResultsGiveNineteenRowsAndSeeMoreWhichBringsTheTwentieth) {
    sources.Walk = Numbered(12);
    sources.Index = Numbered(20); // the first twelve again: listed once
    form->SetSearchText(L"result");
    WaitForRows(20);
    auto captions = Captions(*form);
    EXPECT_EQ(L"Result 19", captions[18]);
    EXPECT_EQ(L"See more results...", captions[19]);
    PVirtualNode last = form->SearchVirtualTree.GetLastVisible();
    EXPECT_EQ(35, form->SearchVirtualTree.NodeHeight(last));
    EXPECT_EQ(22, form->SearchVirtualTree.NodeHeight(form->SearchVirtualTree.GetFirst()));
    EXPECT_EQ(TRowKind::SeeMore, TSearchResultsList::RowOf(last)->Kind);

    form->ActivateNode(last);
    ASSERT_TRUE(uitest::PumpUntil([&] { return Captions(*form).back() == L"Result 20"; }, 5000));
    uitest::PumpUntil([] { return false; }, 300);
    captions = Captions(*form);
    ASSERT_EQ(20u, captions.size());
    EXPECT_EQ(L"Result 19", captions[18]);
    EXPECT_EQ(L"Result 20", captions[19]);
    EXPECT_EQ(1u, sources.SearchCount());
}

TEST_F(SearchCoordinatorTest, CommonShortcutShadowedByTheUsersIsDroppedAndTheSamePathIsListedOnce) {
    const std::wstring user = Settings->UserProgramsFolder, common = Settings->CommonProgramsFolder;
    ASSERT_FALSE(user.empty());
    ASSERT_FALSE(common.empty());
    sources.Walk = {
        {user + L"Accessories\\Notepad.lnk", L"Notepad", TResultSource::UserStartMenu},
        {common + L"Accessories\\Notepad.lnk", L"Notepad", TResultSource::CommonStartMenu},
        {common + L"Only Common.lnk", L"Only Common", TResultSource::CommonStartMenu},
        {L"C:\\x\\notes.txt", L"notes"},
    };
    sources.Index = {{L"C:\\X\\NOTES.TXT", L"notes"}};
    sources.HoldMs = 50;
    form->SetSearchText(L"no");
    WaitForRows(3);
    EXPECT_EQ((std::vector<std::wstring>{L"Notepad", L"Only Common", L"notes"}), Captions(*form));
    EXPECT_EQ(user + L"Accessories\\Notepad.lnk", TSearchResultsList::RowOf(form->SearchVirtualTree.GetFirst())->Path);
}

// The typing pause measured on a clock the test moves: nothing starts before the pause is over,
// whatever the real time, and a text extended within it gives one search for the longer text.
TEST(SearchCoordinatorDebounceTest, OnlyAPauseLongerThanTheDebounceStartsASearch) {
    if (!Settings) InitializeProcessSettings();
    qmo::TComInit com;
    Application.Initialize();
    TSources sources;
    sources.Walk = Numbered(2);
    std::atomic<ULONGLONG> now{1000};
    auto form = std::make_unique<TSearchResultsList>(sources.Factory(), [&now] { return now.load(); });
    ASSERT_TRUE(form->Create(nullptr));
    form->SetSearchText(L"no");
    now += TSearchCoordinator::DebounceMs; // not more than the pause: no search
    form->SetSearchText(L"not");
    now += TSearchCoordinator::DebounceMs;
    // The coordinator looks at the clock at least every 100 ms; a search would have started.
    uitest::PumpUntil([&] { return sources.SearchCount() > 0; }, 400);
    EXPECT_EQ(0u, sources.SearchCount());
    now += 1;
    ASSERT_TRUE(uitest::PumpUntil([&] { return form->SearchVirtualTree.RootNodeCount() == 2; }, 10000));
    EXPECT_EQ(std::vector<std::wstring>{L"not"}, sources.Texts);
    form.reset();
    Application.Shutdown();
}

// What a presenter is told, in order; it keeps the rows shown as a view would.
class TRecordingPresenter final : public TSearchPresenter {
public:
    void SearchStarted() override { Calls.push_back(L"started"); }
    void SearchFinished(int resultCount) override { Calls.push_back(L"finished " + std::to_wstring(resultCount)); }
    void RowAdded(TResultRow row) override { Rows.push_back(std::move(row)); }
    void SeeMoreRowRemoved() override {
        Calls.push_back(L"see more removed");
        Rows.pop_back();
    }
    std::vector<std::wstring> Calls;
    std::vector<TResultRow> Rows;
};

// The coordinator's side of the hand-over, without a window: the outcome before the rows, each
// row's kind, "See more results..." taken away before the rest. The rows are the presenter's own
// copies: they stay whole once the coordinator, and the result list it owned, is gone.
TEST(SearchCoordinatorPresenterTest, RowsComeByValueAndOutliveTheCoordinator) {
    if (!Settings) InitializeProcessSettings();
    qmo::TComInit com;
    Application.Initialize();
    TSources sources;
    sources.Walk = Numbered(20);
    sources.Walk[4].Folder = true;
    std::atomic<ULONGLONG> now{1000};
    TRecordingPresenter presenter;
    auto coordinator =
        std::make_unique<TSearchCoordinator>(&presenter, sources.Factory(), [&now] { return now.load(); });
    coordinator->SetQuery(L"result");
    now += TSearchCoordinator::DebounceMs + 1;
    ASSERT_TRUE(uitest::PumpUntil([&] { return presenter.Rows.size() == 20; }, 10000)) << presenter.Rows.size();
    EXPECT_EQ((std::vector<std::wstring>{L"started", L"finished 20"}), presenter.Calls);
    EXPECT_EQ(TRowKind::SeeMore, presenter.Rows.back().Kind);
    EXPECT_EQ(L"See more results...", presenter.Rows.back().Caption);
    EXPECT_TRUE(presenter.Rows.back().Path.empty());

    coordinator->RequestShowMore();
    ASSERT_TRUE(uitest::PumpUntil([&] { return presenter.Rows.back().Caption == L"Result 20"; }, 10000));
    coordinator.reset();
    EXPECT_EQ((std::vector<std::wstring>{L"started", L"finished 20", L"see more removed"}), presenter.Calls);
    ASSERT_EQ(20u, presenter.Rows.size());
    for (int i = 0; i < 20; ++i) {
        const std::wstring name = L"Result " + std::to_wstring(i + 1);
        EXPECT_EQ(name, presenter.Rows[i].Caption);
        EXPECT_EQ(L"C:\\results\\" + name + L".exe", presenter.Rows[i].Path);
        EXPECT_EQ(i == 4 ? TRowKind::Folder : TRowKind::File, presenter.Rows[i].Kind) << i;
    }
    Application.Shutdown();
}

TEST_F(SearchCoordinatorTest, TextExtendedWithinTheDebounceGivesOneSearchForTheLongerText) {
    sources.Walk = Numbered(3);
    form->SetSearchText(L"no");
    uitest::PumpUntil([] { return false; }, 300);
    form->SetSearchText(L"not");
    WaitForRows(3);
    uitest::PumpUntil([] { return false; }, 900);
    EXPECT_EQ(std::vector<std::wstring>{L"not"}, sources.Texts);
    // The same text again starts nothing new.
    form->SetSearchText(L"not");
    uitest::PumpUntil([] { return false; }, 1000);
    EXPECT_EQ(1u, sources.SearchCount());
}

TEST_F(SearchCoordinatorTest, ExtendingAShownTextGivesWayToSearchingThenToTheNewResults) {
    sources.Walk = Numbered(2);
    form->SetSearchText(L"re");
    WaitForRows(2);
    sources.HoldMs = 1500;
    {
        std::lock_guard<std::mutex> lock(sources.Lock);
        sources.Walk = Numbered(1);
    }
    form->SetSearchText(L"res");
    ASSERT_TRUE(uitest::PumpUntil([&] { return form->ViewState() == TSearchViewState::Searching; }, 5000));
    EXPECT_EQ(0u, form->SearchVirtualTree.RootNodeCount());
    WaitForRows(1);
    EXPECT_EQ(TSearchViewState::ShowingResults, form->ViewState());
}

TEST_F(SearchCoordinatorTest, SearchWithoutResultsShowsNoItems) {
    form->SetSearchText(L"zzz");
    ASSERT_TRUE(uitest::PumpUntil([&] { return form->ViewState() == TSearchViewState::NoItems; }, 5000));
    EXPECT_EQ(0u, form->SearchVirtualTree.RootNodeCount());
}

TEST_F(SearchCoordinatorTest, DestroyingTheViewDuringASearchEndsPromptly) {
    sources.Walk = Numbered(30);
    sources.HoldMs = 60000;
    form->SetSearchText(L"slow");
    ASSERT_TRUE(uitest::PumpUntil([&] { return form->ViewState() == TSearchViewState::Searching; }, 5000));
    const ULONGLONG start = ::GetTickCount64();
    form.reset();
    EXPECT_LT(::GetTickCount64() - start, 5000u);
}

} // namespace
