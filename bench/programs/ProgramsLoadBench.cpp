// Fills a scratch Start menu with 5,000 shortcuts in 300 folders (two Programs folders that
// share a third of their folders), then, several times over, loads it the way a start-menu
// window does: the user loader, the all-users loader it starts, and the icon loader. Prints the
// median time from the start to a loaded and sorted top level and to every top-level icon set.
#include "startmenu/IconThread.h"
#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/ProgramsTree.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

class THost : public TForm {
public:
    THost() : TForm(L"TQuilmoBenchHost") {}
    ~THost() override { DestroyHandle(); }
};

bool MakeShortcut(const std::wstring& file, const std::wstring& target) {
    qmo::TComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return false;
    link->SetPath(target.c_str());
    auto persist = link.Query<IPersistFile>();
    return persist && SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    qmo::TFindHandle find(::FindFirstFileW((folder + L"*").c_str(), &data));
    if (find) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) DeleteTree(path + L"\\");
            else ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.Get(), &data));
    }
    find.Reset();
    ::RemoveDirectoryW(folder.c_str());
}

// 300 folders of 16 shortcuts (user: folders 0-199, all users: 100-299, so 100 are merged) and
// 200 shortcuts at the top level: 5,000 shortcuts.
void BuildStartMenu(const std::wstring& user, const std::wstring& common) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring model = user + L"model.lnk.tmp";
    MakeShortcut(model, self);
    for (int f = 0; f < 300; ++f) {
        const std::wstring& programs = f < 200 ? user : common;
        std::wstring folder = programs + L"Folder " + std::to_wstring(f) + L"\\";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        if (f >= 100 && f < 200) ::CreateDirectoryW((common + L"Folder " + std::to_wstring(f)).c_str(), nullptr);
        for (int s = 0; s < 16; ++s)
            ::CopyFileW(model.c_str(), (folder + L"Program " + std::to_wstring(s) + L".lnk").c_str(), FALSE);
    }
    for (int s = 0; s < 200; ++s)
        ::CopyFileW(model.c_str(), ((s % 2 ? common : user) + L"Top " + std::to_wstring(s) + L".lnk").c_str(), FALSE);
    ::DeleteFileW(model.c_str());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int wmain() {
    qmo::TComInit com;
    Application.Initialize();
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"qmo-programs-bench\\";
    DeleteTree(root);
    ::CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring user = root + L"User\\", common = root + L"Common\\";
    ::CreateDirectoryW(user.c_str(), nullptr);
    ::CreateDirectoryW(common.c_str(), nullptr);
    BuildStartMenu(user, common);

    SHFILEINFOW lnk{};
    ::SHGetFileInfoW(L"x.lnk", FILE_ATTRIBUTE_NORMAL, &lnk, sizeof(lnk),
                     SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);

    const int runs = 5;
    std::vector<double> loaded, iconsSet;
    size_t rows = 0;
    for (int run = 0; run < runs; ++run) {
        THost host;
        host.SetBounds(0, 0, 300, 480);
        host.Show();
        TVirtualDrawTree tree;
        (void)tree.CreateIn(host.Handle(), 0, 0, 252, 420);
        LARGE_INTEGER frequency, start, now;
        ::QueryPerformanceFrequency(&frequency);
        ::QueryPerformanceCounter(&start);
        auto seconds = [&] {
            ::QueryPerformanceCounter(&now);
            return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        };

        TProgramsTree programs(tree, user, common);
        auto icons = TThread::StartNew<TIconThread>(tree);
        programs.IconLoader = icons.get();
        std::unique_ptr<TLoadFolderContentThr> commonLoader;
        auto userLoader = TThread::StartNew<TLoadFolderContentThr>(programs, false, &commonLoader);
        userLoader->WaitFor();
        if (commonLoader) commonLoader->WaitFor();
        loaded.push_back(seconds());

        // Every top-level row has its icon: folders never get 0, shortcuts get the .lnk index.
        auto allSet = [&] {
            for (PVirtualNode n = tree.GetFirst(); n; n = TVirtualDrawTree::NextSibling(n)) {
                const auto* item = TVirtualDrawTree::GetNodeData<TStartMenuItem>(n);
                int expected = item->ItemType == itFolder ? -1 : lnk.iIcon;
                if (expected == -1 ? item->IconIndex == 0 : item->IconIndex != expected) return false;
            }
            return icons->QueuedCount() == 0;
        };
        while (!allSet()) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            Application.ProcessMessages();
        }
        iconsSet.push_back(seconds());
        rows = tree.RootNodeCount();
        icons->Terminate();
        icons->WaitFor();
    }
    std::printf("top-level rows: %u\n", static_cast<unsigned>(rows));
    std::printf("loaded and sorted: median %.3f s over %d runs\n", Median(loaded), runs);
    std::printf("all icons set:     median %.3f s over %d runs\n", Median(iconsSet), runs);
    DeleteTree(root);
    Application.Shutdown();
    return 0;
}
