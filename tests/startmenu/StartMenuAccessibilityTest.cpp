// The real program read as a screen reader reads it: from this second process through oleacc
// (AccessibleObjectFromWindow on the start-menu window, then its children): the search box, the
// recent programs, the "All Programs" row and the right column by name, role and action; search
// results after typing; a row's location against the pixels drawn there; and a recent program
// started through its default action and counted in mru.dat.
#include "support/MessagePump.h"
#include "support/TestPrograms.h"
#include "support/TestProcess.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// MinGW's liboleacc has no usable IID_IAccessible.
const IID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

using testsupport::TrayExe;

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) { return testsupport::PumpUntil(done, timeoutMs); }

HWND Tray() { return ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"); }
HWND Menu() { return ::FindWindowW(L"TStartMenuForm", L"StartMenuForm"); }

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    qmo::TCoTaskMem<wchar_t> path;
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, path.Put())) || !path) return {};
    return path.Get();
}

std::wstring MRUPath() { return KnownFolder(FOLDERID_RoamingAppData) + L"\\Quilmo\\mru.dat"; }

std::string ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::set<DWORD> ProcessesNamed(const wchar_t* name) {
    std::set<DWORD> ids;
    qmo::TKernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more; more = ::Process32NextW(snapshot.Get(), &entry))
        if (::lstrcmpiW(entry.szExeFile, name) == 0) ids.insert(entry.th32ProcessID);
    return ids;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

VARIANT ChildVar(long id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// One element as a reader holds it: an object and a child id (CHILDID_SELF for the object).
struct TElement {
    qmo::TComPtr<IAccessible> Object;
    long Id = CHILDID_SELF;

    [[nodiscard]] std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) const {
        BSTR text = nullptr;
        if (!Object || FAILED((Object.Get()->*get)(ChildVar(Id), &text)) || !text) return {};
        std::wstring result(text, ::SysStringLen(text));
        ::SysFreeString(text);
        return result;
    }
    [[nodiscard]] std::wstring Name() const { return Text(&IAccessible::get_accName); }
    [[nodiscard]] std::wstring Value() const { return Text(&IAccessible::get_accValue); }
    [[nodiscard]] std::wstring DefaultAction() const { return Text(&IAccessible::get_accDefaultAction); }
    [[nodiscard]] long Role() const {
        VARIANT v;
        ::VariantInit(&v);
        if (!Object || FAILED(Object->get_accRole(ChildVar(Id), &v)) || v.vt != VT_I4) return -1;
        return v.lVal;
    }
    [[nodiscard]] long State() const {
        VARIANT v;
        ::VariantInit(&v);
        if (!Object || FAILED(Object->get_accState(ChildVar(Id), &v)) || v.vt != VT_I4) return 0;
        return v.lVal;
    }
    [[nodiscard]] RECT Location() const {
        long l = 0, t = 0, w = 0, h = 0;
        if (!Object || Object->accLocation(&l, &t, &w, &h, ChildVar(Id)) != S_OK) return {};
        return {l, t, l + w, t + h};
    }
    [[nodiscard]] HRESULT DoDefaultAction() const {
        return Object ? Object->accDoDefaultAction(ChildVar(Id)) : E_POINTER;
    }
    [[nodiscard]] std::vector<TElement> Children() const {
        std::vector<TElement> result;
        long count = 0;
        if (!Object || Id != CHILDID_SELF || FAILED(Object->get_accChildCount(&count)) || count <= 0) return result;
        std::vector<VARIANT> vars(static_cast<size_t>(count));
        long got = 0;
        if (FAILED(::AccessibleChildren(Object.Get(), 0, count, vars.data(), &got))) return result;
        for (long i = 0; i < got; ++i) {
            VARIANT& v = vars[static_cast<size_t>(i)];
            if (v.vt == VT_DISPATCH && v.pdispVal) {
                TElement child;
                v.pdispVal->QueryInterface(kIID_IAccessible, child.Object.PutVoid());
                result.push_back(child);
            } else if (v.vt == VT_I4) {
                result.push_back(TElement{Object, v.lVal});
            }
            ::VariantClear(&v);
        }
        return result;
    }
};

TElement Find(const std::vector<TElement>& elements, const std::wstring& name) {
    for (const TElement& element : elements)
        if (element.Name() == name) return element;
    return {};
}

std::vector<std::wstring> Names(const std::vector<TElement>& elements) {
    std::vector<std::wstring> names;
    for (const TElement& element : elements) names.push_back(element.Name());
    return names;
}

