// The resident program's catalog of the search folders: for each folder of the folder walk, a
// tree of what the walk would see (TCatalogTree), built once at low CPU and I/O priority and then
// kept current from the folder's change notifications (whole trees watched with their subtree).
// A notification lost to an overflowing buffer, or a watch that breaks, has that folder listed
// again from scratch; a folder that cannot be watched is tried again every few seconds.
//
// The folder walk asks it per folder (Answer) and walks itself where it gets no answer: before
// the folder is built, while it cannot be watched, after the catalog stopped.
//
// Owned through a shared pointer: the program's one catalog by Start/StopSearchCatalog on the
// user-interface thread, and for the length of a walk by each walk that asks it. Answer: any
// thread; everything else runs on the catalog's own thread.
#pragma once

#include "search/CatalogTree.h"
#include "search/SearchDisk.h"
#include "ui/Thread.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

class TSearchCatalog : public TThread {
public:
    // Builds after startDelayMs, so that the program's own start-up goes first.
    explicit TSearchCatalog(std::vector<TSearchFolder> folders, DWORD startDelayMs = 0);
    ~TSearchCatalog() override;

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

protected:
    void Execute() override;

private:
    struct TRoot;
    bool Watch(TRoot& root);
    void Unwatch(TRoot& root);
    void Rebuild(TRoot& root);
    void TakeNotifications(TRoot& root);

    std::vector<std::unique_ptr<TRoot>> FRoots;
    DWORD FStartDelayMs;
    std::atomic<unsigned> FChanges{0};
};

// The program's catalog over the folders of the settings: made and started once, stopped and
// waited for (within the time one directory entry takes) at the end.
void StartSearchCatalog(DWORD startDelayMs);
void StopSearchCatalog();
// The running catalog, or none.
std::shared_ptr<TSearchCatalog> CurrentSearchCatalog();
