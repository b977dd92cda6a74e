// The rows of a tree without its window: the rows and the records they hold, which rows are
// expanded, the owner's sort, the focused (selected) and the hot row, and the shown rows in
// display order with the top of each. It knows nothing of painting, scrolling or input;
// TVirtualDrawTree shows it and keeps its window in step with what changed.
//
// The model owns its rows and their records; a row's pointer stays valid until the row is
// deleted. The shown rows are listed again lazily, on the first question after a change. Owned
// by its tree, which uses it on the user-interface thread only; it lives as long as the tree.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace qmo {

// One row. The model owns it; a pointer stays valid until the row is deleted.
struct TVirtualNode {
    TVirtualNode* Parent = nullptr;
    std::vector<std::unique_ptr<TVirtualNode>> Children;
    size_t Index = 0; // position among its siblings
    int Height = 0;
    bool Expanded = false;
    std::any Data;
};
using PVirtualNode = TVirtualNode*;

enum class TSortDirection { Ascending, Descending };

class TTreeRowModel {
public:
    // < 0 when node1 goes before node2, 0 when equal.
    using TCompare = std::function<int(PVirtualNode node1, PVirtualNode node2)>;
    // Called for each row that is deleted, children first, before it goes.
    using TFreeNode = std::function<void(PVirtualNode node)>;

    TTreeRowModel();
    // Rows point at their parent, the hidden root among them: the model stays where it is.
    TTreeRowModel(const TTreeRowModel&) = delete;
    TTreeRowModel& operator=(const TTreeRowModel&) = delete;

    // --- rows ---
    // Adds a row at the end of `parent`'s children (null: the top level), as high as the default.
    PVirtualNode AddChild(PVirtualNode parent, std::any data = {});
    // Deletes a row with all its children; the focus and the hot row forget them. Null or the
    // hidden root: nothing happens.
    void DeleteNode(PVirtualNode node, const TFreeNode& onFree);
    void Clear(const TFreeNode& onFree);
    template <typename T>
    [[nodiscard]] static T* GetNodeData(PVirtualNode node) {
        return node ? std::any_cast<T>(&node->Data) : nullptr;
    }
    [[nodiscard]] PVirtualNode GetFirst() const;
    // Every row in display order, whether shown or not (children after their parent).
    [[nodiscard]] PVirtualNode GetNext(PVirtualNode node) const;
    // Rows that are shown (all their ancestors expanded).
    [[nodiscard]] PVirtualNode GetFirstVisible() const { return GetFirst(); }
    [[nodiscard]] PVirtualNode GetNextVisible(PVirtualNode node) const;
    [[nodiscard]] PVirtualNode GetPreviousVisible(PVirtualNode node) const;
    [[nodiscard]] PVirtualNode GetLastVisible() const;
    [[nodiscard]] static PVirtualNode FirstChild(PVirtualNode node);
    [[nodiscard]] static PVirtualNode NextSibling(PVirtualNode node);
    // The parent row, or null for a top-level row.
    [[nodiscard]] PVirtualNode GetParent(PVirtualNode node) const;
    [[nodiscard]] size_t RootNodeCount() const noexcept { return FRoot.Children.size(); }
    // The number of `node`'s children (null: of the top level).
    [[nodiscard]] size_t ChildCount(PVirtualNode node) const;
    // Depth of a row: 0 for top-level rows.
    [[nodiscard]] int GetNodeLevel(PVirtualNode node) const;
    // Whether `node` is `ancestor` or lies below it.
    [[nodiscard]] static bool Contains(PVirtualNode ancestor, PVirtualNode node);

    // --- expansion ---
    [[nodiscard]] bool Expanded(PVirtualNode node) const { return node && node->Expanded; }
    // True when the row changed. A collapse takes the focus from a row below to the collapsed
    // row, and drops a hot row below it.
    bool SetExpanded(PVirtualNode node, bool expanded);

    // --- heights ---
    [[nodiscard]] int DefaultNodeHeight() const noexcept { return FDefaultNodeHeight; }
    // Applies to rows added afterwards.
    void SetDefaultNodeHeight(int height);
    [[nodiscard]] int NodeHeight(PVirtualNode node) const { return node ? node->Height : 0; }
    // False for null or the hidden root.
    bool SetNodeHeight(PVirtualNode node, int height);

    // --- focus and hot row ---
    [[nodiscard]] PVirtualNode Focused() const noexcept { return FFocused; }
    struct TFocusChange {
        bool Changed = false; // another row (or none) has the focus now
        bool Expanded = false; // collapsed ancestors were expanded to show the row
    };
    // Focuses and selects the row (single selection; null: none) and expands its ancestors.
    TFocusChange SetFocused(PVirtualNode node);
    [[nodiscard]] bool Selected(PVirtualNode node) const { return node && node == FFocused; }
    [[nodiscard]] PVirtualNode Hot() const noexcept { return FHot; }
    // True when the hot row changed.
    bool SetHot(PVirtualNode node);

    // --- sorting ---
    // Sorts the children of every row and the top level with `compare`; rows that compare equal
    // keep their order. Descending reverses the comparison's result. Without a comparison nothing
    // moves.
    void Sort(TSortDirection direction, const TCompare& compare);

    // --- shown rows ---
    [[nodiscard]] int VisibleCount() const;
    // The shown row at a 0-based position, or null.
    [[nodiscard]] PVirtualNode VisibleRow(int index) const;
    // A shown row's position, or -1.
    [[nodiscard]] int VisibleIndex(PVirtualNode node) const;
    // The top of the shown row at `index` from the top of the first (0 when out of range).
    [[nodiscard]] int RowTop(int index) const;
    // Total height of the shown rows.
    [[nodiscard]] int TotalHeight() const;
    // The position of the shown row covering `y` (from the top of the first), or -1. A row of
    // height 0 never covers a point.
    [[nodiscard]] int RowIndexAtY(int y) const;

private:
    void FreeNode(TVirtualNode& node, const TFreeNode& onFree);
    void SortChildren(TVirtualNode& node, int sign, const TCompare& compare);
    void ValidateRows() const;
    void InvalidateRows() noexcept { FRowsValid = false; }

    TVirtualNode FRoot; // hidden, always expanded; its children are the top-level rows
    PVirtualNode FFocused = nullptr;
    PVirtualNode FHot = nullptr;
    int FDefaultNodeHeight = 18;
    // The shown rows with the top of each, listed again after a change.
    mutable std::vector<PVirtualNode> FRows;
    mutable std::vector<int> FRowTops;
    mutable int FTotalHeight = 0;
    mutable bool FRowsValid = false;
};

} // namespace qmo
