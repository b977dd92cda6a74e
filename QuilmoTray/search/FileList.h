// The result list of a search: (key, item) pairs that own their items. Keys compare without
// regard to case, the locale's way. While a search collects, the list stays sorted by key and
// ignores a key it already holds (the first item stays); when the search is complete it is
// switched to unsorted and reordered by the result order.
//
// A search collects instead: adds append, and SortByResultOrder drops the later of equal keys and
// orders once, which gives the same list as sorted adds followed by the reordering, without
// moving the tail on every add or comparing every pair of keys (a broad query adds tens of
// thousands). It may order just the first rows and leave the rest for OrderRest.
//
// No lock of its own: the coordinator guards it while its sources add.
#pragma once

#include "search/FileItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qmo {

class TFileList {
public:
    static constexpr size_t MaxCount = 2147483647;

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FEntries.size()); }
    [[nodiscard]] bool Sorted() const noexcept { return FSorted; }
    // Back to sorted mode re-sorts by key.
    void SetSorted(bool sorted);
    // Adds the pair; false (and the item destroyed) when a sorted list holds the key already or
    // the list is full.
    bool Add(std::wstring key, std::unique_ptr<TFileItem> item);
    // Add with the item's path as the key.
    bool Add(std::unique_ptr<TFileItem> item);
    [[nodiscard]] TFileItem* Item(int index) const { return FEntries[static_cast<size_t>(index)].Item.get(); }
    [[nodiscard]] const std::wstring& Key(int index) const { return FEntries[static_cast<size_t>(index)].Key(); }
    void Delete(int index);
    void Clear();
    // Binary search over the items' paths (meaningful while sorted): true when found; `index` is
    // the match or the place where the path would go.
    bool FindByPath(const std::wstring& path, int& index) const;
    // Unsorted, reordered by CompareResults (stable). A collecting list first drops the later of
    // equal keys; then equal results keep the order of their keys, as if added sorted, and with
    // `first` only the first that many entries are put in place, the rest waiting for OrderRest.
    void SortByResultOrder(size_t first = SIZE_MAX);
    void OrderRest();

    // Adds append, whatever the key, until SortByResultOrder. FindByPath does not look at what
    // was collected.
    void BeginCollecting();
    [[nodiscard]] bool Collecting() const noexcept { return FCollecting; }

private:
    void DropLaterDuplicates();
    void Order(size_t from, size_t count);

    // A result's key is its path, held once, by the item.
    struct TEntry {
        std::unique_ptr<TFileItem> Item;
        std::wstring OwnKey;
        bool KeyIsPath = false;
        [[nodiscard]] const std::wstring& Key() const noexcept { return KeyIsPath ? Item->Path : OwnKey; }
    };
    bool AddEntry(TEntry entry);

    std::vector<TEntry> FEntries;
    std::vector<int> FRanks; // of the entries, while some wait for OrderRest
    size_t FOrderedUpTo = 0;
    bool FSorted = true;
    bool FCollecting = false;
};

} // namespace qmo
