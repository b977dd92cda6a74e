/*
 * Loads small system-image-list indexes for All Programs rows on a worker thread. RequestIcon
 * queues a request under QueueLock and sets the wake event. Execute takes one request at a time
 * into CurrentItem, asks the shell for its index and hands the result to the user-interface thread
 * through Synchronize.
 */
#include "startmenu/IconThread.h"

#include "shell/ShellExecute.h"

#include <objbase.h>

// The event is manual-reset and starts unsignalled, so Execute must reset it itself.
TIconThread::TIconThread(TVirtualDrawTree& tree)
    : FTree(tree), WakeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Stops and joins the thread before its members are destroyed.
TIconThread::~TIconThread() {
    // The thread must be gone before the queue and the event are.
    Terminate();
    WaitFor();
}

// The request is queued under the lock. The event is set after the lock is released.
void TIconThread::RequestIcon(const std::wstring& path, TItemType itemType, PVirtualNode node) {
    {
        qmo::TLock lock(QueueLock);
        Queue.push_back(TFileIconItem{itemType, 0, path, node});
    }
    ::SetEvent(WakeEvent.Get());
}

size_t TIconThread::QueuedCount() {
    qmo::TLock lock(QueueLock);
    return Queue.size();
}

// Single-threaded COM is initialised for the shell calls made on this thread.
void TIconThread::Execute() {
    qmo::TComInit com(COINIT_APARTMENTTHREADED);
    while (!Terminated()) {
        bool empty;
        {
            qmo::TLock lock(QueueLock);
            empty = Queue.empty();
            if (!empty) {
                CurrentItem = std::move(Queue.front());
                Queue.pop_front();
            }
        }
        if (empty) {
            // Waits at most 10 ms, so Terminated is checked again even without a request. A
            // request that arrives before the reset is still found on the next pass, because the
            // queue is checked first.
            if (::WaitForSingleObject(WakeEvent.Get(), 10) == WAIT_OBJECT_0) ::ResetEvent(WakeEvent.Get());
            continue;
        }
        SHFILEINFOW info{};
        // Only these attributes and the path are passed, together with SHGFI_USEFILEATTRIBUTES, so
        // the file itself is not opened.
        DWORD attributes = CurrentItem.ItemType == itFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (ShellGetFileInfo(CurrentItem.Path.c_str(), attributes, &info, sizeof(info),
                             SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
            CurrentItem.IconIndex = info.iIcon;
        else CurrentItem.IconIndex = 0;
        (void)Synchronize([this] {
            // The closure reads CurrentItem. The worker takes no new item until Synchronize has
            // returned.
            if (auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(CurrentItem.Node)) {
                item->IconIndex = CurrentItem.IconIndex;
                FTree.InvalidateNode(CurrentItem.Node);
            }
            CurrentItem.Path.clear();
        });
    }
}