// The menu's client object as a reader gets it.
TElement MenuObject() {
    TElement root;
    if (HWND menu = Menu())
        (void)::AccessibleObjectFromWindow(menu, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                           root.Object.PutVoid());
    return root;
}

// The menu's children by their fixed places.
enum : size_t { kSearchBox = 0, kList = 1, kAllPrograms = 2, kFirstButton = 3 };

void PostKey(HWND window, WORD key) {
    ::PostMessageW(window, WM_KEYDOWN, key, 1);
    ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

HWND SearchBox() {
    return ::FindWindowExW(::FindWindowExW(Menu(), nullptr, L"TPanel", nullptr), nullptr, L"Edit", nullptr);
}

// Key presses only: the program's message loop makes the characters (TranslateMessage).
void Type(const std::wstring& text) {
    const HWND box = SearchBox();
    for (wchar_t ch : text) {
        ::PostMessageW(box, WM_KEYDOWN, static_cast<WPARAM>(::towupper(ch)), 1);
        ::PostMessageW(box, WM_KEYUP, static_cast<WPARAM>(::towupper(ch)), 0xC0000001);
    }
}

// The focus and selection events a reader hears, recorded by an out-of-context hook on this
// thread (delivered while it pumps messages).
struct TWinEvent {
    DWORD Event;
    HWND Window;
    LONG Object;
    LONG Child;
};
std::vector<TWinEvent> Events;

void CALLBACK RecordEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    Events.push_back({event, window, object, child});
}

const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The search walks the user's desktop, which a new prefix links to the host's home folder: the
// menu gets an empty one of its own while a test runs, the old value back afterwards.
class TEmptyDesktop {
public:
    TEmptyDesktop() {
        wchar_t value[MAX_PATH] = {};
        DWORD size = sizeof(value);
        FHad =
            ::RegGetValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop",
                           RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size) == ERROR_SUCCESS;
        FOld = value;
        FFolder = KnownFolder(FOLDERID_Public) + L"\\QmoEmptyDesktop";
        // A run cut short left its own folder in place: nothing to give back then but the default.
        if (FHad && _wcsicmp(FOld.c_str(), FFolder.c_str()) == 0) FHad = false;
        ::CreateDirectoryW(FFolder.c_str(), nullptr);
        Set(FFolder);
    }
    ~TEmptyDesktop() {
        if (FHad) Set(FOld);
        else ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop");
        // The shell wrote the folder it found into its "Shell Folders" copy, which the program
        // reads: asked again, it writes the restored one there, rather than a folder that is gone.
        wchar_t path[MAX_PATH] = {};
        (void)::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
        ::RemoveDirectoryW(FFolder.c_str());
    }

private:
    static void Set(const std::wstring& value) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kUserShellFolders, L"Desktop", REG_EXPAND_SZ, value.c_str(),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    bool FHad = false;
    std::wstring FOld, FFolder;
};

class StartMenuAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(TrayExe().c_str())) << "no program to start";
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        Stop();
        // The recent programs the menu opens on: Notepad counted twice, the registry editor once.
        ::CreateDirectoryW((KnownFolder(FOLDERID_RoamingAppData) + L"\\Quilmo").c_str(), nullptr);
        FSavedMRU = ReadFile(MRUPath());
        WriteFile(MRUPath(), "C:\\windows\\notepad.exe>2\r\nC:\\windows\\regedit.exe>1\r\n");
        // A file for the search to find in the user's Programs folder.
        FNeedle = KnownFolder(FOLDERID_Programs) + L"\\QmoA11yNeedle.txt";
        WriteFile(FNeedle, "needle");
        // A catalog kept by an earlier run answers as it was until it is compared with the disk,
        // seconds after the start: this search is about what is read, not about that window.
        ::DeleteFileW((KnownFolder(FOLDERID_LocalAppData) + L"\\Quilmo\\searchcatalog.dat").c_str());

        FProcess = testsupport::StartProgram(TrayExe(), L"");
        ASSERT_TRUE(FProcess);
        ASSERT_TRUE(WaitUntil([] { return Tray() != nullptr; }, 15000));
        ::PostMessageW(Tray(), ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU"), 0, 0);
        ASSERT_TRUE(WaitUntil([] { return Menu() && ::IsWindowVisible(Menu()); }, 10000));
        // Opening puts the focus in the search box.
        ASSERT_TRUE(WaitUntil(
            [] { return (MenuObject().Children().at(kSearchBox).State() & STATE_SYSTEM_FOCUSED) != 0; }, 10000));
    }
    void TearDown() override {
        Stop();
        if (FProcess) ::WaitForSingleObject(FProcess.Get(), 10000);
        ::DeleteFileW(FNeedle.c_str());
        WriteFile(MRUPath(), FSavedMRU);
        ::CoUninitialize();
    }
    static void Stop() {
        if (!Tray()) return;
        if (const qmo::TKernelHandle stopper = testsupport::StartProgram(TrayExe(), L"/STOP"))
            ::WaitForSingleObject(stopper.Get(), 10000);
        WaitUntil([] { return Tray() == nullptr; }, 5000);
    }
    TEmptyDesktop FDesktop;
    qmo::TKernelHandle FProcess;
    std::string FSavedMRU;
    std::wstring FNeedle;
};

