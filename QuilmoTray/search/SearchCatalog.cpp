#include "search/SearchCatalog.h"

#include "settings/MRUList.h"
#include "shell/ShellCallGuard.h"
#include "shell/SystemPaths.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"
#include "ui/Thread.h"

#include <shlobj.h>

#include <algorithm>
#include <utility>

namespace qmo {

namespace {

constexpr DWORD RetryMs = 5000;
// A folder whose listing keeps failing (one the user may not list, a share that is away) is tried
// again after RetryMs, then at doubling intervals up to this; searches walk it meanwhile.
constexpr DWORD MaxFailedRetryMs = 10 * 60 * 1000;
constexpr DWORD NotifyBufferBytes = 64 * 1024;
// Changes after the first write wait this long for the next: a busy folder is not written out at
// every batch. What is left unwritten at the end is written by Stop.
constexpr ULONGLONG SaveIntervalMs = 5 * 60 * 1000;
constexpr ULONGLONG MaxKeptFileBytes = 1ull << 30;

std::mutex CatalogLock;
std::shared_ptr<TSearchCatalog> Catalog;

std::wstring ParentOf(std::wstring_view relative) {
    const size_t slash = relative.rfind(L'\\');
    return slash == std::wstring_view::npos ? std::wstring() : std::wstring(relative.substr(0, slash));
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    qmo::TKernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 ||
        static_cast<ULONGLONG>(size.QuadPart) > MaxKeptFileBytes)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 24));
        if (!::ReadFile(file.Get(), bytes.data() + done, want, &read, nullptr) || read == 0) return false;
        done += read;
    }
    return true;
}

} // namespace

