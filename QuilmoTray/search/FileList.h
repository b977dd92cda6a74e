// The result list of a search: (key, item) pairs that own their items. Keys compare without
// regard to case, the locale's way. While a search collects, the list stays sorted by key and
// ignores a key it already holds (the first item stays); when the search is complete it is
// switched to unsorted and reordered by the result order.
//
// A search collects instead: adds append, and FinishCollecting sorts once and drops the later of
// equal keys, which gives the same list as sorted adds without moving the tail on every add (a
// broad query adds tens of thousands).
//
// No lock of its own: the coordinator guards it while its sources add.
#pragma once

#include "search/FileItem.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TFileList {
public:
    static constexpr size_t MaxCount = 2147483647;

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FEntries.size()); }
    [[nodiscard]] bool Sorted() const noexcept { return FSorted; }
    // Back to sorted mode re-sorts by key.
    void SetSorted(bool sorted);
    // Adds the pair; false (and the item destroyed) when a sorted list holds the key already or
    // the list is full.
    bool Add(const std::wstring& key, std::unique_ptr<TFileItem> item);
    [[nodiscard]] TFileItem* Item(int index) const { return FEntries[static_cast<size_t>(index)].second.get(); }
    [[nodiscard]] const std::wstring& Key(int index) const { return FEntries[static_cast<size_t>(index)].first; }
    void Delete(int index);
    void Clear();
    // Binary search over the items' paths (meaningful while sorted): true when found; `index` is
    // the match or the place where the path would go.
    bool FindByPath(const std::wstring& path, int& index) const;
    // Unsorted, reordered by CompareResults (stable).
    void SortByResultOrder();

    // Adds append, whatever the key, until FinishCollecting: sorted by key, the first of each
    // key kept. FindByPath does not look at what was collected.
    void BeginCollecting();
    void FinishCollecting();
    [[nodiscard]] bool Collecting() const noexcept { return FCollecting; }

private:
    std::vector<std::pair<std::wstring, std::unique_ptr<TFileItem>>> FEntries;
    bool FSorted = true;
    bool FCollecting = false;
};