TEST_F(StartMenuAccessibilityTest, NamesTheSearchBoxTheListTheRowAndTheRightColumn) {
    const TElement menu = MenuObject();
    ASSERT_TRUE(menu.Object);
    EXPECT_EQ(L"Start menu", menu.Name());
    const std::vector<TElement> children = menu.Children();
    ASSERT_EQ(kFirstButton + 15, children.size());

    const TElement& box = children[kSearchBox];
    EXPECT_EQ(ROLE_SYSTEM_TEXT, box.Role());
    EXPECT_EQ(0u, box.Name().rfind(L"Search programs", 0)) << box.Name(); // the cue text
    EXPECT_EQ(L"", box.Value()); // nothing typed yet

    const TElement& list = children[kList];
    EXPECT_EQ(ROLE_SYSTEM_LIST, list.Role());
    EXPECT_EQ(L"Recent programs", list.Name());
    const std::vector<TElement> rows = list.Children();
    EXPECT_EQ((std::vector<std::wstring>{L"notepad", L"regedit"}), Names(rows));
    for (const TElement& row : rows) {
        EXPECT_EQ(ROLE_SYSTEM_LISTITEM, row.Role()) << row.Name();
        EXPECT_EQ(L"Open", row.DefaultAction()) << row.Name();
    }

    const TElement& allPrograms = children[kAllPrograms];
    EXPECT_EQ(L"All Programs", allPrograms.Name());
    EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, allPrograms.Role());
    EXPECT_EQ(L"Press", allPrograms.DefaultAction());

    // The right column from top to bottom; the personal folder carries the user's name.
    const std::vector<std::wstring> expected = {L"Add Review",
                                                L"",
                                                L"Documents",
                                                L"Pictures",
                                                L"Music",
                                                L"Computer",
                                                L"Control Panel",
                                                L"Devices and Printers",
                                                L"Default Programs",
                                                L"Help and Support",
                                                L"",
                                                L"Online Backup",
                                                L"PC Protection",
                                                L"Shut down",
                                                L"Shut down options"};
    for (size_t i = 0; i < expected.size(); ++i) {
        const TElement& button = children[kFirstButton + i];
        EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, button.Role()) << i;
        EXPECT_EQ(L"Press", button.DefaultAction()) << i;
        if (!expected[i].empty()) EXPECT_EQ(expected[i], button.Name()) << i;
        else EXPECT_FALSE(button.Name().empty()) << i;
    }
    const std::wstring support = children[kFirstButton + 10].Name();
    EXPECT_TRUE(support == L"24x7 Support" || support == L"Veroro Vuvadidev") << support;
    // The right column lies right of the left one.
    EXPECT_GT(children[kFirstButton + 2].Location().left, list.Location().right);
}

