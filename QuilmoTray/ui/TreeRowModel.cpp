/*
 * Nodes form a tree under a hidden, always expanded root; each node owns its children through
 * unique_ptr and stores its position among them. Navigation walks this tree in display order. The
 * flat list of shown rows, with their tops and the total height, is a cache that InvalidateRows
 * marks stale and ValidateRows rebuilds on the next query. Focused and hot rows are plain
 * pointers, so deleting, clearing and collapsing reset or move them to keep them from pointing at
 * freed or hidden rows.
 */
#include "ui/TreeRowModel.h"

#include <algorithm>

namespace qmo {

// With the root expanded, every top-level node is a shown row.
TTreeRowModel::TTreeRowModel() { FRoot.Expanded = true; }

// ---------------------------------------------------------------- rows

PVirtualNode TTreeRowModel::AddChild(PVirtualNode parent, std::any data) {
    TVirtualNode& owner = parent ? *parent : FRoot;
    auto node = std::make_unique<TVirtualNode>();
    node->Parent = &owner;
    // Index always equals the node's position in its parent's list; NextSibling and
    // GetPreviousVisible rely on it to find neighbours without searching.
    node->Index = owner.Children.size();
    node->Height = FDefaultNodeHeight;
    node->Data = std::move(data);
    PVirtualNode result = node.get();
    owner.Children.push_back(std::move(node));
    // A child under a collapsed parent adds no shown row, so the cache stays valid.
    if (owner.Expanded) InvalidateRows();
    return result;
}

bool TTreeRowModel::Contains(PVirtualNode ancestor, PVirtualNode node) {
    // A node counts as its own ancestor; a null node has none.
    for (; node; node = node->Parent)
        if (node == ancestor) return true;
    return false;
}

void TTreeRowModel::FreeNode(TVirtualNode& node, const TFreeNode& onFree) {
    // The callback sees children before their parent, and every node still exists when it is
    // called.
    for (auto& child : node.Children) FreeNode(*child, onFree);
    if (onFree) onFree(&node);
}

void TTreeRowModel::DeleteNode(PVirtualNode node, const TFreeNode& onFree) {
    // The hidden root is the one row without a parent.
    if (!node || !node->Parent) return;
    // Focus and hot row are dropped if they are the deleted node or lie inside it.
    if (Contains(node, FFocused)) FFocused = nullptr;
    if (Contains(node, FHot)) FHot = nullptr;
    FreeNode(*node, onFree);
    TVirtualNode& parent = *node->Parent;
    // Erasing the unique_ptr frees the whole subtree, so node must not be used after this line.
    parent.Children.erase(parent.Children.begin() + static_cast<ptrdiff_t>(node->Index));
    // Siblings are renumbered: deleting b from [a, b, c] gives c index 1.
    for (size_t i = 0; i < parent.Children.size(); ++i) parent.Children[i]->Index = i;
    InvalidateRows();
}

void TTreeRowModel::Clear(const TFreeNode& onFree) {
    FFocused = FHot = nullptr;
    // Callbacks run before FRoot.Children.clear() destroys the nodes.
    for (auto& child : FRoot.Children) FreeNode(*child, onFree);
    FRoot.Children.clear();
    InvalidateRows();
}

PVirtualNode TTreeRowModel::GetFirst() const { return FRoot.Children.empty() ? nullptr : FRoot.Children.front().get(); }

PVirtualNode TTreeRowModel::FirstChild(PVirtualNode node) {
    return node && !node->Children.empty() ? node->Children.front().get() : nullptr;
}

PVirtualNode TTreeRowModel::NextSibling(PVirtualNode node) {
    if (!node || !node->Parent) return nullptr;
    const auto& siblings = node->Parent->Children;
    return node->Index + 1 < siblings.size() ? siblings[node->Index + 1].get() : nullptr;
}

PVirtualNode TTreeRowModel::GetParent(PVirtualNode node) const {
    // Top-level nodes report no parent, since the root is never shown.
    return node && node->Parent != &FRoot ? node->Parent : nullptr;
}

size_t TTreeRowModel::ChildCount(PVirtualNode node) const {
    // Null stands for the hidden root.
    return node ? node->Children.size() : FRoot.Children.size();
}

int TTreeRowModel::GetNodeLevel(PVirtualNode node) const {
    // Starting at -1 makes top-level nodes level 0. For a child of a top-level node the loop
    // counts the child and its parent, which gives 1.
    int level = -1;
    for (; node && node != &FRoot; node = node->Parent) ++level;
    return level;
}

// This is a pre-order walk over every node, ignoring expansion; without children it climbs the
// ancestors to the first one that has a next sibling.
PVirtualNode TTreeRowModel::GetNext(PVirtualNode node) const {
    if (!node) return nullptr;
    if (!node->Children.empty()) return node->Children.front().get();
    for (; node && node != &FRoot; node = node->Parent)
        if (PVirtualNode sibling = NextSibling(node)) return sibling;
    return nullptr;
}

PVirtualNode TTreeRowModel::GetNextVisible(PVirtualNode node) const {
    if (!node) return nullptr;
    // Unlike GetNext, it descends only into expanded nodes.
    if (node->Expanded && !node->Children.empty()) return node->Children.front().get();
    for (; node && node != &FRoot; node = node->Parent)
        if (PVirtualNode sibling = NextSibling(node)) return sibling;
    return nullptr;
}

PVirtualNode TTreeRowModel::GetPreviousVisible(PVirtualNode node) const {
    if (!node || !node->Parent) return nullptr;
    // The previous row of a first child is its parent, or null for the first top-level node.
    if (node->Index == 0) return GetParent(node);
    PVirtualNode prev = node->Parent->Children[node->Index - 1].get();
    while (prev->Expanded && !prev->Children.empty()) prev = prev->Children.back().get();
    return prev;
}

PVirtualNode TTreeRowModel::GetLastVisible() const {
    if (FRoot.Children.empty()) return nullptr;
    PVirtualNode last = FRoot.Children.back().get();
    while (last->Expanded && !last->Children.empty()) last = last->Children.back().get();
    return last;
}

// ---------------------------------------------------------------- expansion

bool TTreeRowModel::SetExpanded(PVirtualNode node, bool expanded) {
    // False means nothing changed, so the caller can skip repainting.
    if (!node || node == &FRoot || node->Expanded == expanded) return false;
    node->Expanded = expanded;
    if (!expanded && FFocused && FFocused != node && Contains(node, FFocused)) {
        // The focus would vanish into a collapsed branch; it moves to the collapsed row instead.
        FFocused = node;
    }
    // The hot row inside the collapsed branch is dropped rather than moved, since it follows the
    // mouse.
    if (!expanded && Contains(node, FHot) && FHot != node) FHot = nullptr;
    InvalidateRows();
    return true;
}

// ---------------------------------------------------------------- heights

void TTreeRowModel::SetDefaultNodeHeight(int height) { FDefaultNodeHeight = std::max(1, height); }

bool TTreeRowModel::SetNodeHeight(PVirtualNode node, int height) {
    if (!node || node == &FRoot) return false;
    // Height 0 is allowed for a single row, which then takes no space; the default height stays at
    // 1 or more.
    node->Height = std::max(0, height);
    InvalidateRows();
    return true;
}

// ---------------------------------------------------------------- focus and hot row

TTreeRowModel::TFocusChange TTreeRowModel::SetFocused(PVirtualNode node) {
    // The hidden root cannot take focus and is treated as null.
    if (node == &FRoot) node = nullptr;
    TFocusChange change;
    if (node) {
        // Every collapsed ancestor is expanded so the focused row becomes a shown row.
        for (PVirtualNode p = node->Parent; p && p != &FRoot; p = p->Parent)
            if (!p->Expanded) {
                p->Expanded = true;
                change.Expanded = true;
            }
        if (change.Expanded) InvalidateRows();
    }
    // The comparison is made before the assignment; expanding ancestors alone does not count as a
    // change.
    change.Changed = node != FFocused;
    FFocused = node;
    return change;
}

bool TTreeRowModel::SetHot(PVirtualNode node) {
    if (node == FHot) return false;
    FHot = node;
    return true;
}

// ---------------------------------------------------------------- sorting

void TTreeRowModel::SortChildren(TVirtualNode& node, int sign, const TCompare& compare) {
    if (node.Children.size() > 1) {
        std::stable_sort(node.Children.begin(), node.Children.end(),
                         [&](const std::unique_ptr<TVirtualNode>& a, const std::unique_ptr<TVirtualNode>& b) {
                             // compare returns negative, zero or positive; sign -1 reverses the
                             // order. The stable sort keeps equal rows in their previous order.
                             return sign * compare(a.get(), b.get()) < 0;
                         });
        for (size_t i = 0; i < node.Children.size(); ++i) node.Children[i]->Index = i;
    }
    // Collapsed branches are sorted as well, so they are in order when expanded.
    for (auto& child : node.Children) SortChildren(*child, sign, compare);
}

void TTreeRowModel::Sort(TSortDirection direction, const TCompare& compare) {
    // Without a comparer nothing moves, but the cache is still marked stale.
    if (compare) SortChildren(FRoot, direction == TSortDirection::Descending ? -1 : 1, compare);
    InvalidateRows();
}

// ---------------------------------------------------------------- shown rows

void TTreeRowModel::ValidateRows() const {
    if (FRowsValid) return;
    FRows.clear();
    FRowTops.clear();
    int top = 0;
    for (PVirtualNode node = GetFirstVisible(); node; node = GetNextVisible(node)) {
        FRows.push_back(node);
        FRowTops.push_back(top);
        // Tops accumulate: heights 18, 0, 18 give tops 0, 18, 18 and a total of 36.
        top += node->Height;
    }
    FTotalHeight = top;
    FRowsValid = true;
}

int TTreeRowModel::VisibleCount() const {
    ValidateRows();
    return static_cast<int>(FRows.size());
}

PVirtualNode TTreeRowModel::VisibleRow(int index) const {
    ValidateRows();
    // An index out of range yields null instead of failing.
    return index >= 0 && index < static_cast<int>(FRows.size()) ? FRows[static_cast<size_t>(index)] : nullptr;
}

int TTreeRowModel::VisibleIndex(PVirtualNode node) const {
    if (!node) return -1;
    ValidateRows();
    // This is a linear search over the shown rows.
    auto it = std::find(FRows.begin(), FRows.end(), node);
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

int TTreeRowModel::RowTop(int index) const {
    ValidateRows();
    // An index out of range yields 0.
    return index >= 0 && index < static_cast<int>(FRowTops.size()) ? FRowTops[static_cast<size_t>(index)] : 0;
}

int TTreeRowModel::TotalHeight() const {
    ValidateRows();
    return FTotalHeight;
}

int TTreeRowModel::RowIndexAtY(int y) const {
    ValidateRows();
    // Points above the first row or at or below the end of the last row hit no row.
    if (y < 0 || y >= FTotalHeight) return -1;
    // The last row starting at or above the point. A row of height 0 shares its top with the next
    // row (the total when it is last), so it is never the one.
    auto it = std::upper_bound(FRowTops.begin(), FRowTops.end(), y);
    // With tops 0, 18, 18 and a total of 36, y = 18 makes upper_bound land on position 3, which
    // gives row 2; the zero-height row 1 is passed over.
    return static_cast<int>(it - FRowTops.begin()) - 1;
}

} // namespace qmo
