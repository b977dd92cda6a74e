// The tree's rows without a window: which rows are shown and where, after expansion, additions,
// deletions, height changes and sorting; where the focus and the hot row go when their rows are
// collapsed away or deleted.
#include "ui/TreeRowModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qmo;

namespace {

using TNames = std::vector<std::string>;

std::string Name(PVirtualNode node) {
    const auto* name = TTreeRowModel::GetNodeData<std::string>(node);
    return name ? *name : "(none)";
}

// A model holding
//   A          B        C
//     A1         B1
//       A1a
//     A2
// with rows named by their records, every row 10 high except A1 (25) and B1 (0).
struct TSample {
    TTreeRowModel model;
    std::map<std::string, PVirtualNode> rows;

    TSample() {
        model.SetDefaultNodeHeight(10);
        Add(nullptr, "A");
        Add("A", "A1");
        Add("A1", "A1a");
        Add("A", "A2");
        Add(nullptr, "B");
        Add("B", "B1");
        Add(nullptr, "C");
        EXPECT_TRUE(model.SetNodeHeight(rows["A1"], 25));
        EXPECT_TRUE(model.SetNodeHeight(rows["B1"], 0));
    }
    PVirtualNode Add(const char* parent, const std::string& name) {
        return rows[name] = model.AddChild(parent ? rows.at(parent) : nullptr, name);
    }
    PVirtualNode operator[](const std::string& name) const { return rows.at(name); }
};

// The shown rows as the position index gives them, checked against every other way of walking
// them and against the geometry: a stale list shows up as a disagreement.
TNames Shown(const TTreeRowModel& model) {
    TNames byIndex;
    const int count = model.VisibleCount();
    int top = 0;
    for (int i = 0; i < count; ++i) {
        PVirtualNode row = model.VisibleRow(i);
        byIndex.push_back(Name(row));
        EXPECT_EQ(i, model.VisibleIndex(row)) << Name(row);
        EXPECT_EQ(top, model.RowTop(i)) << Name(row);
        if (row->Height > 0) {
            EXPECT_EQ(i, model.RowIndexAtY(top)) << Name(row);
            EXPECT_EQ(i, model.RowIndexAtY(top + row->Height - 1)) << Name(row);
        }
        top += row->Height;
    }
    EXPECT_EQ(top, model.TotalHeight());
    EXPECT_EQ(-1, model.RowIndexAtY(top));
    EXPECT_EQ(-1, model.RowIndexAtY(-1));
    EXPECT_EQ(nullptr, model.VisibleRow(count));

    // The walks stop one row past the count, so that broken links fail rather than loop.
    TNames forward;
    for (PVirtualNode n = model.GetFirstVisible(); n && forward.size() <= byIndex.size(); n = model.GetNextVisible(n))
        forward.push_back(Name(n));
    EXPECT_EQ(byIndex, forward);
    TNames backward;
    for (PVirtualNode n = model.GetLastVisible(); n && backward.size() <= byIndex.size();
         n = model.GetPreviousVisible(n))
        backward.insert(backward.begin(), Name(n));
    EXPECT_EQ(byIndex, backward);
    return byIndex;
}

TEST(TreeRowModelTest, ExpansionDecidesTheShownRowsAndTheirPlaces) {
    struct Case {
        std::vector<std::string> expanded;
        TNames shown;
    };
    const Case cases[] = {
        {{}, {"A", "B", "C"}},
        {{"A"}, {"A", "A1", "A2", "B", "C"}},
        {{"A", "A1"}, {"A", "A1", "A1a", "A2", "B", "C"}},
        {{"A1"}, {"A", "B", "C"}}, // an expanded row under a collapsed one stays hidden
        {{"A", "A1", "B"}, {"A", "A1", "A1a", "A2", "B", "B1", "C"}}, // B1 is shown but 0 high
        {{"C"}, {"A", "B", "C"}}, // a row without children shows nothing more
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.expanded));
        TSample s;
        for (const std::string& name : c.expanded) EXPECT_TRUE(s.model.SetExpanded(s[name], true));
        EXPECT_EQ(c.shown, Shown(s.model));
        for (const std::string& name : c.expanded) EXPECT_FALSE(s.model.SetExpanded(s[name], true)) << "no change";
    }

    // Order and depth of all rows do not depend on expansion.
    TSample s;
    TNames all;
    for (PVirtualNode n = s.model.GetFirst(); n; n = s.model.GetNext(n)) all.push_back(Name(n));
    EXPECT_EQ((TNames{"A", "A1", "A1a", "A2", "B", "B1", "C"}), all);
    EXPECT_EQ(2, s.model.GetNodeLevel(s["A1a"]));
    EXPECT_EQ(s["A1"], s.model.GetParent(s["A1a"]));
    EXPECT_EQ(nullptr, s.model.GetParent(s["A"]));
    EXPECT_EQ(3u, s.model.RootNodeCount());
    EXPECT_EQ(2u, s.model.ChildCount(s["A"]));
}

