// The accessible object of a TAlphaButton: a push button named after its caption (or its
// AccessibleName), at the button's place on the screen, whose default action clicks it.
//
// Created by the button when a reader first asks and disconnected when the button dies; see
// TAccessibleObject. User-interface thread only.
#pragma once

#include "ui/AccessibleObject.h"

namespace qmo {

class TAlphaButton;

class TAlphaButtonAccessible final : public TAccessibleObject {
public:
    explicit TAlphaButtonAccessible(TAlphaButton& button);
    void Detach() noexcept;

protected:
    long ChildCount() override { return 0; }
    bool Describe(long id, TAccessibleInfo& info) override;
    bool DoDefaultAction(long id) override;
    IDispatch* ParentObject() override;
    long FocusedChild() override;

private:
    TAlphaButton* FButton;
    // Expires when the object dies, so a click started later can tell.
    std::shared_ptr<bool> FLifeToken = std::make_shared<bool>(true);
};

} // namespace qmo
