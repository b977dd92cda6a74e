// The programs' own icons, as Explorer shows them, for every list of the program: the recent
// programs, All Programs and the search results. A shortcut shows the icon its icon location
// names, else its target's first icon, else the shell's icon of the target; a program file its
// own first icon; anything else the shell's icon. The shell's system image list cannot stand in:
// looked up by name only (which keeps the disk quiet) it gives the generic shortcut icon on
// Windows, and under Wine one index for every file.
//
// One cache per process, kept for the life of the program so that reopening the menu finds every
// icon ready. Two image lists (small and large, at the system's icon sizes); index 0 holds the
// generic document icon and index 1 the folder icon, which rows show until their own arrives.
// Entries are keyed by path and, when the caller knows it, the file's last-write time: a changed
// file loads again. Icons are read by a loader thread of its own at a low priority and added to
// the lists on the user-interface thread; each file's icon source is read once, and files sharing
// a source share one image.
//
// User-interface thread only, except PendingCount.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qmo {

enum class TIconSize : uint8_t { Small = 0, Large = 1 };

class TIconCache {
public:
    static constexpr int kDocumentIndex = 0;
    static constexpr int kFolderIndex = 1;

    // The process's cache, made at the first call (which reads the two generic icons).
    static TIconCache& Instance();
    // Stops the loader (queued requests are dropped) and frees the lists; for the end of the
    // program and for tests. The next Instance() starts afresh.
    static void Shutdown();

    [[nodiscard]] HIMAGELIST Images(TIconSize size) const noexcept;
    [[nodiscard]] int IconWidth(TIconSize size) const noexcept;
    // Draws picture `index` of Images(size) with its top left at x, y, as ImageList_Draw with
    // ILD_TRANSPARENT does. A large picture is kept, once drawn, as a bitmap with premultiplied
    // alpha: under Wine ImageList_Draw builds its blend afresh at every call (bench/NOTES.md), and
    // the recent programs draw each of theirs at every opening of the menu.
    void Draw(TIconSize size, int index, HDC dc, int x, int y);

    // The index in Images(size) of the icon of `path` (a folder when `folder`), or the generic
    // document/folder index while it is being read. `writeTime` (a FILETIME as a number; 0: not
    // known) tells a changed file from the one read before. Never touches the disk.
    int IndexOf(const std::wstring& path, bool folder, TIconSize size, uint64_t writeTime = 0);

    // Called on the user-interface thread after new icons have arrived (at most once per batch).
    // The returned number unsubscribes.
    int Subscribe(std::function<void()> onIconsArrived);
    void Unsubscribe(int subscription);

    // Requests not yet answered (any thread).
    [[nodiscard]] size_t PendingCount() const;

    ~TIconCache();
    TIconCache(const TIconCache&) = delete;
    TIconCache& operator=(const TIconCache&) = delete;

private:
    TIconCache();
    struct TState;
    std::unique_ptr<TState> F;
};

// The icon Explorer would show for `path`, at `size` pixels, read from the file (any thread; COM
// initialised by the caller): for a shortcut its icon location, else its target's first icon,
// else the shell's icon of the target; a program or icon file's own first icon; for a folder the
// icon its desktop.ini names, where that counts (HonoursDesktopIni) and the file may be opened
// (DesktopIniModulePath); else the shell's.
// `source` receives the file and index the icon came from ("" for the shell's). Null when none
// could be had.
HICON ReadProgramIcon(const std::wstring& path, bool folder, int size, std::wstring& source);

} // namespace qmo
