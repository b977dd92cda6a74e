// Fills a scratch Start menu with 5,000 shortcuts in 300 folders (two Programs folders that
// share a third of their folders), then, several times over, loads it the way a start-menu
// window does. Cold: the folders changed since the last opening, so the user loader and the
// all-users loader it starts list them; warm: nothing changed, so the rows kept by the last
// opening fill the tree. Prints the median time to a loaded and sorted top level for both, and
// the time until every row of the first screen shows its own icon (the icon cache emptied first).
#include "shell/IconCache.h"
#include "startmenu/LoadFolderContentThr.h"
#include "startmenu/ProgramsModel.h"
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

using namespace qmo;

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

    TProgramsModel model(user, common);
    const int runs = 5;
    std::vector<double> cold, warm, icons;
    size_t rows = 0;
    for (int run = 0; run < 2 * runs; ++run) {
        const bool isCold = run % 2 == 0;
        // A change below a Programs folder, as an installer makes: the next opening lists again.
        if (isCold) {
            // A shortcut added, then removed at the next cold run.
            const std::wstring marker = common + L"Marker.lnk";
            if (run % 4 == 0) {
                qmo::TKernelHandle f(
                    ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            } else {
                ::DeleteFileW(marker.c_str());
            }
            // Change notifications arrive asynchronously under Wine.
            for (int i = 0; i < 100 && model.Current(); ++i) {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                Application.ProcessMessages();
            }
        }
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
        programs.BindTreeEvents();
        const uint64_t generation = model.Generation();
        bool listed = false;
        programs.OnTopLevelLoaded = [&] {
            listed = true;
            model.Keep(tree, generation);
        };
        std::unique_ptr<TLoadFolderContentThr> commonLoader, userLoader;
        if (model.Restore(tree)) {
            programs.IndexTopLevel();
            listed = true;
        } else {
            userLoader = TThread::StartNew<TLoadFolderContentThr>(programs, false, &commonLoader);
        }
        while (!listed) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            Application.ProcessMessages();
        }
        (isCold ? cold : warm).push_back(seconds());
        if (isCold != (userLoader != nullptr))
            std::printf("run %d: %s load expected\n", run, isCold ? "a cold" : "a warm");
        if (userLoader) userLoader->WaitFor();
        if (commonLoader) commonLoader->WaitFor();
        rows = tree.RootNodeCount();

        if (isCold) {
            // The first screen's icons, read afresh.
            TIconCache::Shutdown();
            programs.BindTreeEvents();
            ::QueryPerformanceCounter(&start);
            ::RedrawWindow(tree.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            while (TIconCache::Instance().PendingCount() != 0) {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
                Application.ProcessMessages();
            }
            icons.push_back(seconds());
        }
    }
    std::printf("top-level rows: %u\n", static_cast<unsigned>(rows));
    std::printf("cold (folders changed) to a sorted top level: median %.3f s over %d runs (goal <= 0.300)\n",
                Median(cold), runs);
    std::printf("warm (nothing changed) to a sorted top level: median %.4f s over %d runs\n", Median(warm), runs);
    std::printf("first screen's own icons read:                median %.3f s over %d runs\n", Median(icons), runs);
    DeleteTree(root);
    Application.Shutdown();
    return 0;
}