TEST_F(StartMenuAccessibilityTest, ARowIsWhereItIsDrawn) {
    // Down from the search box selects the first recent program; the keyboard focus shows it in
    // the hot colours exactly over the row's rectangle, and readers hear of it.
    DWORD process = 0;
    ::GetWindowThreadProcessId(Menu(), &process);
    Events.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION, nullptr, &RecordEvent, process,
                                           0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(nullptr, hook);
    PostKey(SearchBox(), VK_DOWN);
    TElement first;
    ASSERT_TRUE(WaitUntil(
        [&] {
            first = MenuObject().Children().at(kList).Children().at(0);
            return (first.State() & (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED)) ==
                (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED);
        },
        10000));
    EXPECT_EQ(L"notepad", first.Name());
    // The events name the recent programs' window and the first row.
    auto heard = [](DWORD event) {
        for (const TWinEvent& e : Events) {
            if (e.Event != event || e.Object != OBJID_CLIENT || e.Child != 1) continue;
            TElement list;
            if (SUCCEEDED(::AccessibleObjectFromWindow(e.Window, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                                       list.Object.PutVoid())) &&
                list.Name() == L"Recent programs")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil([&] { return heard(EVENT_OBJECT_FOCUS); }, 5000));
    EXPECT_TRUE(heard(EVENT_OBJECT_SELECTION));
    ::UnhookWinEvent(hook);
    const RECT row = first.Location();
    ASSERT_GT(row.right - row.left, 100);
    ASSERT_GT(row.bottom - row.top, 20);
    ::Sleep(300); // the repaint
    qmo::TWindowDC screen;
    const COLORREF border = RGB(112, 192, 231), fill = RGB(229, 243, 251);
    EXPECT_EQ(border, ::GetPixel(screen.Get(), row.left, row.top));
    EXPECT_EQ(border, ::GetPixel(screen.Get(), row.right - 1, row.bottom - 1));
    EXPECT_EQ(fill, ::GetPixel(screen.Get(), row.right - 4, row.top + 3));
    EXPECT_NE(border, ::GetPixel(screen.Get(), row.right - 1, row.bottom + 1)); // the next row is plain
    // A reader's hit test at the row's middle finds the same row.
    VARIANT hit;
    ::VariantInit(&hit);
    const TElement list = MenuObject().Children().at(kList);
    ASSERT_EQ(S_OK, list.Object->accHitTest((row.left + row.right) / 2, (row.top + row.bottom) / 2, &hit));
    ASSERT_EQ(VT_I4, hit.vt);
    EXPECT_EQ(1, hit.lVal);
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{sizeof(info)};
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// The name of the element an event is about, as a reader asks for it.
std::wstring NameFromEvent(const TWinEvent& e) {
    TElement element;
    VARIANT child;
    ::VariantInit(&child);
    IAccessible* object = nullptr;
    if (FAILED(::AccessibleObjectFromEvent(e.Window, e.Object, e.Child, &object, &child)) || !object) return {};
    element.Object = qmo::TComPtr<IAccessible>::Attach(object);
    element.Id = child.vt == VT_I4 ? child.lVal : CHILDID_SELF;
    return element.Name();
}

TEST_F(StartMenuAccessibilityTest, RightTakesTheFocusFromTheListToTheRightColumn) {
    PostKey(SearchBox(), VK_DOWN);
    ASSERT_TRUE(WaitUntil([] { return FocusOf(Menu()) != SearchBox(); }, 5000));
    const std::wstring user = MenuObject().Children().at(kFirstButton + 1).Name();
    DWORD process = 0;
    ::GetWindowThreadProcessId(Menu(), &process);
    Events.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &RecordEvent, process, 0,
                                           WINEVENT_OUTOFCONTEXT);
    PostKey(FocusOf(Menu()), VK_RIGHT);
    ASSERT_TRUE(WaitUntil([] { return FocusOf(Menu()) == Menu(); }, 5000));
    // The menu window holds the focus for the personal folder button, and says so.
    auto heardButton = [&] {
        for (const TWinEvent& e : Events)
            if (e.Window == Menu() && e.Child == static_cast<LONG>(kFirstButton + 2) && NameFromEvent(e) == user)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(heardButton, 5000));
    ::UnhookWinEvent(hook);
    const TElement button = MenuObject().Children().at(kFirstButton + 1);
    EXPECT_TRUE(button.State() & STATE_SYSTEM_FOCUSED);
    VARIANT focus;
    ::VariantInit(&focus);
    ASSERT_EQ(S_OK, MenuObject().Object->get_accFocus(&focus));
    ASSERT_EQ(VT_DISPATCH, focus.vt);
    TElement focused;
    focus.pdispVal->QueryInterface(kIID_IAccessible, focused.Object.PutVoid());
    ::VariantClear(&focus);
    EXPECT_EQ(user, focused.Name());
}

TEST_F(StartMenuAccessibilityTest, TheAllProgramsRowSwitchesTheViewByItsDefaultAction) {
    TElement row = MenuObject().Children().at(kAllPrograms);
    ASSERT_EQ(S_OK, row.DoDefaultAction());
    ASSERT_TRUE(WaitUntil([] { return MenuObject().Children().at(kAllPrograms).Name() == L"Back"; }, 10000));
    const TElement tree = MenuObject().Children().at(kList);
    EXPECT_EQ(ROLE_SYSTEM_OUTLINE, tree.Role());
    EXPECT_EQ(L"All Programs", tree.Name());
    ASSERT_TRUE(WaitUntil([] { return !MenuObject().Children().at(kList).Children().empty(); }, 10000));
    for (const TElement& item : MenuObject().Children().at(kList).Children()) {
        EXPECT_EQ(ROLE_SYSTEM_OUTLINEITEM, item.Role());
        EXPECT_FALSE(item.Name().empty());
        const long state = item.State();
        // Folders say whether they are open; entries open.
        if (state & (STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_EXPANDED))
            EXPECT_EQ((state & STATE_SYSTEM_EXPANDED) ? L"Collapse" : L"Expand", item.DefaultAction()) << item.Name();
        else EXPECT_EQ(L"Open", item.DefaultAction()) << item.Name();
    }
    ASSERT_EQ(S_OK, MenuObject().Children().at(kAllPrograms).DoDefaultAction());
    ASSERT_TRUE(WaitUntil([] { return MenuObject().Children().at(kAllPrograms).Name() == L"All Programs"; }, 10000));
    EXPECT_EQ(L"Recent programs", MenuObject().Children().at(kList).Name());
}

TEST_F(StartMenuAccessibilityTest, SearchResultsAndTheirCountAreRead) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(Menu(), &process);
    Events.clear();
    HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &RecordEvent, process, 0,
                                           WINEVENT_OUTOFCONTEXT);
    Type(L"qmoa11yneedle");
    ASSERT_TRUE(WaitUntil([] { return MenuObject().Children().at(kSearchBox).Value() == L"qmoa11yneedle"; }, 10000))
        << "box: '" << Narrow(MenuObject().Children().at(kSearchBox).Value()) << "' " << SearchBox();
    ASSERT_TRUE(WaitUntil(
        [] {
            const TElement list = MenuObject().Children().at(kList);
            return list.Name() == L"Search results" && Find(list.Children(), L"QmoA11yNeedle").Object;
        },
        60000));
    const std::vector<TElement> rows = MenuObject().Children().at(kList).Children();
    EXPECT_EQ(ROLE_SYSTEM_LISTITEM, Find(rows, L"QmoA11yNeedle").Role());
    // The count is announced as an alert before the rows.
    EXPECT_EQ(ROLE_SYSTEM_ALERT, rows.front().Role());
    EXPECT_EQ(L"1 result", rows.front().Name());
    // Announced as it came.
    auto alerted = [](const std::wstring& text) {
        for (const TWinEvent& e : Events)
            if (NameFromEvent(e) == text) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil([&] { return alerted(L"1 result"); }, 5000));

    Type(L"zq");
    ASSERT_TRUE(WaitUntil(
        [] {
            const std::vector<TElement> items = MenuObject().Children().at(kList).Children();
            return items.size() == 1 && items[0].Name() == L"No items found.";
        },
        60000));
    EXPECT_TRUE(WaitUntil([&] { return alerted(L"No items found."); }, 5000));
    ::UnhookWinEvent(hook);
}

