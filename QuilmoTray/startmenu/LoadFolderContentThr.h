// A top-level loader of the All Programs tree: lists one Programs folder on a thread of its own,
// names every entry there, and adds the entries the tree does not list yet in one blocking
// hand-over (a hand-over per entry costs more than the listing). The user's loader starts the
// all-users loader at its end; the all-users loader sorts the tree at its end and tells the tree
// that its top level is complete. So the two run one after the other.
//
// Created running (StartNew) by the start-menu window for the user folder; the window stops the
// user loader, then the all-users loader, waiting for each while serving their hand-overs, and
// frees both. The tree contents object outlives both.
#pragma once

#include "startmenu/ProgramsTree.h"
#include "startmenu/StartMenuItem.h"
#include "ui/Thread.h"

#include <memory>
#include <string>

namespace qmo {

class TLoadFolderContentThr : public TThread {
public:
    // `commonLoader` receives the all-users loader that the user loader starts at its end.
    TLoadFolderContentThr(TProgramsTree& target, bool common,
                          std::unique_ptr<TLoadFolderContentThr>* commonLoader = nullptr);
    ~TLoadFolderContentThr() override;

    const std::wstring RelativePath; // always the top level
    const bool Common;

protected:
    void Execute() override;

private:
    void LoadLevel();

    TProgramsTree& FTarget;
    std::unique_ptr<TLoadFolderContentThr>* FCommonLoader;
};

} // namespace qmo
