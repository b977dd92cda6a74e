/*
 * Runs a worker that drains a queue of item and row pairs filled from the user-interface thread.
 * For each pair it asks the shell for the small system icon index by name and attributes and
 * stores it in the item. Rows near the top are repainted through Synchronize. The queue is guarded
 * by a lock, and a manual-reset event wakes the loop.
 */
#include "search/SearchIconThr.h"

#include "search/SearchForm.h"
#include "shell/ShellExecute.h"

#include <objbase.h>
#include <shellapi.h>

TSearchIconThr::TSearchIconThr(TSearchForm* window)
    : FWindow(window), FWakeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TSearchIconThr::~TSearchIconThr() {
    Terminate();
    WaitFor();
}

void TSearchIconThr::QueueIcon(TFileItem* item, PVirtualNode row) {
    {
        qmo::TLock lock(FQueueLock);
        FQueue.push_back({item, row});
    }
    ::SetEvent(FWakeEvent.Get());
}

void TSearchIconThr::Execute() {
    qmo::TComInit com;
    while (!Terminated()) {
        size_t queued = 0;
        {
            qmo::TLock lock(FQueueLock);
            queued = FQueue.size();
        }
        if (queued == 0) {
            // The event is manual-reset, so it is cleared after a wake. The 10 ms timeout also
            // rechecks termination and the queue.
            if (::WaitForSingleObject(FWakeEvent.Get(), 10) == WAIT_OBJECT_0) ::ResetEvent(FWakeEvent.Get());
            continue;
        }
        {
            qmo::TLock lock(FQueueLock);
            FCurrent = FQueue.front();
            FQueue.pop_front();
        }
        SHFILEINFOW info{};
        const DWORD attributes = FCurrent.Item->IsFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (ShellGetFileInfo(FCurrent.Item->Path.c_str(), attributes, &info, sizeof(info),
                             SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
            FCurrent.Item->IconIndex.exchange(info.iIcon);
        if (FCurrent.Row->Index < RepaintedRows) {
            PVirtualNode row = FCurrent.Row;
            (void)Synchronize([this, row] { FWindow->RepaintRow(row); });
        }
    }
}
