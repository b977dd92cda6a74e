#include "search/SearchCatalog.h"

#include "shell/ShellCallGuard.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"
#include "ui/Thread.h"

#include <shared_mutex>
#include <utility>

namespace qmo {

namespace {

constexpr DWORD RetryMs = 5000;
constexpr DWORD NotifyBufferBytes = 64 * 1024;

std::mutex CatalogLock;
std::shared_ptr<TSearchCatalog> Catalog;

} // namespace

struct TSearchCatalog::TRoot {
    TSearchFolder Folder;
    // The tree: written by the worker under the exclusive lock, answered from under the shared one.
    std::unique_ptr<TCatalogTree> Tree;
    mutable std::shared_mutex Lock;
    std::atomic<bool> Current{false}; // built and watched, with no build due
    // The watch: user-interface thread only.
    qmo::TKernelHandle Directory;
    qmo::TKernelHandle Event;
    OVERLAPPED Overlapped{};
    bool Armed = false;
    // Left uninitialised: the system writes only what it reports, and 64 KB of zeros per folder
    // would sit in memory for nothing (nine folders: over half a megabyte).
    std::unique_ptr<DWORD[]> Buffer = std::make_unique_for_overwrite<DWORD[]>(NotifyBufferBytes / sizeof(DWORD));
    // Under the catalog's work lock: whether a watch stands, and the work queued for the worker.
    bool Watched = false;
    bool BuildDue = false;
    std::set<std::wstring> RelistDue; // folders below the root, empty text for the root itself
    // Entries below the root whose attributes or contents changed: listed anew when they are folders.
    std::set<std::wstring> ModifiedDue;
};

// A worker ends when it finds no work; the catalog starts the next one when work comes again.
class TSearchCatalog::TWorker final : public TThread {
public:
    explicit TWorker(TSearchCatalog& owner) : FOwner(owner) {}

protected:
    void Execute() override { FOwner.Work(*this); }

private:
    TSearchCatalog& FOwner;
};

TSearchCatalog::TSearchCatalog(std::vector<TSearchFolder> folders, DWORD startDelayMs) : FStartDelayMs(startDelayMs) {
    for (TSearchFolder& folder : folders) {
        auto root = std::make_unique<TRoot>();
        root->Folder = std::move(folder);
        FRoots.push_back(std::move(root));
    }
}

TSearchCatalog::~TSearchCatalog() { Stop(); }

void TSearchCatalog::Start() {
    if (FState != TState::New) return;
    FState = TState::Started;
    // Without a timer to wait with, at once rather than never.
    if (!FStartDelayMs || !WatchUnwatchedIn(FStartDelayMs)) WatchUnwatched();
}

void TSearchCatalog::Stop() {
    if (FState == TState::Stopped) return;
    const bool started = FState == TState::Started;
    FState = TState::Stopped;
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        FStopping = true;
        for (auto& root : FRoots) {
            root->BuildDue = false;
            root->RelistDue.clear();
            root->ModifiedDue.clear();
        }
    }
    if (!started) return; // nothing watched, no worker: nothing of the loop's to undo
    if (FWorker) FWorker->Terminate();
    if (FTimer) {
        Application.UnwatchHandle(FTimer.Get());
        ::CancelWaitableTimer(FTimer.Get());
    }
    for (auto& root : FRoots) Unwatch(*root);
    ReapWorker();
}

bool TSearchCatalog::Answer(const TSearchFolder& folder, std::wstring_view text, const TCatalogTree::TReport& report,
                            const std::function<bool()>& stopped) const {
    for (const auto& root : FRoots) {
        if (root->Folder.Path != folder.Path || root->Folder.WholeTree != folder.WholeTree) continue;
        if (!root->Current) return false;
        std::shared_lock<std::shared_mutex> lock(root->Lock);
        if (!root->Current || !root->Tree) return false;
        (void)root->Tree->Find(text, report, stopped);
        return true;
    }
    return false;
}

bool TSearchCatalog::Complete() const {
    for (const auto& root : FRoots)
        if (!root->Folder.Path.empty() && !root->Current) return false;
    return true;
}

size_t TSearchCatalog::EntryCount() const {
    size_t count = 0;
    for (const auto& root : FRoots) {
        std::shared_lock<std::shared_mutex> lock(root->Lock);
        if (root->Tree) count += root->Tree->EntryCount();
    }
    return count;
}

size_t TSearchCatalog::Bytes() const {
    size_t bytes = sizeof(*this);
    for (const auto& root : FRoots) {
        std::shared_lock<std::shared_mutex> lock(root->Lock);
        bytes += sizeof(TRoot) + NotifyBufferBytes;
        if (root->Tree) bytes += root->Tree->Bytes();
    }
    return bytes;
}

