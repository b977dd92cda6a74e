// The accessible object of a TButtonedEdit: an editable text named after the box's placeholder,
// whose value is what the user typed (empty while the placeholder shows).
//
// Created by the box when a reader first asks and disconnected when the box dies; see
// TAccessibleObject. User-interface thread only.
#pragma once

#include "ui/AccessibleObject.h"

namespace qmo {

class TButtonedEdit;

class TButtonedEditAccessible final : public TAccessibleObject {
public:
    explicit TButtonedEditAccessible(TButtonedEdit& edit);
    void Detach() noexcept;

protected:
    long ChildCount() override { return 0; }
    bool Describe(long id, TAccessibleInfo& info) override;
    IDispatch* ParentObject() override;
    long FocusedChild() override;

private:
    TButtonedEdit* FEdit;
};

} // namespace qmo
