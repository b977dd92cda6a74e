#include "startmenu/StartMenuItem.h"

#include <windows.h>
#include <shlwapi.h>

namespace qmo {

int CompareStartMenuItems(const TStartMenuItem* item1, const TStartMenuItem* item2) {
    if (!item1 || !item2) return 0;
    // Reversed on purpose: the tree sorts descending, which turns this into files first, A to Z.
    int result = (item2->ItemType == TItemType::Folder ? 1 : 0) - (item1->ItemType == TItemType::Folder ? 1 : 0);
    if (result == 0) result = ::StrCmpLogicalW(item2->DisplayName.c_str(), item1->DisplayName.c_str());
    return result;
}

} // namespace qmo
