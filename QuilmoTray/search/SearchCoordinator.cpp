#include "search/SearchCoordinator.h"

#include "search/ResultOrder.h"
#include "search/FolderWalk.h"
#include "search/IndexSource.h"
#include "settings/Settings.h"
#include "startmenu/FolderContent.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include <objbase.h>

#include <algorithm>
#include <shlwapi.h>

namespace qmo {

namespace {

TRowKind KindOf(const TFileItem& item) {
    if (item.IsSeeMore) return TRowKind::SeeMore;
    return item.IsFolder ? TRowKind::Folder : TRowKind::File;
}

} // namespace

TSearchCoordinator::TSearchCoordinator(TSearchPresenter* presenter, TSourceFactory sources, TClock clock)
    : FPresenter(presenter),
      FSources(sources ? std::move(sources) : TSourceFactory(&TSearchCoordinator::DefaultSources)),
      FClock(clock ? std::move(clock) : TClock(&::GetTickCount64)) {
    // Unnamed: the request concerns this coordinator's list alone, not every search of the session.
    FShowMoreEvent.Reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    FQueryEvent.Reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Start();
}

TSearchCoordinator::~TSearchCoordinator() {
    Terminate();
    WaitFor();
}

void TSearchCoordinator::DefaultSources(const std::wstring& text, TSearchSink* sink,
                                        std::unique_ptr<TSearchSource>& walk, std::unique_ptr<TSearchSource>& index) {
    walk = TThread::StartNew<TFolderWalk>(text, sink);
    index = TThread::StartNew<TIndexSource>(text, sink);
}

void TSearchCoordinator::SetQuery(const std::wstring& text) {
    qmo::TLock lock(FQueryLock);
    FQuery = text;
    FQueryTime = FClock();
    FQuerySet = true;
    if (FQueryEvent) ::SetEvent(FQueryEvent.Get());
}

void TSearchCoordinator::RequestShowMore() {
    if (FShowMoreEvent) ::SetEvent(FShowMoreEvent.Get());
}

std::wstring TSearchCoordinator::CurrentQuery() {
    qmo::TLock lock(FQueryLock);
    return FQuery;
}

void TSearchCoordinator::AddResults(std::vector<TFoundResult>&& results) {
    // The items are made before the lock is taken: the other source goes on adding meanwhile.
    std::vector<std::unique_ptr<TFileItem>> items;
    items.reserve(results.size());
    for (TFoundResult& r : results) {
        auto item = std::make_unique<TFileItem>();
        item->Caption = r.Caption.empty() ? NameWithoutExtension(r.Path) : std::move(r.Caption);
        item->Path = std::move(r.Path);
        item->IsFolder = r.IsFolder;
        items.push_back(std::move(item));
    }
    qmo::TLock lock(FListLock);
    for (size_t i = 0; i < results.size(); ++i) AddLocked(std::move(items[i]), results[i].Source);
}

void TSearchCoordinator::AddLocked(std::unique_ptr<TFileItem> item, TResultSource source) {
    const std::wstring& path = item->Path;
    const auto byKey = [](const std::wstring& a, const std::wstring& b) { return CompareTextLocale(a, b) < 0; };
    if (source == TResultSource::CommonStartMenu && Settings && !Settings->CommonProgramsFolder.empty()) {
        // The user's shortcut at the same place shadows the common one.
        const std::wstring& common = Settings->CommonProgramsFolder;
        const std::wstring lowerPath = LowerAllLetters(path), lowerCommon = LowerAllLetters(common);
        const size_t at = lowerPath.find(lowerCommon);
        if (at != std::wstring::npos) {
            std::wstring counterpart = path;
            counterpart.replace(at, common.size(), Settings->UserProgramsFolder);
            int index = 0;
            if (FResultList.Collecting()) {
                if (std::binary_search(FUserProgramKeys.begin(), FUserProgramKeys.end(), counterpart, byKey)) return;
            } else if (FResultList.FindByPath(counterpart, index)) {
                return;
            }
        }
    }
    // While collecting, the list cannot be searched; a counterpart can only come from the walk of
    // the user's Programs folder (the index leaves that folder out), so those keys are kept aside.
    if (source == TResultSource::UserStartMenu && FResultList.Collecting())
        FUserProgramKeys.insert(std::upper_bound(FUserProgramKeys.begin(), FUserProgramKeys.end(), path, byKey), path);
    (void)FResultList.Add(std::move(item));
}

void TSearchCoordinator::Execute() {
    qmo::TComInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring lastQuery;
    while (!Terminated()) {
        std::wstring query;
        ULONGLONG queryTime = 0;
        bool typed = false;
        {
            qmo::TLock lock(FQueryLock);
            query = FQuery;
            queryTime = FQueryTime;
            typed = FQuerySet;
        }
        // Woken when the pause ends rather than at the next poll: the search starts as the pause
        // ends. The wait is cut at 100 ms all the same, as the clock may be a test's own.
        DWORD timeout = INFINITE;
        if (typed && !query.empty() && query != lastQuery) {
            const ULONGLONG since = FClock() - queryTime;
            if (since > DebounceMs) {
                lastQuery = query;
                RunSearch(query);
                if (Terminated()) break;
                continue;
            }
            timeout = static_cast<DWORD>(std::min<ULONGLONG>(DebounceMs - since + 1, 100));
        }
        HANDLE waits[3] = {StopEvent()};
        DWORD count = 1;
        if (FQueryEvent) waits[count++] = FQueryEvent.Get();
        const DWORD showMore = FShowMoreEvent ? count : MAXDWORD;
        if (FShowMoreEvent) waits[count++] = FShowMoreEvent.Get();
        const DWORD result = ::WaitForMultipleObjects(count, waits, FALSE, timeout);
        if (result == WAIT_OBJECT_0 + showMore && !Terminated()) ShowMore(query);
    }
}

void TSearchCoordinator::RunSearch(const std::wstring& query) {
    if (!Synchronize([this] { FPresenter->SearchStarted(); })) return;
    // The rows that a show-more request was meant for are gone.
    if (FShowMoreEvent) ::ResetEvent(FShowMoreEvent.Get());
    FResultList.Clear();
    FResultList.BeginCollecting();
    FUserProgramKeys.clear();

    std::unique_ptr<TSearchSource> walk, index;
    try {
        FSources(query, this, walk, index);
        while (!Terminated()) {
            if ((!walk || walk->Finished()) && (!index || index->Finished())) {
                Present(query);
                break;
            }
            if (CurrentQuery() != query) break;
            // Woken by a source's end as well, so that a quick search is shown at once, and by a
            // new text, which ends this search.
            HANDLE waits[4] = {StopEvent()};
            DWORD count = 1;
            if (FQueryEvent) waits[count++] = FQueryEvent.Get();
            for (auto* source : {walk.get(), index.get()})
                if (source && !source->Finished() && source->Handle()) waits[count++] = source->Handle();
            ::WaitForMultipleObjects(count, waits, FALSE, 100);
        }
    } catch (...) {
        TraceCaught();
        // A source that cannot be made leaves the search as it is; the next text starts anew.
    }
    for (auto* source : {walk.get(), index.get()})
        if (source && !source->Finished()) source->Terminate();
    for (auto* source : {walk.get(), index.get()})
        if (source) source->WaitFor();
}

TResultRow TSearchCoordinator::RowOf(int index) const {
    const TFileItem& item = *FResultList.Item(index);
    return TResultRow{item.Caption, item.Path, KindOf(item)};
}

bool TSearchCoordinator::HandOverRows(std::vector<TResultRow> rows) {
    if (rows.empty()) return true;
    return Synchronize([this, &rows] {
        for (TResultRow& row : rows) FPresenter->RowAdded(std::move(row));
    });
}

void TSearchCoordinator::Present(const std::wstring& query) {
    FUserProgramKeys.clear();
    // Counted as collected, before the ordering drops the later of equal paths: a path that both
    // sources found counts twice here.
    const int found = FResultList.Count();
    if (!Synchronize([this, found] { FPresenter->SearchFinished(found); })) return;
    // The first rows in order now; the rest when the list asks for them.
    FResultList.SortByResultOrder(FirstRows);
    if (Terminated() || CurrentQuery() != query) return;
    const int count = FResultList.Count();
    std::vector<TResultRow> rows;
    for (int i = 0; i < std::min(count, FirstRows); ++i) rows.push_back(RowOf(i));
    if (count > FirstRows) {
        auto seeMore = std::make_unique<TFileItem>();
        seeMore->Caption = SeeMoreCaption;
        seeMore->IsSeeMore = true;
        {
            qmo::TLock lock(FListLock);
            (void)FResultList.Add(SeeMoreKey, std::move(seeMore));
        }
        rows.push_back(RowOf(FResultList.Count() - 1));
    }
    (void)HandOverRows(std::move(rows));
}

void TSearchCoordinator::ShowMore(const std::wstring& query) {
    // Only a list that ends in the "See more results..." item has more to show; a stray signal
    // must not take a real result away.
    const int count = FResultList.Count();
    if (count == 0 || !FResultList.Item(count - 1)->IsSeeMore) return;
    if (!Synchronize([this] { FPresenter->SeeMoreRowRemoved(); })) return;
    FResultList.Delete(count - 1);
    FResultList.OrderRest();
    // In batches: the list stays answering while a long rest comes in.
    constexpr int Batch = 50;
    for (int i = FirstRows; i < FResultList.Count(); i += Batch) {
        std::vector<TResultRow> rows;
        for (int j = i; j < std::min(FResultList.Count(), i + Batch); ++j) rows.push_back(RowOf(j));
        if (!HandOverRows(std::move(rows))) return;
        if (Terminated() || CurrentQuery() != query) return;
    }
}

} // namespace qmo
