// The accessible object of the start-menu window's client area: its children are the search box,
// the list on display, the "All Programs" / "Back" row and the right-column buttons from top to
// bottom (fixed child ids; hidden ones are marked invisible), each an object of its own.
//
// Made by the window's navigator on the first WM_GETOBJECT and disconnected when the window is
// destroyed; see TAccessibleObject. User-interface thread only.
#pragma once

#include "startmenu/StartMenuParts.h"
#include "ui/AccessibleObject.h"

namespace qmo {

class TStartMenuNavigator;

class TStartMenuAccessible final : public TAccessibleObject {
public:
    TStartMenuAccessible(const TStartMenuParts& parts, TStartMenuNavigator& navigator);
    void Detach() noexcept;

    static constexpr long kSearchBoxId = 1;
    static constexpr long kListId = 2;
    static constexpr long kAllProgramsId = 3;
    static constexpr long kFirstButtonId = 4;

protected:
    long ChildCount() override;
    IDispatch* ChildObject(long id) override;
    bool Describe(long id, TAccessibleInfo& info) override;
    IDispatch* ParentObject() override;
    long FocusedChild() override;

private:
    const TStartMenuParts FParts;
    bool FAttached = true; // until Detach: the window and its navigator exist
    TStartMenuNavigator* FNavigator;
};

} // namespace qmo
