/*
 * Holds a search's result list as key/item pairs, kept sorted by locale key while adds arrive one
 * by one, or appended unordered while a search collects. SortByResultOrder ends collecting: it
 * drops later duplicates by a case-folded hash, ranks every path with ExtensionRank and calls
 * Order to place only the first rows. FRanks and FOrderedUpTo carry that unfinished state until
 * OrderRest places the rest. Delete and Clear keep FRanks aligned with the entries or empty.
 */
#include "search/FileList.h"

#include "search/ResultOrder.h"
#include "sysutil/TextUtils.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>

namespace qmo {

void TFileList::SetSorted(bool sorted) {
    // Re-sorts only when switching from unsorted to sorted; stable, so entries with equal keys
    // keep their order.
    if (sorted && !FSorted)
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const auto& a, const auto& b) { return CompareTextLocale(a.Key(), b.Key()) < 0; });
    FSorted = sorted;
}

bool TFileList::Add(std::wstring key, std::unique_ptr<TFileItem> item) {
    // A key equal to the item's path is not stored a second time. A null item never counts as
    // path-keyed.
    const bool keyIsPath = item && key == item->Path;
    return AddEntry({std::move(item), keyIsPath ? std::wstring() : std::move(key), keyIsPath});
}

bool TFileList::Add(std::unique_ptr<TFileItem> item) {
    if (!item) return false;
    return AddEntry({std::move(item), std::wstring(), true});
}

bool TFileList::AddEntry(TEntry entry) {
    // MaxCount is INT_MAX, so Count's cast to int cannot overflow.
    if (FEntries.size() >= MaxCount) return false;
    if (!FSorted || FCollecting) {
        FEntries.push_back(std::move(entry));
        return true;
    }
    const std::wstring& key = entry.Key();
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key, [](const TEntry& e, const std::wstring& k) {
        return CompareTextLocale(e.Key(), k) < 0;
    });
    // An equal key means the first item stays; the rejected entry, and its item with it, is
    // destroyed on return.
    if (it != FEntries.end() && CompareTextLocale(it->Key(), key) == 0) return false;
    FEntries.insert(it, std::move(entry));
    return true;
}

void TFileList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    FEntries.erase(FEntries.begin() + index);
    // FRanks is empty once ordering is finished, so it is erased only when it still covers the
    // index, which keeps it aligned with FEntries.
    if (static_cast<size_t>(index) < FRanks.size()) FRanks.erase(FRanks.begin() + index);
}

void TFileList::Clear() {
    FEntries.clear();
    FRanks.clear();
    FOrderedUpTo = 0;
    FCollecting = false;
}

void TFileList::BeginCollecting() {
    SetSorted(true);
    FCollecting = true;
}

bool TFileList::FindByPath(const std::wstring& path, int& index) const {
    int low = 0, high = Count() - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = CompareTextLocale(FEntries[static_cast<size_t>(mid)].Item->Path, path);
        if (c == 0) {
            index = mid;
            return true;
        }
        if (c < 0) low = mid + 1;
        else high = mid - 1;
    }
    // On a miss, `low` is the insertion point; an empty list gives 0.
    index = low;
    return false;
}

namespace {

// Equal keys (case ignored) hash alike; keys that merely share a hash are told apart by the
// locale comparison.
uint64_t FoldedHash(const std::wstring& key) {
    // 64-bit FNV-1a: offset basis here, prime below.
    uint64_t h = 14695981039346656037ull;
    for (wchar_t c : key) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
        else if (c >= 0x80)
            c = static_cast<wchar_t>(
                reinterpret_cast<uintptr_t>(::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(c)))));
        h ^= static_cast<uint64_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

void TFileList::DropLaterDuplicates() {
    const size_t n = FEntries.size();
    std::vector<std::pair<uint64_t, size_t>> hashes(n);
    for (size_t i = 0; i < n; ++i) hashes[i] = {FoldedHash(FEntries[i].Key()), i};
    // Sorting the pairs groups equal hashes with their indices ascending, so within a group a
    // lower position means an earlier entry.
    std::sort(hashes.begin(), hashes.end());
    std::vector<bool> drop(n, false);
    for (size_t a = 0; a < n;) {
        size_t b = a + 1;
        while (b < n && hashes[b].first == hashes[a].first) ++b;
        // Each entry is compared only with earlier, still-kept entries of its own hash group.
        for (size_t j = a + 1; j < b; ++j)
            for (size_t k = a; k < j; ++k)
                if (!drop[hashes[k].second] &&
                    CompareTextLocale(FEntries[hashes[k].second].Key(), FEntries[hashes[j].second].Key()) == 0) {
                    drop[hashes[j].second] = true; // the later one: indices ascend within a hash
                    break;
                }
        a = b;
    }
    size_t kept = 0;
    // Compacts in place, keeping the survivors' original order.
    for (size_t i = 0; i < n; ++i)
        if (!drop[i]) FEntries[kept++] = std::move(FEntries[i]);
    FEntries.resize(kept);
}

