// One search result, or the "See more results..." row. The coordinator creates items and its
// result list owns them; the results list's rows and the icon queue only point to them.
//
// IconIndex is written by the icon loader and read by the user-interface thread while drawing,
// hence atomic; the other fields are set before the item enters the list and never change.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct TFileItem {
    std::atomic<int32_t> IconIndex{0};
    std::wstring Caption;
    std::wstring Path; // empty for the "See more results..." item
    bool IsFolder = false;
    bool IsSeeMore = false;
};

inline constexpr wchar_t SeeMoreCaption[] = L"See more results...";
inline constexpr wchar_t SeeMoreKey[] = L"*SEE_MORE_RESULTS";