TEST(TreeRowModelTest, TheShownRowsFollowEveryChange) {
    // Each step is checked (which lists the shown rows) before the next changes them, so a list
    // that a change forgets to drop is caught by the step after it.
    TTreeRowModel model;
    model.SetDefaultNodeHeight(10);
    std::map<std::string, PVirtualNode> rows;
    auto add = [&](const char* parent, const char* name) {
        rows[name] = model.AddChild(parent ? rows.at(parent) : nullptr, std::string(name));
    };
    TNames freed;
    auto onFree = [&](PVirtualNode node) { freed.push_back(Name(node)); };
    struct Step {
        const char* what;
        std::function<void()> change;
        TNames shown;
        int totalHeight;
    };
    const Step steps[] = {
        {"empty", [] {}, {}, 0},
        {"two rows",
         [&] {
             add(nullptr, "A");
             add(nullptr, "B");
         },
         {"A", "B"},
         20},
        {"child of a collapsed row", [&] { add("A", "A1"); }, {"A", "B"}, 20},
        {"expand", [&] { model.SetExpanded(rows["A"], true); }, {"A", "A1", "B"}, 30},
        {"child of an expanded row", [&] { add("A", "A2"); }, {"A", "A1", "A2", "B"}, 40},
        {"height", [&] { model.SetNodeHeight(rows["A1"], 30); }, {"A", "A1", "A2", "B"}, 60},
        {"last row 0 high", [&] { model.SetNodeHeight(rows["B"], 0); }, {"A", "A1", "A2", "B"}, 50},
        {"and back", [&] { model.SetNodeHeight(rows["B"], 10); }, {"A", "A1", "A2", "B"}, 60},
        {"delete", [&] { model.DeleteNode(rows["A1"], onFree); }, {"A", "A2", "B"}, 30},
        {"sort",
         [&] {
             model.Sort(TSortDirection::Descending,
                        [](PVirtualNode n1, PVirtualNode n2) { return Name(n1).compare(Name(n2)); });
         },
         {"B", "A", "A2"},
         30},
        {"collapse", [&] { model.SetExpanded(rows["A"], false); }, {"B", "A"}, 20},
        {"focus a hidden row", [&] { (void)model.SetFocused(rows["A2"]); }, {"B", "A", "A2"}, 30},
        {"clear", [&] { model.Clear(onFree); }, {}, 0},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(step.shown, Shown(model)) << step.what;
        EXPECT_EQ(step.totalHeight, model.TotalHeight()) << step.what;
    }
    EXPECT_EQ((TNames{"A1", "B", "A2", "A"}), freed);
    EXPECT_EQ(0u, model.RootNodeCount());
    EXPECT_EQ(nullptr, model.Focused());
}

