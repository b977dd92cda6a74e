// The accessible object of a TVirtualDrawTree's client area. As a list or an outline its children
// are the status text when the owner has set one, then the shown rows in display order; as a push button (a one-row tree used as a button) it has no children and
// answers with its first row.
//
// Created by the tree on the first WM_GETOBJECT and disconnected when the tree dies; see
// TAccessibleObject. User-interface thread only.
#pragma once

#include "ui/AccessibleObject.h"

namespace qmo {

class TVirtualDrawTree;

class TVirtualTreeAccessible final : public TAccessibleObject {
public:
    explicit TVirtualTreeAccessible(TVirtualDrawTree& tree);
    void Detach() noexcept;

protected:
    long ChildCount() override;
    bool Describe(long id, TAccessibleInfo& info) override;
    bool DoDefaultAction(long id) override;
    IDispatch* ParentObject() override;
    long FocusedChild() override;
    long SelectedChild() override;

private:
    [[nodiscard]] bool IsButton() const;
    TVirtualDrawTree* FTree;
};

} // namespace qmo
