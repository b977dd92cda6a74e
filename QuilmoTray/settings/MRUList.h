// The recent-programs list: one line "path>count" per launched item, most-started first, kept in
// mru.dat in the user's data folder.
//
// One list exists while a start-menu window exists (the window creates and frees it); it is read
// afresh at every opening and written back at destruction when a launch was counted. UI thread only.
#pragma once

#include "settings/MRUFormat.h"

#include <string>
#include <vector>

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

    // Counts one launch of `path` and moves it up.
    void Add(const std::wstring& path);
    int Count() const { return static_cast<int>(Items.size()); }
    std::wstring PathAt(int index) const;
    int CountAt(int index) const;
    // Writes the lines now; false when the file could not be replaced (it is then left as it was).
    bool Save() const;

    bool Modified = false;
    std::vector<std::wstring> Items; // the lines, in display order

private:
    void Load();

    std::wstring FFileName;
    TMRUEncoding FEncoding = meAnsi;
};

// Writes the default list of Windows accessories for a user's first start; failures are swallowed.
void SeedRecentPrograms();

// The file bytes for lines in an encoding (ANSI through the system code page), CR LF after each.
std::string EncodeMRULines(const std::vector<std::wstring>& lines, TMRUEncoding encoding);
// Replaces a file's contents through a temporary file next to it, so a failed write never leaves
// a half-written list behind; a missing folder is created first.
bool WriteFileReplacing(const std::wstring& fileName, const std::string& bytes);
