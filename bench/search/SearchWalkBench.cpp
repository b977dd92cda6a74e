// Measures a search over the program folders: a synthetic tree of 200,000 files in 20,000
// folders below the two Program Files folders of the prefix (made once, kept for later runs),
// then, median of several searches through the real results list and its real sources: the time
// from the search being due (the view turning to "Searching...") to the first row shown and to
// the complete result, for a rare name and for one-character texts that match tens of thousands
// of files ("7") and every file ("c"); first walking the folders, as before the program's
// catalog is built, then answered from the catalog; and, side by side, a bare FindFirstFileExW
// walk of the same nine folders as the floor, the catalog's first build (no kept file) beside it,
// its bytes per entry, the time its start takes on the user-interface thread (opening and arming
// the watches), and the time the next start takes to read the kept catalog and answer from it.
// The bench's thread is the user-interface thread: its waits run the message loop's work, the
// catalog's notifications included.
//
//   search_walk_bench [runs] [files] [walk]   defaults 3, 200000 (10 files per folder) and 1; walk 0
//                                             leaves out the searches that walk the folders
#include "search/SearchCatalog.h"
#include "search/FolderWalk.h"
#include "search/SearchResultsList.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "UniqueHandle.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace qmo;

namespace {

double Now() {
    LARGE_INTEGER f, c;
    ::QueryPerformanceFrequency(&f);
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Pump(DWORD ms) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    Application.ProcessMessages();
}

// Folders of 10 files; every 997th file is named to match the searches.
void MakeTree(const std::wstring& root, int files, int& made) {
    ::CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring marker = root + L"complete-v2-" + std::to_wstring(files);
    if (::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    for (int folder = 0; folder * 10 < files; ++folder) {
        std::wstring dir = root + L"Vendor " + std::to_wstring(folder / 100) + L"\\";
        ::CreateDirectoryW(dir.c_str(), nullptr);
        dir += L"Product " + std::to_wstring(folder) + L"\\";
        ::CreateDirectoryW(dir.c_str(), nullptr);
        for (int i = 0; i < 10; ++i) {
            const int n = folder * 10 + i;
            std::wstring name = (n % 997 == 0) ? L"qmohit tool " + std::to_wstring(n) + L".exe"
                                               : L"component-" + std::to_wstring(n) + L".dll";
            qmo::TKernelHandle h(
                ::CreateFileW((dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
            ++made;
        }
    }
    qmo::TKernelHandle h(::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

long long BareWalk(const std::wstring& folder, bool wholeTree) {
    long long entries = 0;
    WIN32_FIND_DATAW data;
    qmo::TFindHandle find(::FindFirstFileExW((folder + L"*.*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return 0;
    do {
        ++entries;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && wholeTree &&
            std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0)
            entries += BareWalk(folder + data.cFileName + L"\\", true);
    } while (::FindNextFileW(find.Get(), &data));
    return entries;
}

struct TTimes {
    double First = 0, Complete = 0;
    size_t Rows = 0;
};

// One search through a new results list: due to first row, due to the last row shown.
bool SearchOnce(const wchar_t* text, TTimes& times) {
    TSearchResultsList form;
    if (!form.Create(nullptr)) return false;
    form.SetSearchText(text);
    // Complete: the view has left "Searching..." and its last row came; rows stop coming once 19
    // and the "See more results..." row are shown.
    double due = 0, shown = 0, done = 0;
    size_t rows = 0;
    const double deadline = Now() + 600000;
    while (Now() < deadline) {
        Pump(1);
        if (!due && form.ViewState() == TSearchViewState::Searching) due = Now();
        if (!due) continue;
        const size_t count = form.SearchVirtualTree.RootNodeCount();
        if (count != rows) {
            rows = count;
            done = Now();
            if (!shown) shown = done;
        }
        if (form.ViewState() != TSearchViewState::Searching && shown && Now() - done > 500) break;
    }
    if (!due || !shown) return false;
    times = {shown - due, done - due, rows};
    return true;
}

bool Measure(const char* label, const std::vector<const wchar_t*>& texts, int runs) {
    std::vector<double> first, complete;
    size_t rows = 0;
    for (int run = 0; run < runs; ++run) {
        TTimes t;
        if (!SearchOnce(texts[static_cast<size_t>(run) % texts.size()], t)) {
            std::printf("%s: no rows\n", label);
            return false;
        }
        first.push_back(t.First);
        complete.push_back(t.Complete);
        rows = t.Rows;
    }
    std::printf("%-44s first row %7.0f ms, complete result %7.0f ms (median of %d, %zu rows shown)\n", label,
                Median(first), Median(complete), runs, rows);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
    const int files = argc > 2 ? std::max(10, _wtoi(argv[2])) : 200000;
    const bool walk = argc > 3 ? _wtoi(argv[3]) != 0 : true;
    InitializeProcessSettings();
    qmo::TComInit com;
    Application.Initialize();

    int made = 0;
    const double makeStart = Now();
    MakeTree(Settings->ProgramFilesFolder32 + L"QmoBench\\", files / 2, made);
    MakeTree(Settings->NativeProgramFilesFolder + L"QmoBench\\", files - files / 2, made);
    if (made) std::printf("made %d files in %.0f ms\n", made, Now() - makeStart);

    const std::vector<const wchar_t*> rare = {L"qmohit", L"qmohi",  L"mohit",   L"qmoh",
                                              L"ohit t", L"hit to", L"qmohit t"};
    std::vector<double> floor;
    long long entries = 0;
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        entries = 0;
        for (const TSearchFolder& f : SearchFoldersFromSettings())
            if (!f.Path.empty()) entries += BareWalk(f.Path, f.WholeTree);
        floor.push_back(Now() - start);
    }
    std::printf("entries walked per search: %lld\n", entries);
    std::printf("bare FindFirstFileExW walk (floor): median %.0f ms\n", Median(floor));

    if (walk) {
        std::printf("-- walking the folders (no catalog yet)\n");
        if (!Measure("rare name", rare, runs)) return 3;
        if (!Measure("one character, tens of thousands (\"7\")", {L"7"}, 1)) return 3;
    }

    // A first build: no catalog kept from an earlier run.
    const std::wstring kept = KeptSearchCatalogFile();
    if (!kept.empty()) ::DeleteFileW(kept.c_str());
    const double buildStart = Now();
    StartSearchCatalog(0);
    const double started = Now() - buildStart;
    auto catalog = CurrentSearchCatalog();
    while (!catalog->Complete()) Pump(20);
    const double build = Now() - buildStart;
    const size_t count = catalog->EntryCount(), bytes = catalog->Bytes();
    std::printf(
        "-- catalog: started (watches armed on the UI thread) in %.1f ms, first build %.0f ms (%.2f x the bare "
        "walk), %zu entries, %.1f MB, %.1f bytes per entry\n",
        started, build, Median(floor) > 0 ? build / Median(floor) : 0, count, static_cast<double>(bytes) / 1048576.0,
        count ? static_cast<double>(bytes) / static_cast<double>(count) : 0);
    if (!Measure("rare name", rare, runs)) return 3;
    if (!Measure("one character, tens of thousands (\"7\")", {L"7", L"8", L"9"}, runs)) return 3;
    if (!Measure("one character, every file (\"c\")", {L"c"}, runs)) return 3;
    catalog.reset();
    StopSearchCatalog(); // writes the kept file if the worker has not yet

    // The next start: the kept file read, searches answered from it before the disk is compared
    // (the comparison waits for its start delay).
    WIN32_FILE_ATTRIBUTE_DATA keptInfo{};
    const bool keptThere = !kept.empty() && ::GetFileAttributesExW(kept.c_str(), GetFileExInfoStandard, &keptInfo);
    const double loadStart = Now();
    StartSearchCatalog(600000);
    catalog = CurrentSearchCatalog();
    while (!catalog->Answering() && Now() - loadStart < 60000) Pump(1);
    const double load = Now() - loadStart;
    std::printf("-- kept catalog (%.1f MB): read and answering in %.0f ms after the start%s\n",
                keptThere ? static_cast<double>(keptInfo.nFileSizeLow) / 1048576.0 : 0, load,
                catalog->Answering() ? "" : " (never: not read)");
    if (!Measure("rare name (kept catalog, not yet compared)", rare, runs)) return 3;
    catalog.reset();
    StopSearchCatalog();
    Application.Shutdown();
    return 0;
}
