// One search result, or the "See more results..." row. The coordinator creates items and its
// result list owns them; the results list shows copies of them (TResultRow), never the items.
// The fields are set before the item enters the list and never change.
#pragma once

#include <string>

namespace qmo {

struct TFileItem {
    std::wstring Caption;
    std::wstring Path; // empty for the "See more results..." item
    bool IsFolder = false;
    bool IsSeeMore = false;
};

inline constexpr wchar_t SeeMoreCaption[] = L"See more results...";
inline constexpr wchar_t SeeMoreKey[] = L"*SEE_MORE_RESULTS";

} // namespace qmo
