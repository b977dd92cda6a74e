// The recent-programs list: one line "path>count" per launched item, most-started first, kept in
// mru.dat in the user's data folder.
//
// One list exists while a start-menu window exists (the window creates and frees it); it is read
// afresh at every opening (the file itself only when its size or times changed since) and written
// back at destruction when a launch was counted. UI thread only.
//
// Saving never loses counts: a list that cannot be written (folder not writable, disk full) is
// kept in the process and taken up by the next list of the same file, which writes it at its own
// close. Another instance may have written the file since this one read it; the save then merges:
// the other file's lines stand, and the launches counted here since the load are added to them.
#pragma once

#include "settings/MRUFormat.h"

#include <windows.h>

#include <string>
#include <vector>

namespace qmo {

class TMRUList {
public:
    // Loads MRUFile when it exists and drops lines whose item no longer exists as a file.
    TMRUList();
    // Loads `fileName` instead of the user's file (and writes it back there).
    explicit TMRUList(const std::wstring& fileName);
    // Writes the lines back when Add was called.
    ~TMRUList();
    TMRUList(const TMRUList&) = delete;
    TMRUList& operator=(const TMRUList&) = delete;

    // Reads the file again, as a list made now would, unless launches counted here wait to be
    // written (they already stand on top of what the file had). A file with the same size and
    // times as at the last read is not read again; its lines are checked against the disk anew.
    void Reload();
    // Counts one launch of `path` and moves it up.
    void Add(const std::wstring& path);
    int Count() const { return static_cast<int>(Items.size()); }
    std::wstring PathAt(int index) const;
    int CountAt(int index) const;
    // Writes the lines now, merged with what another instance wrote meanwhile; false when the file
    // could not be replaced (it is then left as it was).
    bool Save();

    bool Modified = false;
    std::vector<std::wstring> Items; // the lines, in display order

private:
    // The file as seen by its directory entry: enough to tell that it was replaced or written.
    struct TFileStamp {
        bool Known = false; // false: read it again, whatever the entry says
        bool Exists = false;
        ULONGLONG Size = 0;
        FILETIME Created{}, Written{};
        bool operator==(const TFileStamp& other) const;
    };
    static TFileStamp StampOf(const std::wstring& fileName);
    void Load();
    void DropMissing();

    std::wstring FFileName;
    TMRUEncoding FEncoding = TMRUEncoding::Ansi;
    // The file as this list last read or wrote it: what the launches counted here are relative to.
    std::vector<std::wstring> FBase;
    std::string FDiskBytes;
    bool FDiskExisted = false;
    TFileStamp FStamp; // of the file when FBase was read from it
};

// The lines to write when the file changed under a list: `theirs` (the file now) with each
// launch counted in `ours` since `base` (the file when ours was read) added, most-started first;
// lines that only `ours` still has and did not count are left out, as the other writer dropped them.
std::vector<std::wstring> MergeMRULines(const std::vector<std::wstring>& theirs, const std::vector<std::wstring>& base,
                                        const std::vector<std::wstring>& ours);

// Writes the bytes of the temporary file; a seam so a test can make the disk full.
extern BOOL(WINAPI* MRUWriteFile)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);

// Writes the default list of Windows accessories for a user's first start; failures are swallowed.
void SeedRecentPrograms();

// The file bytes for lines in an encoding (ANSI through the system code page), CR LF after each.
std::string EncodeMRULines(const std::vector<std::wstring>& lines, TMRUEncoding encoding);
// Replaces a file's contents through a temporary file next to it, so a failed write never leaves
// a half-written list behind; a missing folder is created first.
bool WriteFileReplacing(const std::wstring& fileName, const std::string& bytes);

} // namespace qmo