// The start delay's end, and every retry: watches what is not watched yet and has it built.
void TSearchCatalog::WatchUnwatched() {
    bool retry = false, build = false;
    for (auto& root : FRoots) {
        if (root->Folder.Path.empty() || root->Directory) continue;
        // Watched before listed: what changes during the listing waits in the notification buffer.
        if (Watch(*root)) {
            std::lock_guard<std::mutex> lock(FWorkLock);
            root->BuildDue = true;
            build = true;
        } else {
            retry = true;
        }
    }
    if (retry) (void)WatchUnwatchedIn(RetryMs);
    if (build) StartWorker();
}

bool TSearchCatalog::Watch(TRoot& root) {
    Unwatch(root);
    root.Directory.Reset(::CreateFileW(root.Folder.Path.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!root.Directory) return false;
    if (!root.Event) root.Event.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!root.Event || !Arm(root)) {
        root.Directory.Reset();
        return false;
    }
    std::lock_guard<std::mutex> lock(FWorkLock);
    root.Watched = true;
    return true;
}

bool TSearchCatalog::Arm(TRoot& root) {
    root.Overlapped = {};
    root.Overlapped.hEvent = root.Event.Get();
    // Attributes too: a folder marked read-only or system has its desktop.ini counted from then on.
    root.Armed =
        ::ReadDirectoryChangesW(root.Directory.Get(), root.Buffer.get(), NotifyBufferBytes, root.Folder.WholeTree,
                                FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                    FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE,
                                nullptr, &root.Overlapped, nullptr) != FALSE;
    // Only the application's loop waits for watched handles; modal loops (menus, message boxes)
    // and the waits for a thread do not: changes made meanwhile wait in the buffer until the
    // application's loop runs again, and a buffer that overflowed meanwhile has the folder built
    // again.
    if (root.Armed) Application.WatchHandle(root.Event.Get(), [this, &root] { TakeNotifications(root); });
    return root.Armed;
}

void TSearchCatalog::Unwatch(TRoot& root) {
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        root.Watched = false;
        root.Current = false;
    }
    if (root.Event) Application.UnwatchHandle(root.Event.Get());
    if (root.Armed) {
        // The buffer must outlive the request: cancel and let it complete before reusing it. Only
        // the cancellation is waited for, never the disk.
        ::CancelIoEx(root.Directory.Get(), &root.Overlapped);
        DWORD bytes = 0;
        (void)::GetOverlappedResult(root.Directory.Get(), &root.Overlapped, &bytes, TRUE);
        root.Armed = false;
    }
    root.Directory.Reset();
}

// Runs in the user-interface thread's message loop, so it only reads the buffer out into the
// folders to list again, arms the watch again and leaves the listing to the worker.
void TSearchCatalog::TakeNotifications(TRoot& root) {
    DWORD bytes = 0;
    const bool ok = ::GetOverlappedResult(root.Directory.Get(), &root.Overlapped, &bytes, FALSE) != FALSE;
    root.Armed = false;
    ::ResetEvent(root.Event.Get());
    if (!ok || bytes == 0) {
        // Too many changes for the buffer, or the watch broke: what changed is unknown.
        if (Watch(root)) {
            {
                std::lock_guard<std::mutex> lock(FWorkLock);
                root.BuildDue = true;
            }
            StartWorker();
        } else {
            Unwatch(root);
            (void)WatchUnwatchedIn(RetryMs);
        }
        return;
    }
    // The folders to list again, read out before the buffer is handed back for the next changes.
    std::set<std::wstring> folders, modified;
    const auto* p = reinterpret_cast<const uint8_t*>(root.Buffer.get());
    for (;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(p);
        const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        const size_t slash = name.rfind(L'\\');
        const std::wstring_view leaf = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
        // Of the modifications, a desktop.ini's contents matter, and a folder's attributes (its
        // read-only or system mark decides whether its desktop.ini counts). The notification says
        // neither which changed nor whether the entry is a folder, and the disk is not asked here:
        // the worker relists the entry if its tree holds it as a folder. A file's writes change no
        // name.
        if (info->Action != FILE_ACTION_MODIFIED || SameTextOrdinal(leaf, L"desktop.ini"))
            folders.emplace(slash == std::wstring_view::npos ? std::wstring() : std::wstring(name.substr(0, slash)));
        else modified.emplace(name);
        if (!info->NextEntryOffset) break;
        p += info->NextEntryOffset;
    }
    if (!Arm(root)) {
        Unwatch(root);
        (void)WatchUnwatchedIn(RetryMs);
        return;
    }
    if (folders.empty() && modified.empty()) return;
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        root.RelistDue.merge(folders);
        root.ModifiedDue.merge(modified);
    }
    StartWorker();
}

