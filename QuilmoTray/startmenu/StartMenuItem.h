// The row record of the All Programs tree, and the order of its rows.
//
// A plain value: each row of the tree holds its own copy. Any thread may build one; only the
// user-interface thread touches the copies in the tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace qmo {

enum class TItemType : uint8_t { File = 0, Folder = 1 };
enum class TItemState : uint8_t { Invalid = 0, Valid = 1 };

struct TStartMenuItem {
    TItemType ItemType = TItemType::File;
    TItemState ItemState = TItemState::Valid;
    int32_t IconIndex = 0; // in the icon cache's small list, once drawn
    uint64_t WriteTime = 0; // the entry's last-write time (FILETIME as a number), which keys its icon
    std::wstring DisplayName;
    std::wstring AbsolutePath;
    // Below the Programs folders; a folder's ends with a backslash.
    std::wstring RelativePath;
};

// The tree's comparison: used with a descending stable sort it puts files before folders and
// orders each group by display name in the shell's logical order (digits by value, letters
// without regard to case). Null records compare equal.
int CompareStartMenuItems(const TStartMenuItem* item1, const TStartMenuItem* item2);

// A FILETIME as one number.
inline uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace qmo