// Puts entries [from, from + count) in place among [from, end): rank first, computed once per
// entry, then the caption, then the key, which keys being unique makes a total order. Entries are
// grouped by rank without comparing captions, and captions are compared only within the groups
// that the placed entries come from: the shell's logical comparison is slow, and a broad query
// shows 19 rows out of tens of thousands.
void TFileList::Order(size_t from, size_t count) {
    const size_t n = std::min(FEntries.size(), FRanks.size());
    if (from >= n) return;
    std::vector<size_t> order;
    order.reserve(n - from);
    // groupEnd[r + 1] ends rank r's bucket. Ranks {2,0,2,1} from 0 give order {1,3,0,2} and
    // groupEnd {0,1,2,4,4}.
    size_t groupEnd[5] = {};
    for (int rank = 0; rank <= 3; ++rank) {
        for (size_t i = from; i < n; ++i)
            if (std::clamp(FRanks[i], 0, 3) == rank) order.push_back(i);
        groupEnd[rank + 1] = order.size();
    }
    const auto less = [this](size_t a, size_t b) {
        if (FRanks[a] != FRanks[b]) return FRanks[a] < FRanks[b];
        const int c = ::StrCmpLogicalW(FEntries[a].Item->Caption.c_str(), FEntries[b].Item->Caption.c_str());
        if (c != 0) return c < 0;
        return CompareTextLocale(FEntries[a].Key(), FEntries[b].Key()) < 0;
    };
    const size_t placed = std::min(count, order.size());
    for (int rank = 0; rank <= 3; ++rank) {
        const auto begin = order.begin() + static_cast<ptrdiff_t>(groupEnd[rank]);
        const auto end = order.begin() + static_cast<ptrdiff_t>(groupEnd[rank + 1]);
        // Groups starting at or past `placed` stay in bucket order. With placed 3 in the example,
        // ranks 0 and 1 are sorted whole, and rank 2 only up to position 3.
        if (groupEnd[rank] >= placed) break;
        if (groupEnd[rank + 1] <= placed) std::sort(begin, end, less);
        else std::partial_sort(begin, order.begin() + static_cast<ptrdiff_t>(placed), end, less);
    }
    // `order` is a permutation of indices, so entries move out through temporaries before being
    // written back from `from`.
    std::vector<TEntry> entries(order.size());
    std::vector<int> ranks(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        entries[i] = std::move(FEntries[order[i]]);
        ranks[i] = FRanks[order[i]];
    }
    for (size_t i = 0; i < order.size(); ++i) {
        FEntries[from + i] = std::move(entries[i]);
        FRanks[from + i] = ranks[i];
    }
    // Entries before FOrderedUpTo are final; those after wait, grouped by rank, for OrderRest.
    FOrderedUpTo = from + placed;
}

void TFileList::SortByResultOrder(size_t first) {
    // A list that was not collecting is fully reordered at once, with no duplicates dropped and no
    // ranks kept.
    if (!FCollecting) {
        FSorted = false;
        FRanks.clear();
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const auto& a, const auto& b) { return CompareResults(*a.Item, *b.Item) < 0; });
        return;
    }
    FCollecting = false;
    FSorted = false;
    DropLaterDuplicates();
    FRanks.resize(FEntries.size());
    for (size_t i = 0; i < FEntries.size(); ++i) FRanks[i] = ExtensionRank(FEntries[i].Item->Path);
    Order(0, first);
    // Once every entry is placed, clearing the ranks makes OrderRest do nothing.
    if (FOrderedUpTo >= FEntries.size()) FRanks.clear();
}

void TFileList::OrderRest() {
    if (FRanks.empty()) return;
    // SIZE_MAX places all remaining entries.
    Order(FOrderedUpTo, SIZE_MAX);
    FRanks.clear();
}

} // namespace qmo