TEST_F(StartMenuAccessibilityTest, TheDefaultActionOfARecentProgramStartsItAndCountsIt) {
    const std::set<DWORD> before = ProcessesNamed(L"notepad.exe");
    const TElement notepad = Find(MenuObject().Children().at(kList).Children(), L"notepad");
    ASSERT_TRUE(notepad.Object);
    ASSERT_EQ(S_OK, notepad.DoDefaultAction());
    std::set<DWORD> started;
    EXPECT_TRUE(WaitUntil(
        [&] {
            started.clear();
            for (DWORD id : ProcessesNamed(L"notepad.exe"))
                if (!before.count(id)) started.insert(id);
            return !started.empty();
        },
        15000));
    // The menu closes when the program takes the focus; it writes the list as it goes.
    if (Menu()) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(Tray(), ::RegisterWindowMessageW(L"MSG_SHOWSTARTMENU"), 0, 0, SMTO_NORMAL, 10000,
                              &result);
    }
    EXPECT_TRUE(WaitUntil([] { return ReadFile(MRUPath()).find("notepad.exe>3") != std::string::npos; }, 10000))
        << ReadFile(MRUPath());
    for (DWORD id : started) {
        qmo::TKernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (process) {
            ::TerminateProcess(process.Get(), 0);
            ::WaitForSingleObject(process.Get(), 5000);
        }
    }
}

} // namespace
