#include "search/SearchCatalog.h"

#include "shell/ShellCallGuard.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <mutex>
#include <set>
#include <shared_mutex>

namespace {

constexpr DWORD RetryMs = 5000;
constexpr DWORD NotifyBufferBytes = 64 * 1024;

std::mutex CatalogLock;
std::shared_ptr<TSearchCatalog> Catalog;

} // namespace

struct TSearchCatalog::TRoot {
    TSearchFolder Folder;
    std::unique_ptr<TCatalogTree> Tree;
    mutable std::shared_mutex Lock;
    std::atomic<bool> Current{false};
    qmo::TKernelHandle Directory;
    qmo::TKernelHandle Event;
    OVERLAPPED Overlapped{};
    bool Armed = false;
    std::vector<DWORD> Buffer = std::vector<DWORD>(NotifyBufferBytes / sizeof(DWORD));

    bool Arm() {
        Overlapped = {};
        Overlapped.hEvent = Event.Get();
        Armed = ::ReadDirectoryChangesW(
                    Directory.Get(), Buffer.data(), NotifyBufferBytes, Folder.WholeTree,
                    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE, nullptr,
                    &Overlapped, nullptr) != FALSE;
        return Armed;
    }
};

TSearchCatalog::TSearchCatalog(std::vector<TSearchFolder> folders, DWORD startDelayMs) : FStartDelayMs(startDelayMs) {
    for (TSearchFolder& folder : folders) {
        auto root = std::make_unique<TRoot>();
        root->Folder = std::move(folder);
        FRoots.push_back(std::move(root));
    }
}

TSearchCatalog::~TSearchCatalog() {
    Terminate();
    WaitFor();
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
        bytes += sizeof(TRoot) + root->Buffer.capacity() * sizeof(DWORD);
        if (root->Tree) bytes += root->Tree->Bytes();
    }
    return bytes;
}

bool TSearchCatalog::Watch(TRoot& root) {
    Unwatch(root);
    root.Directory.Reset(::CreateFileW(root.Folder.Path.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    if (!root.Directory) return false;
    if (!root.Event) root.Event.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!root.Event || !root.Arm()) {
        root.Directory.Reset();
        return false;
    }
    return true;
}

void TSearchCatalog::Unwatch(TRoot& root) {
    root.Current = false;
    if (root.Armed) {
        // The buffer must outlive the request: cancel and let it complete before reusing it.
        ::CancelIoEx(root.Directory.Get(), &root.Overlapped);
        DWORD bytes = 0;
        (void)::GetOverlappedResult(root.Directory.Get(), &root.Overlapped, &bytes, TRUE);
        root.Armed = false;
    }
    root.Directory.Reset();
}

void TSearchCatalog::Rebuild(TRoot& root) {
    auto tree = std::make_unique<TCatalogTree>(root.Folder.Path, root.Folder.WholeTree);
    if (!tree->Build([this] { return Terminated(); })) return;
    std::unique_lock<std::shared_mutex> lock(root.Lock);
    root.Tree = std::move(tree);
    root.Current = root.Armed;
    ++FChanges;
}

void TSearchCatalog::TakeNotifications(TRoot& root) {
    DWORD bytes = 0;
    const bool ok = ::GetOverlappedResult(root.Directory.Get(), &root.Overlapped, &bytes, FALSE) != FALSE;
    root.Armed = false;
    ::ResetEvent(root.Event.Get());
    if (!ok || bytes == 0) {
        // Too many changes for the buffer, or the watch broke: what changed is unknown.
        if (Watch(root)) Rebuild(root);
        else Unwatch(root);
        return;
    }
    // The folders to list again, read out before the buffer is handed back for the next changes.
    std::set<std::wstring> folders;
    const auto* p = reinterpret_cast<const uint8_t*>(root.Buffer.data());
    for (;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(p);
        const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        const size_t slash = name.rfind(L'\\');
        const std::wstring_view leaf = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
        // Only a desktop.ini's contents matter; other writes change no name.
        if (info->Action != FILE_ACTION_MODIFIED || SameTextOrdinal(leaf, L"desktop.ini"))
            folders.emplace(slash == std::wstring_view::npos ? std::wstring() : std::wstring(name.substr(0, slash)));
        if (!info->NextEntryOffset) break;
        p += info->NextEntryOffset;
    }
    if (!root.Arm()) {
        Unwatch(root);
        return;
    }
    if (folders.empty()) return;
    {
        std::unique_lock<std::shared_mutex> lock(root.Lock);
        if (!root.Tree) return;
        for (const std::wstring& folder : folders) root.Tree->Relist(folder, [this] { return Terminated(); });
    }
    // Renames leave their old names in the pool; past a point, listing afresh is cheaper to keep.
    if (root.Tree->MostlyStale()) Rebuild(root);
    ++FChanges;
}

void TSearchCatalog::Execute() {
    if (FStartDelayMs && ::WaitForSingleObject(StopEvent(), FStartDelayMs) == WAIT_OBJECT_0) return;
    // Background mode lowers both CPU and I/O priority; where it is missing, CPU priority alone.
    if (!::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN))
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    TShellCallGuard guard;
    try {
        // Watched before listed: what changes during the listing waits in the notification buffer.
        for (auto& root : FRoots) {
            if (Terminated()) break;
            if (!root->Folder.Path.empty() && Watch(*root)) Rebuild(*root);
        }
        while (!Terminated()) {
            std::vector<HANDLE> waits{StopEvent()};
            std::vector<TRoot*> armed;
            bool retry = false;
            for (auto& root : FRoots) {
                if (root->Folder.Path.empty()) continue;
                if (root->Armed) {
                    waits.push_back(root->Event.Get());
                    armed.push_back(root.get());
                } else {
                    retry = true;
                }
            }
            const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                                          retry ? RetryMs : INFINITE);
            if (Terminated() || result == WAIT_OBJECT_0) break;
            if (result == WAIT_TIMEOUT) {
                for (auto& root : FRoots)
                    if (!root->Folder.Path.empty() && !root->Armed && !Terminated() && Watch(*root)) Rebuild(*root);
            } else if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + waits.size()) {
                TakeNotifications(*armed[result - WAIT_OBJECT_0 - 1]);
            } else {
                ::WaitForSingleObject(StopEvent(), RetryMs);
            }
        }
    } catch (...) {
        TraceCaught(L"TSearchCatalog.Execute");
    }
    for (auto& root : FRoots) Unwatch(*root);
}

void StartSearchCatalog(DWORD startDelayMs) {
    std::lock_guard<std::mutex> lock(CatalogLock);
    if (Catalog) return;
    Catalog = std::make_shared<TSearchCatalog>(DiskSearchFolders(), startDelayMs);
    Catalog->Start();
}

void StopSearchCatalog() {
    std::shared_ptr<TSearchCatalog> catalog;
    {
        std::lock_guard<std::mutex> lock(CatalogLock);
        catalog = std::move(Catalog);
        Catalog.reset();
    }
    if (!catalog) return;
    catalog->Terminate();
    catalog->WaitFor();
}

std::shared_ptr<TSearchCatalog> CurrentSearchCatalog() {
    std::lock_guard<std::mutex> lock(CatalogLock);
    return Catalog;
}
