// The icon loader of the All Programs tree: takes icon requests for new rows, asks the shell for
// each entry's index in the small system image list (from the name and attributes only, without
// opening the file) and hands the index to the user-interface thread, which stores it in the row
// and repaints the row.
//
// One per start-menu window, created running with it (StartNew) and stopped, waited for and freed
// by it after the folder loaders have ended. RequestIcon may be called from any thread; the tree
// is touched only inside the hand-over. Rows are not deleted while the thread lives.
#pragma once

#include "startmenu/StartMenuItem.h"
#include "ui/Thread.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <deque>
#include <string>

struct TFileIconItem {
    TItemType ItemType = itFile;
    int32_t IconIndex = 0;
    std::wstring Path;
    PVirtualNode Node = nullptr;
};

class TIconThread : public TThread {
public:
    explicit TIconThread(TVirtualDrawTree& tree);
    ~TIconThread() override;

    void RequestIcon(const std::wstring& path, TItemType itemType, PVirtualNode node);
    [[nodiscard]] size_t QueuedCount();

protected:
    void Execute() override;

private:
    TVirtualDrawTree& FTree;
    qmo::TKernelHandle WakeEvent;
    TFileIconItem CurrentItem;
    std::deque<TFileIconItem> Queue;
    qmo::TCriticalSection QueueLock;
};