struct TSearchCatalog::TRoot {
    TSearchFolder Folder;
    // Under the work lock. The tree answered from, swapped whole by the worker.
    std::shared_ptr<const TCatalogTree> Tree;
    bool Trusted = false; // answers hold: built or read, and no changes lost since
    bool Checked = false; // built or compared with the disk since the start
    bool Watched = false;
    bool BuildDue = false; // a build, or a comparison with the disk where a tree is there
    bool RetryDue = false; // folders whose listing failed, to be listed again
    std::set<std::wstring> RelistDue; // folders below the root, empty text for the root itself
    // Entries below the root whose attributes or contents changed: listed anew when they are folders.
    std::set<std::wstring> ModifiedDue;
    std::vector<std::wstring> Working; // what the worker lists now, as RelistDue had it
    // The watch: user-interface thread only. The event is made with the root and lives as long,
    // so that Answer may look at it from any thread.
    qmo::TKernelHandle Directory;
    qmo::TKernelHandle Event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED Overlapped{};
    bool Armed = false;
    // Left uninitialised: the system writes only what it reports, and 64 KB of zeros per folder
    // would sit in memory for nothing (nine folders: over half a megabyte).
    std::unique_ptr<DWORD[]> Buffer = std::make_unique_for_overwrite<DWORD[]>(NotifyBufferBytes / sizeof(DWORD));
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

TSearchCatalog::TSearchCatalog(std::vector<TSearchFolder> folders, DWORD startDelayMs, std::wstring keptFile)
    : FStartDelayMs(startDelayMs), FKeptFile(std::move(keptFile)) {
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
    if (!FKeptFile.empty()) {
        {
            std::lock_guard<std::mutex> lock(FWorkLock);
            FLoadDue = true;
        }
        StartWorker();
    }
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
        FLoadDue = false;
        for (auto& root : FRoots) {
            root->BuildDue = root->RetryDue = false;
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
    bool save = false;
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        save = !FKeptFile.empty() && FUnsaved && SavableLocked();
    }
    if (save) (void)Save();
}

bool TSearchCatalog::Answer(const TSearchFolder& folder, std::wstring_view text, const TCatalogData::TReport& report,
                            const std::function<bool()>& stopped, std::vector<std::wstring>& walk) const {
    for (const auto& root : FRoots) {
        if (root->Folder.Path != folder.Path || root->Folder.WholeTree != folder.WholeTree) continue;
        // Changes the loop has not read out yet: which folders they touch is not known. (Looked
        // at before the queued work: the loop queues a batch before it resets the event. Set
        // without a watch, the event only follows a cancelled one, and the folder is walked then
        // anyway.)
        if (::WaitForSingleObject(root->Event.Get(), 0) == WAIT_OBJECT_0) return false;
        std::shared_ptr<const TCatalogTree> tree;
        std::vector<std::wstring> changed;
        {
            std::lock_guard<std::mutex> lock(FWorkLock);
            if (FStopping || !root->Tree || !root->Trusted) return false;
            tree = root->Tree;
            changed.assign(root->RelistDue.begin(), root->RelistDue.end());
            changed.insert(changed.end(), root->ModifiedDue.begin(), root->ModifiedDue.end());
            changed.insert(changed.end(), root->Working.begin(), root->Working.end());
        }
        // A changed folder is walked from its parent: its own entry there (its localized name,
        // its marks) may be what changed.
        std::vector<uint32_t> skip;
        for (const std::wstring& relative : changed) {
            bool exact = false;
            uint32_t known = tree->KnownFolder(relative, exact);
            if (exact && known != 0) known = tree->Data().Parent(known);
            skip.push_back(known);
        }
        (void)tree->Find(text, report, stopped, skip, &walk);
        return true;
    }
    return false;
}

bool TSearchCatalog::Complete() const {
    std::lock_guard<std::mutex> lock(FWorkLock);
    for (const auto& root : FRoots)
        if (!root->Folder.Path.empty() && !(root->Tree && root->Trusted && root->Checked && root->Watched))
            return false;
    return true;
}

bool TSearchCatalog::Answering() const {
    std::lock_guard<std::mutex> lock(FWorkLock);
    for (const auto& root : FRoots)
        if (!root->Folder.Path.empty() && !(root->Tree && root->Trusted)) return false;
    return true;
}

size_t TSearchCatalog::EntryCount() const {
    std::lock_guard<std::mutex> lock(FWorkLock);
    size_t count = 0;
    for (const auto& root : FRoots)
        if (root->Tree) count += root->Tree->EntryCount();
    return count;
}

size_t TSearchCatalog::Bytes() const {
    std::lock_guard<std::mutex> lock(FWorkLock);
    size_t bytes = sizeof(*this);
    for (const auto& root : FRoots) {
        bytes += sizeof(TRoot) + NotifyBufferBytes;
        if (root->Tree) bytes += root->Tree->Bytes();
    }
    return bytes;
}

// The start delay's end, and every retry: watches what is not watched yet and has it built (or
// compared with the disk), and has the folders whose listing failed listed again.
void TSearchCatalog::WatchUnwatched() {
    bool retry = false, work = false;
    for (auto& root : FRoots) {
        if (root->Folder.Path.empty()) continue;
        if (root->Directory) {
            std::lock_guard<std::mutex> lock(FWorkLock);
            if (root->Tree && root->Tree->Data().AnyFailed()) {
                root->RetryDue = true;
                work = true;
            }
            continue;
        }
        // Watched before listed: what changes during the listing waits in the notification buffer.
        if (Watch(*root)) {
            std::lock_guard<std::mutex> lock(FWorkLock);
            root->BuildDue = true;
            work = true;
        } else {
            retry = true;
        }
    }
    if (retry) (void)WatchUnwatchedIn(RetryMs);
    if (work) StartWorker();
}

bool TSearchCatalog::Watch(TRoot& root) {
    Unwatch(root);
    root.Directory.Reset(::CreateFileW(root.Folder.Path.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!root.Directory) return false;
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
    ::ResetEvent(root.Event.Get());
    // Attributes too: a folder marked read-only or system has its desktop.ini counted from then on.
    root.Armed =
        ::ReadDirectoryChangesW(root.Directory.Get(), root.Buffer.get(), NotifyBufferBytes, root.Folder.WholeTree,
                                FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                    FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_LAST_WRITE,
                                nullptr, &root.Overlapped, nullptr) != FALSE;
    // Only the application's loop waits for watched handles; modal loops (menus, message boxes)
    // and the waits for a thread do not: changes made meanwhile wait in the buffer until the
    // application's loop runs again (searches walk the folder meanwhile: its event is set), and a
    // buffer that overflowed meanwhile has the folder compared with the disk again.
    if (root.Armed) Application.WatchHandle(root.Event.Get(), [this, &root] { TakeNotifications(root); });
    return root.Armed;
}

void TSearchCatalog::Unwatch(TRoot& root) {
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        root.Watched = false;
        root.Trusted = false;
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
// folders to list again, arms the watch again and leaves the listing to the worker. The event
// stays set until the batch is queued, so that a search always sees one or the other.
void TSearchCatalog::TakeNotifications(TRoot& root) {
    DWORD bytes = 0;
    const bool ok = ::GetOverlappedResult(root.Directory.Get(), &root.Overlapped, &bytes, FALSE) != FALSE;
    if (!ok || bytes == 0) {
        // Too many changes for the buffer, or the watch broke: what changed is unknown, and the
        // folder is walked by searches until it has been compared with the disk.
        root.Armed = false;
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
            folders.emplace(ParentOf(name));
        else modified.emplace(name);
        if (!info->NextEntryOffset) break;
        p += info->NextEntryOffset;
    }
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        root.RelistDue.merge(folders);
        root.ModifiedDue.merge(modified);
    }
    root.Armed = false;
    if (!Arm(root)) {
        Unwatch(root);
        (void)WatchUnwatchedIn(RetryMs);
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
    // A worker that failed may have left work of other folders behind; folders whose listing
    // failed are tried again a while later.
    bool left = false, failed = false;
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        left = FLoadDue;
        for (const auto& root : FRoots) {
            left = left || root->BuildDue || root->RetryDue || !root->RelistDue.empty() || !root->ModifiedDue.empty();
            failed = failed || (root->Tree && root->Tree->Data().AnyFailed());
        }
    }
    if (left) {
        StartWorker();
        return;
    }
    if (!failed) {
        FFailedRetryMs = RetryMs;
        return;
    }
    // The retry of folders that cannot be watched comes sooner and tries these too.
    for (const auto& root : FRoots)
        if (!root->Folder.Path.empty() && !root->Directory) return;
    (void)WatchUnwatchedIn(FFailedRetryMs);
    FFailedRetryMs = std::min(FFailedRetryMs * 2, MaxFailedRetryMs);
}

void TSearchCatalog::Work(const TWorker& worker) {
    TShellCallGuard guard;
    // A search that walks a folder itself goes first: the worker waits, at its next entry, until
    // no search walks.
    const std::function<bool()> stopped = [this, &worker] {
        while (FWalking.load() > 0 && !worker.Terminated()) ::WaitForSingleObject(worker.StopEvent(), 5);
        return worker.Terminated();
    };
    bool background = false;
    try {
        for (;;) {
            TRoot* root = nullptr;
            TJob job = TJob::None;
            std::shared_ptr<const TCatalogTree> current;
            std::vector<std::wstring> folders;
            std::set<std::wstring> modified;
            bool save = false;
            {
                std::lock_guard<std::mutex> lock(FWorkLock);
                if (!worker.Terminated() && FLoadDue) {
                    FLoadDue = false;
                    job = TJob::Load;
                }
                for (auto& candidate : FRoots) {
                    if (job != TJob::None || worker.Terminated()) break;
                    TRoot& r = *candidate;
                    if (r.BuildDue) {
                        job = r.Tree ? TJob::Check : TJob::Build;
                        r.BuildDue = false;
                        // A comparison with the disk sees what the notifications told: a change of
                        // names changes its folder's last-write time, and folders with a
                        // desktop.ini are read again anyway.
                        r.Working.assign(r.RelistDue.begin(), r.RelistDue.end());
                        r.Working.insert(r.Working.end(), r.ModifiedDue.begin(), r.ModifiedDue.end());
                        r.RelistDue.clear();
                        r.ModifiedDue.clear();
                    } else if (r.Tree && (!r.RelistDue.empty() || !r.ModifiedDue.empty())) {
                        job = TJob::Relist;
                        folders.assign(r.RelistDue.begin(), r.RelistDue.end());
                        modified = std::exchange(r.ModifiedDue, {});
                        r.Working = folders;
                        r.Working.insert(r.Working.end(), modified.begin(), modified.end());
                        r.RelistDue.clear();
                    } else if (r.Tree && r.RetryDue) {
                        job = TJob::Retry;
                        r.RetryDue = false;
                    }
                    if (job != TJob::None) {
                        root = &r;
                        current = r.Tree;
                    }
                }
                if (job == TJob::None) {
                    save = !worker.Terminated() && !FKeptFile.empty() && FUnsaved && SavableLocked() &&
                        (FLastSave == 0 || ::GetTickCount64() - FLastSave >= SaveIntervalMs);
                    if (!save) {
                        FWorkerBusy = false;
                        return;
                    }
                }
            }
            if (save) {
                (void)Save();
                continue;
            }
            if (job == TJob::Load) {
                // At the thread's normal priority: searches wait for nothing else at the start.
                Load();
                continue;
            }
            // Background mode lowers both CPU and I/O priority; where it is missing, CPU priority alone.
            // Not for a first build: it would take longer than the walk it saves (the worker waits
            // anyway while a search walks).
            if (!background && job != TJob::Build) {
                background = true;
                if (!::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN))
                    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
            }
            std::shared_ptr<TCatalogTree> next;
            bool done = false;
            if (job == TJob::Build) {
                next = std::make_shared<TCatalogTree>(root->Folder.Path, root->Folder.WholeTree);
                done = next->Build(stopped);
            } else {
                // On a copy: searches go on answering from the tree as it was.
                next = std::make_shared<TCatalogTree>(*current);
                if (job == TJob::Check) {
                    done = next->Check(stopped);
                } else if (job == TJob::Relist) {
                    for (const std::wstring& folder : folders)
                        if (!stopped()) next->Relist(LongRelativePath(root->Folder.Path, folder), stopped);
                    for (const std::wstring& entry : modified) {
                        if (stopped()) break;
                        const std::wstring entryPath = LongRelativePath(root->Folder.Path, entry);
                        if (!std::binary_search(folders.begin(), folders.end(), entryPath))
                            next->RelistIfListed(entryPath, stopped);
                    }
                    next->CompactIfWorth();
                    done = !stopped();
                } else {
                    next->RetryFailed(stopped);
                    done = !stopped();
                }
            }
            if (!done) continue; // stopped: the loop ends at its next look for work
            {
                std::lock_guard<std::mutex> lock(FWorkLock);
                root->Tree = std::move(next);
                root->Working.clear();
                if (job == TJob::Build || job == TJob::Check) {
                    // Not trusted when the watch broke meanwhile: that queued another comparison.
                    root->Checked = true;
                    root->Trusted = root->Watched && !root->BuildDue && !FStopping;
                }
                FUnsaved = true;
            }
            ++FChanges;
        }
    } catch (...) {
        TraceCaught();
        std::lock_guard<std::mutex> lock(FWorkLock);
        for (auto& root : FRoots) root->Working.clear();
        FWorkerBusy = false;
    }
}

void TSearchCatalog::Load() {
    std::string bytes;
    std::vector<TKeptRoot> kept;
    // Missing, damaged, cut short or not ours: passed over; the folders are built as if it were not
    // there, and the next write replaces it.
    if (!ReadWholeFile(FKeptFile, bytes) || !DecodeCatalogFile(bytes, kept)) return;
    bytes = {};
    bool loaded = false;
    for (TKeptRoot& k : kept) {
        for (auto& root : FRoots) {
            if (root->Folder.Path.empty() || root->Folder.Path != k.Path || root->Folder.WholeTree != k.WholeTree)
                continue;
            auto tree = std::make_shared<const TCatalogTree>(k.Path, k.WholeTree, std::move(k.Data));
            std::lock_guard<std::mutex> lock(FWorkLock);
            if (FStopping || root->Tree) break; // built already: that is newer
            root->Tree = std::move(tree);
            root->Trusted = true;
            loaded = true;
            break;
        }
    }
    if (loaded) ++FChanges;
}

bool TSearchCatalog::SavableLocked() const {
    for (const auto& root : FRoots)
        if (!root->Folder.Path.empty() && !(root->Tree && root->Checked)) return false;
    return true;
}

bool TSearchCatalog::Save() {
    std::vector<std::shared_ptr<const TCatalogTree>> trees;
    {
        std::lock_guard<std::mutex> lock(FWorkLock);
        if (!SavableLocked()) return false;
        for (const auto& root : FRoots)
            if (root->Tree) trees.push_back(root->Tree);
        FUnsaved = false;
    }
    std::vector<TKeptRootRef> refs;
    for (const auto& tree : trees) refs.push_back({tree->RootPath(), tree->WholeTree(), &tree->Data()});
    const bool written = WriteFileReplacing(FKeptFile, EncodeCatalogFile(refs));
    std::lock_guard<std::mutex> lock(FWorkLock);
    FLastSave = ::GetTickCount64(); // a failed write is not tried again at once either
    if (!written) FUnsaved = true;
    else ++FSaves;
    return written;
}

std::wstring LongRelativePath(const std::wstring& root, std::wstring_view relative) {
    // A short name has a tilde; a path without one is taken as it is, without asking the disk.
    if (relative.find(L'~') == std::wstring_view::npos || root.empty()) return std::wstring(relative);
    std::wstring head(relative), tail;
    for (;;) {
        const std::wstring full = root + head;
        const DWORD size = ::GetLongPathNameW(full.c_str(), nullptr, 0);
        std::wstring longPath(size, L'\0');
        if (size && ::GetLongPathNameW(full.c_str(), longPath.data(), size) == size - 1) {
            longPath.resize(size - 1);
            if (longPath.size() >= root.size() &&
                SameTextOrdinal(std::wstring_view(longPath).substr(0, root.size()), root)) {
                std::wstring result = longPath.substr(root.size());
                if (!result.empty() && result.back() == L'\\') result.pop_back();
                if (!tail.empty()) result += (result.empty() ? L"" : L"\\") + tail;
                return result;
            }
            break;
        }
        if (head.empty()) break;
        const size_t slash = head.rfind(L'\\');
        const std::wstring last = slash == std::wstring::npos ? head : head.substr(slash + 1);
        tail = tail.empty() ? last : last + L"\\" + tail;
        head = slash == std::wstring::npos ? std::wstring() : head.substr(0, slash);
    }
    return std::wstring(relative);
}

std::wstring KeptSearchCatalogFile() {
    const std::wstring local = GetSpecialFolder(CSIDL_LOCAL_APPDATA);
    return local.empty() ? std::wstring() : local + L"Quilmo\\searchcatalog.dat";
}

void StartSearchCatalog(DWORD startDelayMs) {
    std::shared_ptr<TSearchCatalog> catalog;
    {
        std::lock_guard<std::mutex> lock(CatalogLock);
        if (Catalog) return;
        Catalog = std::make_shared<TSearchCatalog>(SearchFoldersFromSettings(), startDelayMs, KeptSearchCatalogFile());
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
