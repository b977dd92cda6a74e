// The search coordinator (the design's TSearchThr) of one results list: waits until the typed
// text has been stable for more than 700 ms, runs the two sources of a search side by side,
// orders what they found and hands the rows, as copies, to its presenter (the results list) on
// the user-interface thread, 19 at first and the rest when the list asks for them
// (RequestShowMore). A new text abandons the search in progress.
//
// Created by the list on its first text and freed with it (on the user-interface thread, which
// keeps serving the hand-overs while it waits for the end). SetQuery and RequestShowMore:
// user-interface thread; AddResults (the sink): the sources' threads; everything else runs on the
// coordinator's own thread.
#pragma once

#include "search/FileList.h"
#include "search/SearchPresenter.h"
#include "search/SearchSource.h"
#include "ui/Thread.h"
#include "UniqueHandle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qmo {

class TSearchCoordinator : public TThread, public TSearchSink {
public:
    // Creates and starts the two sources of one search for the text, reporting to `sink`; either
    // may be left empty. The default makes the folder walk, then the index source.
    using TSourceFactory =
        std::function<void(const std::wstring& text, TSearchSink* sink, std::unique_ptr<TSearchSource>& walk,
                           std::unique_ptr<TSearchSource>& index)>;

    // Milliseconds from any fixed start; the debounce measures the typing pause with it. The
    // default is GetTickCount64; tests pass a clock they move themselves. Read on the
    // coordinator's thread and, in SetQuery, on the user-interface thread.
    using TClock = std::function<ULONGLONG()>;

    // Starts at once. Without a presenter it only collects what sources report to it: it must
    // then never be given a query.
    explicit TSearchCoordinator(TSearchPresenter* presenter, TSourceFactory sources = {}, TClock clock = {});
    ~TSearchCoordinator() override;

    static constexpr DWORD DebounceMs = 700;
    static constexpr int FirstRows = 19;

    void SetQuery(const std::wstring& text);
    // The rest of the rows after the "See more results..." item, when the list ends in it.
    void RequestShowMore();
    // TSearchSink: in order, under one hold of the list lock.
    void AddResults(std::vector<TFoundResult>&& results) override;

    // What the sources reported, for a look while no search runs (tests).
    [[nodiscard]] TFileList& ResultList() noexcept { return FResultList; }

    static void DefaultSources(const std::wstring& text, TSearchSink* sink, std::unique_ptr<TSearchSource>& walk,
                               std::unique_ptr<TSearchSource>& index);

protected:
    void Execute() override;

private:
    [[nodiscard]] std::wstring CurrentQuery();
    void RunSearch(const std::wstring& query);
    void Present(const std::wstring& query);
    void ShowMore(const std::wstring& query);
    // The entry's row, by value.
    [[nodiscard]] TResultRow RowOf(int index) const;
    // The rows, handed over by value in one visit to the user-interface thread, so that the first
    // screen of results is drawn once; false when the hand-over did not run.
    bool HandOverRows(std::vector<TResultRow> rows);
    // Under FListLock.
    void AddLocked(std::unique_ptr<TFileItem> item, TResultSource source);

    TSearchPresenter* FPresenter;
    TSourceFactory FSources;
    TClock FClock;
    std::wstring FQuery;
    ULONGLONG FQueryTime = 0;
    bool FQuerySet = false; // SetQuery has run at least once
    qmo::TCriticalSection FQueryLock;
    qmo::TCriticalSection FListLock;
    TFileList FResultList;
    std::vector<std::wstring> FUserProgramKeys; // sorted by key, while the list collects
    qmo::TKernelHandle FShowMoreEvent; // auto-reset, this coordinator's own
    // Auto-reset, set by SetQuery: a new text wakes the thread at once, which otherwise sleeps
    // until the typing pause ends or, with nothing to do, until it is told something.
    qmo::TKernelHandle FQueryEvent;
};

} // namespace qmo