// A waitable timer that the message loop waits for: no thread and no window for the wait.
bool TSearchCatalog::WatchUnwatchedIn(DWORD ms) {
    if (FState != TState::Started) return false;
    if (!FTimer) FTimer.Reset(::CreateWaitableTimerW(nullptr, FALSE, nullptr));
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000; // relative, in 100 ns
    if (!FTimer || !::SetWaitableTimer(FTimer.Get(), &due, 0, nullptr, nullptr, FALSE)) return false;
    Application.WatchHandle(FTimer.Get(), [this] { WatchUnwatched(); });
    return true;
}

void TSearchCatalog::StartWorker() {
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        if (FStopping || FWorkerBusy) return; // the running worker looks for work before it ends
        FWorkerBusy = true;
    }
    // The last worker has found no work and left its loop: only its return is left to wait for.
    ReapWorker();
    FWorker = std::make_unique<TWorker>(*this);
    Application.WatchHandle(FWorker->Handle(), [this] { WorkerEnded(); });
    FWorker->Start();
}

void TSearchCatalog::ReapWorker() {
    if (!FWorker) return;
    Application.UnwatchHandle(FWorker->Handle());
    (void)FWorker->WaitFor();
    FWorker.reset();
}

void TSearchCatalog::WorkerEnded() {
    ReapWorker();
    // A worker that failed may have left work of other folders behind.
    bool left = false;
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        for (const auto& root : FRoots)
            left = left || root->BuildDue || !root->RelistDue.empty() || !root->ModifiedDue.empty();
    }
    if (left) StartWorker();
}

void TSearchCatalog::Work(const TWorker& worker) {
    // Background mode lowers both CPU and I/O priority; where it is missing, CPU priority alone.
    if (!::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN))
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    TShellCallGuard guard;
    const std::function<bool()> stopped = [&worker] { return worker.Terminated(); };
    try {
        for (;;) {
            TRoot* root = nullptr;
            bool build = false;
            std::set<std::wstring> folders, modified;
            {
                std::lock_guard<std::mutex> lock(FWorkLock);
                if (!worker.Terminated()) {
                    for (auto& candidate : FRoots) {
                        if (!candidate->BuildDue && candidate->RelistDue.empty() && candidate->ModifiedDue.empty())
                            continue;
                        root = candidate.get();
                        break;
                    }
                }
                if (!root) {
                    FWorkerBusy = false;
                    return;
                }
                build = std::exchange(root->BuildDue, false);
                folders = std::exchange(root->RelistDue, {}); // a build sees those changes too
                modified = std::exchange(root->ModifiedDue, {});
            }
            if (build) Rebuild(*root, stopped);
            else Relist(*root, folders, modified, stopped);
        }
    } catch (...) {
        TraceCaught();
        std::lock_guard<std::mutex> lock(FWorkLock);
        FWorkerBusy = false;
    }
}

void TSearchCatalog::Rebuild(TRoot& root, const std::function<bool()>& stopped) {
    auto tree = std::make_unique<TCatalogTree>(root.Folder.Path, root.Folder.WholeTree);
    if (!tree->Build(stopped)) return;
    {
        std::unique_lock<std::shared_mutex> lock(root.Lock);
        tree = std::exchange(root.Tree, std::move(tree)); // the old one is freed outside the lock
    }
    {
        // Not current when the watch broke meanwhile: that queued another build.
        std::lock_guard<std::mutex> lock(FWorkLock);
        root.Current = root.Watched && !root.BuildDue && !FStopping;
    }
    ++FChanges;
}

void TSearchCatalog::Relist(TRoot& root, const std::set<std::wstring>& folders, const std::set<std::wstring>& modified,
                            const std::function<bool()>& stopped) {
    {
        std::unique_lock<std::shared_mutex> lock(root.Lock);
        if (!root.Tree) return;
        for (const std::wstring& folder : folders) root.Tree->Relist(folder, stopped);
        for (const std::wstring& entry : modified)
            if (!folders.count(entry)) root.Tree->RelistIfListed(entry, stopped);
    }
    // Renames leave their old names in the pool; past a point, listing afresh is cheaper to keep.
    // (Only this thread changes the tree, so it reads it here without the lock.)
    if (root.Tree->MostlyStale()) Rebuild(root, stopped);
    ++FChanges;
}

void StartSearchCatalog(DWORD startDelayMs) {
    std::shared_ptr<TSearchCatalog> catalog;
    {
        std::lock_guard<std::mutex> lock(CatalogLock);
        if (Catalog) return;
        Catalog = std::make_shared<TSearchCatalog>(SearchFoldersFromSettings(), startDelayMs);
        catalog = Catalog;
    }
    catalog->Start();
}

void StopSearchCatalog() {
    std::shared_ptr<TSearchCatalog> catalog;
    {
        std::lock_guard<std::mutex> lock(CatalogLock);
        catalog = std::move(Catalog);
        Catalog.reset();
    }
    if (catalog) catalog->Stop();
}

std::shared_ptr<TSearchCatalog> CurrentSearchCatalog() {
    std::lock_guard<std::mutex> lock(CatalogLock);
    return Catalog;
}

} // namespace qmo
