// The icon loader of one search: looks up the small system-image-list index of each queued
// result from its name and attributes (the file is not opened), stores it in the item and has
// the user-interface thread repaint the row when it is among the first rows.
//
// Created by the coordinator when a search starts and stopped (terminate, wait, free) before the
// rows and items it refers to are removed. QueueIcon: user-interface thread.
#pragma once

#include "search/FileItem.h"
#include "ui/Thread.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <deque>
#include <utility>

class TSearchForm;

struct TSearchIconItem {
    TFileItem* Item = nullptr;
    PVirtualNode Row = nullptr;
};

class TSearchIconThr : public TThread {
public:
    explicit TSearchIconThr(TSearchForm* window);
    ~TSearchIconThr() override;

    static constexpr size_t RepaintedRows = 22;

    void QueueIcon(TFileItem* item, PVirtualNode row);

protected:
    void Execute() override;

private:
    TSearchForm* FWindow;
    std::deque<TSearchIconItem> FQueue;
    qmo::TCriticalSection FQueueLock;
    qmo::TKernelHandle FWakeEvent;
    TSearchIconItem FCurrent;
};
