// The resident program's catalog of the search folders: for each folder of the folder walk, a
// tree of what the walk would see (TCatalogTree), built once at low CPU and I/O priority and then
// kept current from the folder's change notifications (whole trees watched with their subtree;
// attribute changes among them, since a folder's read-only or system mark decides whether its
// desktop.ini names anything).
// A notification lost to an overflowing buffer, or a watch that breaks, has that folder listed
// again from scratch; a folder that cannot be watched is tried again every few seconds.
//
// The folder walk asks it per folder (Answer) and walks itself where it gets no answer: before
// the folder is built, while it cannot be watched, after the catalog stopped.
//
// No thread of its own waits for the notifications: the user-interface thread's message loop
// waits for them (TApplication::WatchHandle) together with its messages, takes each batch (a
// read-out of the buffer, no disk access) and arms the watch again. The watches must be armed by
// that long-lived thread: a thread's pending directory reads are cancelled when it exits. The
// disk work (builds, relistings) goes to a short-lived worker, one at a time, that ends when
// nothing is left to do; so an idle catalog, built and watched, runs no thread at all.
//
// Owned through a shared pointer: the program's one catalog by Start/StopSearchCatalog, and for
// the length of a walk by each walk that asks it. Start, Stop and the watches: the user-interface
// thread (the last owner may free it on any thread once it is stopped). Answer, Complete,
// EntryCount, Bytes, Changes: any thread.
#pragma once

#include "search/CatalogTree.h"
#include "search/SearchFolder.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qmo {

class TSearchCatalog {
public:
    // Builds after startDelayMs, so that the program's own start-up goes first.
    explicit TSearchCatalog(std::vector<TSearchFolder> folders, DWORD startDelayMs = 0);
    // Stops it first when that has not been done (then on the user-interface thread only).
    ~TSearchCatalog();
    TSearchCatalog(const TSearchCatalog&) = delete;
    TSearchCatalog& operator=(const TSearchCatalog&) = delete;

    // Watches the folders and has them built, after the start delay; only the first call counts.
    void Start();
    // Cancels the watches and the retry, ends the worker within the time one directory entry
    // takes and waits for it; afterwards the catalog answers nothing. Only the first call counts.
    void Stop();

    // Reports the matches in `folder` (by path and depth) and returns true when that folder is
    // built and watched; false, reporting nothing, otherwise.
    bool Answer(const TSearchFolder& folder, std::wstring_view text, const TCatalogTree::TReport& report,
                const std::function<bool()>& stopped) const;

    // Every folder with a path built and watched.
    [[nodiscard]] bool Complete() const;
    [[nodiscard]] size_t EntryCount() const;
    [[nodiscard]] size_t Bytes() const;
    // Counts the batches of notifications applied and the folders listed anew from scratch.
    [[nodiscard]] unsigned Changes() const noexcept { return FChanges; }

private:
    struct TRoot;
    class TWorker;
    enum class TState { New, Started, Stopped };

    // User-interface thread.
    void WatchUnwatched();
    bool Watch(TRoot& root);
    bool Arm(TRoot& root);
    void Unwatch(TRoot& root);
    void TakeNotifications(TRoot& root);
    // Has WatchUnwatched called after `ms`; false when no timer could be set.
    bool WatchUnwatchedIn(DWORD ms);
    void StartWorker();
    void ReapWorker();
    void WorkerEnded();
    // The worker.
    void Work(const TWorker& worker);
    void Rebuild(TRoot& root, const std::function<bool()>& stopped);
    void Relist(TRoot& root, const std::set<std::wstring>& folders, const std::set<std::wstring>& modified,
                const std::function<bool()>& stopped);

    std::vector<std::unique_ptr<TRoot>> FRoots;
    DWORD FStartDelayMs;
    std::atomic<unsigned> FChanges{0};
    TState FState = TState::New; // user-interface thread
    qmo::TKernelHandle FTimer; // the start delay, then the retries of folders that could not be watched
    std::unique_ptr<TWorker> FWorker; // user-interface thread; kept until its thread has ended
    // Guards the work queued in the roots, each root's Watched, FWorkerBusy and FStopping.
    std::mutex FWorkLock;
    bool FWorkerBusy = false; // a worker takes queued work; cleared by it when it finds none
    bool FStopping = false;
};

// The program's catalog over the folders of the settings: made and started once, stopped and
// waited for (within the time one directory entry takes) at the end. User-interface thread.
void StartSearchCatalog(DWORD startDelayMs);
void StopSearchCatalog();
// The running catalog, or none. Any thread.
std::shared_ptr<TSearchCatalog> CurrentSearchCatalog();

} // namespace qmo