TEST(TreeRowModelTest, FocusAndHotRowSurviveOnlyOnRowsThatRemain) {
    struct Case {
        const char* what;
        const char* focus;
        const char* hot;
        std::function<void(TSample& s)> change;
        const char* focusAfter; // null: none
        const char* hotAfter;
    };
    const Case cases[] = {
        {"delete the focused row", "A2", "A2", [](TSample& s) { s.model.DeleteNode(s["A2"], nullptr); }, nullptr,
         nullptr},
        {"delete an ancestor of the focused row", "A1a", "A1", [](TSample& s) { s.model.DeleteNode(s["A"], nullptr); },
         nullptr, nullptr},
        {"delete a sibling", "A1", "A1", [](TSample& s) { s.model.DeleteNode(s["A2"], nullptr); }, "A1", "A1"},
        {"collapse the parent of the focused row", "A1", "A1", [](TSample& s) { s.model.SetExpanded(s["A"], false); },
         "A", nullptr},
        {"collapse a grandparent of the focused row", "A1a", "A1a",
         [](TSample& s) { s.model.SetExpanded(s["A"], false); }, "A", nullptr},
        {"collapse the focused row itself", "A", "A", [](TSample& s) { s.model.SetExpanded(s["A"], false); }, "A", "A"},
        {"collapse another row", "A1", "A2", [](TSample& s) { s.model.SetExpanded(s["B"], false); }, "A1", "A2"},
        {"clear", "A1", "B", [](TSample& s) { s.model.Clear(nullptr); }, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSample s;
        for (const char* name : {"A", "A1", "B"}) s.model.SetExpanded(s[name], true);
        (void)s.model.SetFocused(s[c.focus]);
        EXPECT_TRUE(s.model.SetHot(s[c.hot]));
        c.change(s);
        EXPECT_EQ(c.focusAfter ? s[c.focusAfter] : nullptr, s.model.Focused());
        EXPECT_EQ(c.hotAfter ? s[c.hotAfter] : nullptr, s.model.Hot());
        // The focused row is always one that is shown.
        if (s.model.Focused()) {
            EXPECT_GE(s.model.VisibleIndex(s.model.Focused()), 0);
        }
        Shown(s.model);
    }
}

TEST(TreeRowModelTest, FocusingARowShowsItAndReportsWhatChanged) {
    TSample s;
    TTreeRowModel::TFocusChange change = s.model.SetFocused(s["A1a"]);
    EXPECT_TRUE(change.Changed);
    EXPECT_TRUE(change.Expanded);
    EXPECT_TRUE(s.model.Selected(s["A1a"]));
    EXPECT_FALSE(s.model.Selected(s["A1"]));
    EXPECT_EQ((TNames{"A", "A1", "A1a", "A2", "B", "C"}), Shown(s.model));

    change = s.model.SetFocused(s["A1a"]);
    EXPECT_FALSE(change.Changed);
    EXPECT_FALSE(change.Expanded);
    change = s.model.SetFocused(s["B"]);
    EXPECT_TRUE(change.Changed);
    EXPECT_FALSE(change.Expanded);

    // The hidden root, reachable as a top-level row's parent, is no row: nothing is focused.
    change = s.model.SetFocused(s["A"]->Parent);
    EXPECT_TRUE(change.Changed);
    EXPECT_EQ(nullptr, s.model.Focused());
    s.model.DeleteNode(s["A"]->Parent, nullptr);
    EXPECT_EQ(3u, s.model.RootNodeCount());
    EXPECT_FALSE(s.model.SetExpanded(s["A"]->Parent, false));
    EXPECT_FALSE(s.model.SetNodeHeight(s["A"]->Parent, 5));
    EXPECT_FALSE(s.model.SetHot(nullptr)) << "nothing was hot";
}

TEST(TreeRowModelTest, SortIsStableOnEveryLevelAndKeepsTheRowsConsistent) {
    // Records are "key:sequence"; the comparison looks at the key only.
    struct Case {
        TSortDirection direction;
        TNames top;
        TNames children;
    };
    const Case cases[] = {
        {TSortDirection::Ascending, {"1:b", "1:d", "2:a", "3:c"}, {"x:1", "x:3", "y:2"}},
        {TSortDirection::Descending, {"3:c", "2:a", "1:b", "1:d"}, {"y:2", "x:1", "x:3"}},
    };
    auto byKey = [](PVirtualNode n1, PVirtualNode n2) { return Name(n1).compare(0, 1, Name(n2), 0, 1); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction == TSortDirection::Ascending ? "ascending" : "descending");
        TTreeRowModel model;
        PVirtualNode parent = nullptr;
        for (const char* name : {"2:a", "1:b", "3:c", "1:d"}) {
            PVirtualNode row = model.AddChild(nullptr, std::string(name));
            if (Name(row) == "3:c") parent = row;
        }
        for (const char* name : {"x:1", "y:2", "x:3"}) model.AddChild(parent, std::string(name));
        model.SetExpanded(parent, true);

        model.Sort(TSortDirection::Ascending, nullptr); // without a comparison nothing moves
        EXPECT_EQ((TNames{"2:a", "1:b", "3:c", "x:1", "y:2", "x:3", "1:d"}), Shown(model));

        model.Sort(c.direction, byKey);
        TNames top;
        for (PVirtualNode n = model.GetFirst(); n; n = TTreeRowModel::NextSibling(n)) top.push_back(Name(n));
        EXPECT_EQ(c.top, top);
        TNames children;
        for (PVirtualNode n = TTreeRowModel::FirstChild(parent); n; n = TTreeRowModel::NextSibling(n))
            children.push_back(Name(n));
        EXPECT_EQ(c.children, children);
        Shown(model); // positions among siblings agree with the new order, both ways

        // Deleting goes by a row's position among its siblings: the sorted position must be right.
        model.DeleteNode(model.GetFirst(), nullptr);
        TNames rest;
        for (PVirtualNode n = model.GetFirst(); n; n = TTreeRowModel::NextSibling(n)) rest.push_back(Name(n));
        EXPECT_EQ(TNames(c.top.begin() + 1, c.top.end()), rest);
    }
}

} // namespace
