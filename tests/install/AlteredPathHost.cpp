// Loads the deskband the way Explorer's COM loader does (full path, altered search order: the
// band's own folder is searched first for the libraries it imports), puts it on a band site of its
// own and has it paint, which is where it calls into the theme and blending libraries.
//
//   altered_path_host.exe <band dll>
//
// Exit code 0 when the band painted; 2 when it could not be loaded or shown.
#include "BandHost.h"

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const qmo::TModule band(::LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!band) return 2;
    qmo::TComInit com;
    int exitCode = 2;
    {
        TBandHost host; // finds the module loaded above
        if (SUCCEEDED(host.Load(argv[1])) && SUCCEEDED(host.Site(RECT{0, 0, 60, 40}, false)) &&
            SUCCEEDED(host.Show()) && host.BandWindow()) {
            ::RedrawWindow(host.BandWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
            exitCode = 0;
        }
        host.Close();
    }
    return exitCode;
}
