// The resident program's catalog of the search folders: for each folder of the folder walk, a
// tree of what the walk would see (TCatalogTree), built once at low CPU and I/O priority and then
// kept current from the folder's change notifications (whole trees watched with their subtree;
// attribute changes among them, since a folder's read-only or system mark decides whether its
// desktop.ini names anything).
//
// Kept between runs: written (to a temporary file moved into place) once built and after changes,
// and read back at the start, so that searches answer from it at once; each folder is then
// compared with the disk in the background (a folder whose last-write time and marks are the
// same is not listed again) and watched as usual. Until its folder has been compared, an answer
// may be as old as the file: an entry made or removed while the program was not running shows
// up, or goes, within the time the comparison takes. A file that is missing, damaged or not ours
// is passed over and the catalog built afresh.
//
// Never in a search's way. The folder walk asks it per folder (Answer) and walks itself where it
// gets no answer: before the folder is built or read, while it cannot be watched, when changes
// were lost (until it has been compared with the disk again), after the catalog stopped. Within
// an answered folder, the subfolders with changes told but not yet listed (queued, being listed,
// or still unread in the notification buffer) and those whose listing failed are handed back
// for the walk to list. The worker lists on a copy of the tree and swaps it in, so an answer
// never waits for it; while a search walks for itself, the worker waits.
//
// No thread of its own waits for the notifications: the user-interface thread's message loop
// waits for them (TApplication::WatchHandle) together with its messages, takes each batch (a
// read-out of the buffer, no disk access) and arms the watch again. The watches must be armed by
// that long-lived thread: a thread's pending directory reads are cancelled when it exits. The
// disk work (reading the kept file, builds, comparisons, relistings, writing the file) goes to a
// short-lived worker, one at a time, that ends when nothing is left to do; so an idle catalog,
// built and watched, runs no thread at all.
//
// Owned through a shared pointer: the program's one catalog by Start/StopSearchCatalog, and for
// the length of a walk by each walk that asks it. Start, Stop and the watches: the user-interface
// thread (the last owner may free it on any thread once it is stopped). Answer, Complete,
// Answering, EntryCount, Bytes, Changes, Saves, WalkBegins/WalkEnds: any thread.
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
    // Builds (or compares with the disk) after startDelayMs, so that the program's own start-up
    // goes first. With a kept file, reads it at once at the start and writes it after changes.
    explicit TSearchCatalog(std::vector<TSearchFolder> folders, DWORD startDelayMs = 0, std::wstring keptFile = {});
    // Stops it first when that has not been done (then on the user-interface thread only).
    ~TSearchCatalog();
    TSearchCatalog(const TSearchCatalog&) = delete;
    TSearchCatalog& operator=(const TSearchCatalog&) = delete;

    // Reads the kept file, watches the folders and has them built or compared, after the start
    // delay; only the first call counts.
    void Start();
    // Cancels the watches and the retry, ends the worker within the time one directory entry
    // takes and waits for it, and writes the kept file if changes are not in it yet; afterwards
    // the catalog answers nothing. Only the first call counts.
    void Stop();

    // Reports the matches in `folder` (by path and depth) and returns true when it answers for
    // that folder; `walk` then receives the folders below it (full paths, each ending in a
    // backslash, to be listed with their subfolders for a whole tree) that it leaves to the
    // caller. False, reporting nothing, when the caller is to walk the whole folder. Never waits
    // for the catalog's work; `stopped` is checked at every entry.
    bool Answer(const TSearchFolder& folder, std::wstring_view text, const TCatalogData::TReport& report,
                const std::function<bool()>& stopped, std::vector<std::wstring>& walk) const;

    // A search walks a folder itself from WalkBegins to WalkEnds: the worker waits meanwhile.
    void WalkBegins() const noexcept { ++FWalking; }
    void WalkEnds() const noexcept { --FWalking; }

    // Every folder with a path built or compared with the disk since the start, and watched.
    [[nodiscard]] bool Complete() const;
    // Every folder with a path answered for (built, or read from the kept file).
    [[nodiscard]] bool Answering() const;
    [[nodiscard]] size_t EntryCount() const;
    [[nodiscard]] size_t Bytes() const;
    // Counts the trees swapped in: builds, comparisons, batches of relistings, the kept file read.
    [[nodiscard]] unsigned Changes() const noexcept { return FChanges; }
    // Counts the kept file written.
    [[nodiscard]] unsigned Saves() const noexcept { return FSaves; }

private:
    struct TRoot;
    class TWorker;
    enum class TState { New, Started, Stopped };
    enum class TJob { None, Load, Build, Check, Relist, Retry };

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
    void Load();
    bool Save();
    // Under FWorkLock.
    [[nodiscard]] bool SavableLocked() const;

    std::vector<std::unique_ptr<TRoot>> FRoots;
    DWORD FStartDelayMs;
    std::wstring FKeptFile;
    std::atomic<unsigned> FChanges{0};
    std::atomic<unsigned> FSaves{0};
    mutable std::atomic<int> FWalking{0};
    TState FState = TState::New; // user-interface thread
    qmo::TKernelHandle FTimer; // the start delay, then the retries of folders that could not be watched or listed
    DWORD FFailedRetryMs = 5000; // the next retry of folders whose listing failed (user-interface thread)
    std::unique_ptr<TWorker> FWorker; // user-interface thread; kept until its thread has ended
    // Guards the roots' trees, their state and the work queued in them, FWorkerBusy, FStopping,
    // FLoadDue, FUnsaved and FLastSave. Held for moments only: never over disk work.
    mutable std::mutex FWorkLock;
    bool FWorkerBusy = false; // a worker takes queued work; cleared by it when it finds none
    bool FStopping = false;
    bool FLoadDue = false;
    bool FUnsaved = false; // trees swapped in since the kept file was last written
    ULONGLONG FLastSave = 0;
};

// A path below `root` as a notification gives it (relative, possibly with short 8.3 names), as
// the folders are named in listings: its long form where it exists; where it does not, its
// nearest existing ancestor's long form followed by the rest. Any thread; reads the disk.
std::wstring LongRelativePath(const std::wstring& root, std::wstring_view relative);

// The program's catalog over the folders of the settings, kept in the user's local application
// data: made and started once, stopped and waited for (within the time one directory entry
// takes) at the end. User-interface thread.
void StartSearchCatalog(DWORD startDelayMs);
void StopSearchCatalog();
// The running catalog, or none. Any thread.
std::shared_ptr<TSearchCatalog> CurrentSearchCatalog();
// Where the program keeps its catalog between runs; empty when the folder is unknown.
std::wstring KeptSearchCatalogFile();

} // namespace qmo
