#include "search/FileList.h"

#include "search/ResultOrder.h"
#include "sysutil/TextUtils.h"

#include <algorithm>

void TFileList::SetSorted(bool sorted) {
    if (sorted && !FSorted)
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const auto& a, const auto& b) { return CompareTextLocale(a.first, b.first) < 0; });
    FSorted = sorted;
}

bool TFileList::Add(const std::wstring& key, std::unique_ptr<TFileItem> item) {
    if (FEntries.size() >= MaxCount) return false;
    if (!FSorted || FCollecting) {
        FEntries.emplace_back(key, std::move(item));
        return true;
    }
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key, [](const auto& entry, const std::wstring& k) {
        return CompareTextLocale(entry.first, k) < 0;
    });
    if (it != FEntries.end() && CompareTextLocale(it->first, key) == 0) return false;
    FEntries.emplace(it, key, std::move(item));
    return true;
}

void TFileList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FEntries.erase(FEntries.begin() + index);
}

void TFileList::Clear() {
    FEntries.clear();
    FCollecting = false;
}

void TFileList::BeginCollecting() {
    SetSorted(true);
    FCollecting = true;
}

void TFileList::FinishCollecting() {
    if (!FCollecting) return;
    FCollecting = false;
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const auto& a, const auto& b) { return CompareTextLocale(a.first, b.first) < 0; });
    auto last = std::unique(FEntries.begin(), FEntries.end(),
                            [](const auto& a, const auto& b) { return CompareTextLocale(a.first, b.first) == 0; });
    FEntries.erase(last, FEntries.end());
}

bool TFileList::FindByPath(const std::wstring& path, int& index) const {
    int low = 0, high = Count() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = CompareTextLocale(FEntries[static_cast<size_t>(mid)].second->Path, path);
        if (c == 0) {
            index = mid;
            return true;
        }
        if (c < 0) low = mid + 1;
        else high = mid - 1;
    }
    index = low;
    return false;
}

void TFileList::SortByResultOrder() {
    FinishCollecting();
    FSorted = false;
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const auto& a, const auto& b) { return CompareResults(*a.second, *b.second) < 0; });
}
