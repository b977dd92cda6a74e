// The result list's collecting rules and the order results are shown in.
#include "search/FileList.h"
#include "search/ResultOrder.h"
#include "sysutil/TextUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qmo;

namespace {

std::wstring NameOf(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::unique_ptr<TFileItem> Item(const std::wstring& path, const std::wstring& caption, bool folder = false) {
    auto item = std::make_unique<TFileItem>();
    item->Path = path;
    item->Caption = caption;
    item->IsFolder = folder;
    return item;
}

TEST(ResultListTest, OrdersShortcutsProgramsBatchFilesThenTheRestWithLogicalCaptions) {
    TFileList list;
    ASSERT_TRUE(list.Add(L"C:\\p\\Tool 10.exe", Item(L"C:\\p\\Tool 10.exe", L"Tool 10")));
    ASSERT_TRUE(list.Add(L"C:\\p\\Tool 9.exe", Item(L"C:\\p\\Tool 9.exe", L"Tool 9")));
    ASSERT_TRUE(list.Add(L"C:\\p\\tool.lnk", Item(L"C:\\p\\tool.lnk", L"tool")));
    ASSERT_TRUE(list.Add(L"C:\\p\\setup.cmd", Item(L"C:\\p\\setup.cmd", L"setup")));
    ASSERT_TRUE(list.Add(L"C:\\p\\readme.txt", Item(L"C:\\p\\readme.txt", L"readme")));
    ASSERT_TRUE(list.Add(L"C:\\p\\Tools", Item(L"C:\\p\\Tools", L"Tools", true)));
    list.SortByResultOrder();
    EXPECT_FALSE(list.Sorted());
    std::vector<std::wstring> captions;
    for (int i = 0; i < list.Count(); ++i) captions.push_back(list.Item(i)->Caption);
    EXPECT_EQ((std::vector<std::wstring>{L"tool", L"Tool 9", L"Tool 10", L"setup", L"readme", L"Tools"}), captions);
}

TEST(ResultListTest, ExtensionRanksLookAtTheLastPathComponentOnly) {
    const struct {
        const wchar_t* path;
        int rank;
    } cases[] = {
        {L"C:\\a\\b.LNK", 0}, {L"C:\\a\\b.exe", 1}, {L"C:\\a\\b.Com", 1},
        {L"C:\\a\\b.bat", 2}, {L"C:\\a\\b.CMD", 2}, {L"C:\\a\\b.txt", 3},
        {L"C:\\a.exe\\b", 3}, {L"C:\\a\\b", 3},     {L"C:\\a\\b.lnk.txt", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rank, ExtensionRank(c.path)) << c.path;
}

TEST(ResultListTest, SortedListKeepsTheFirstOfDuplicateKeysIgnoringCaseAndFindsByPath) {
    TFileList list;
    EXPECT_TRUE(list.Add(L"C:\\b\\x.exe", Item(L"C:\\b\\x.exe", L"first")));
    EXPECT_FALSE(list.Add(L"c:\\B\\X.EXE", Item(L"c:\\B\\X.EXE", L"second")));
    EXPECT_TRUE(list.Add(L"C:\\a\\y.exe", Item(L"C:\\a\\y.exe", L"y")));
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ(L"C:\\a\\y.exe", list.Key(0));
    int index = -1;
    ASSERT_TRUE(list.FindByPath(L"C:\\B\\x.EXE", index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(L"first", list.Item(index)->Caption);
    EXPECT_FALSE(list.FindByPath(L"C:\\c\\z.exe", index));
    EXPECT_EQ(2, index);
    list.SortByResultOrder(); // unsorted: appends whatever comes
    EXPECT_TRUE(list.Add(L"C:\\a\\y.exe", Item(L"C:\\a\\y.exe", L"again")));
    EXPECT_EQ(3, list.Count());
}

// A search collects and orders once; the list it ends with is the one that adding in key order
// and reordering gives: the first of equal keys kept, equal captions in key order, whether all
// entries are ordered at once or the first rows first and the rest later.
TEST(ResultListTest, CollectingThenOrderingEqualsSortedAddsThenReordering) {
    const wchar_t* names[] = {L"Tool 10.exe", L"tool 9.exe",  L"Tool.lnk", L"setup.cmd", L"readme.txt", L"Tools",
                              L"notepad.exe", L"Notepad.lnk", L"a.bat",    L"b.com",     L"zeta",       L"Tool 9.exe"};
    const wchar_t* folders[] = {L"C:\\p\\", L"C:\\q\\", L"c:\\P\\"}; // the last repeats the first, in other case
    std::vector<std::pair<std::wstring, std::wstring>> adds; // path, caption, in the order reported
    for (const wchar_t* folder : folders)
        for (const wchar_t* name : names) adds.push_back({std::wstring(folder) + name, NameOf(name)});
    for (size_t first : {size_t(0), size_t(1), size_t(5), size_t(19), size_t(100)}) {
        TFileList sorted, collected;
        collected.BeginCollecting();
        for (size_t i = 0; i < adds.size(); ++i) {
            // A different caption for the later duplicates shows which of them was kept.
            const std::wstring caption = adds[i].second + (i >= 2 * std::size(names) ? L" late" : L"");
            (void)sorted.Add(adds[i].first, Item(adds[i].first, caption));
            (void)collected.Add(adds[i].first, Item(adds[i].first, caption));
        }
        sorted.SortByResultOrder();
        collected.SortByResultOrder(first);
        collected.OrderRest();
        ASSERT_EQ(sorted.Count(), collected.Count());
        for (int i = 0; i < sorted.Count(); ++i) {
            EXPECT_EQ(sorted.Key(i), collected.Key(i)) << "first " << first << ", row " << i;
            EXPECT_EQ(sorted.Item(i)->Caption, collected.Item(i)->Caption) << "first " << first << ", row " << i;
        }
    }
}

TEST(ResultListTest, LowerCasesOnlyAsciiLetters) {
    EXPECT_EQ(L"abc \u00c4\u00e4 z1", LowerAsciiLetters(L"ABC \u00c4\u00e4 Z1"));
}

} // namespace
