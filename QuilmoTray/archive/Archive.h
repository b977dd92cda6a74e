// An archive file as the updater uses it: open by extension, list the names, extract into a
// folder. The type-specific work is done by a frame from the archive manager.
//
// Created and freed by its user on one thread. No operation throws; each returns false and leaves
// a text in LastError, which is empty after a successful operation.
#pragma once

#include "archive/ArchiveFrame.h"

#include <memory>
#include <string>
#include <vector>

class TArchive {
public:
    // Picks the type from the file's extension (".cab", case ignored) and sets it when available.
    explicit TArchive(std::wstring fileName);
    ~TArchive();
    TArchive(const TArchive&) = delete;
    TArchive& operator=(const TArchive&) = delete;

    [[nodiscard]] const std::wstring& FileName() const noexcept { return FFileName; }
    // A new file must be opened again.
    void SetFileName(std::wstring fileName);
    [[nodiscard]] int ArchiveType() const noexcept { return FArchiveType; }
    [[nodiscard]] TArchiveFrame* Frame() const noexcept { return FFrame.get(); }
    [[nodiscard]] const std::wstring& LastError() const noexcept { return FLastError; }

    bool SetArchiveType(int id);
    // Clears the list and fills it with the names in the archive, in archive order.
    bool LoadArchiveContents(std::vector<std::wstring>* names);
    // Extracts into the folder (with a filter, only the file of that name). With `grantAccess`
    // every extracted file gets full access for the world group: only for folders that other
    // users must be able to change.
    bool DecompressToDir(const std::wstring& folder, const std::wstring& filter, bool grantAccess);
    [[nodiscard]] bool ArchiveIsAvailable(int id);
    [[nodiscard]] std::wstring ArchiveTypeName(int id);

    // The type id for a file's extension, 0 when no registered type matches.
    [[nodiscard]] static int TypeFromExtension(const std::wstring& fileName);

private:
    void Fail(const wchar_t* function, const std::wstring& message);

    std::wstring FFileName;
    int FArchiveType = 0;
    std::unique_ptr<TArchiveFrame> FFrame;
    std::wstring FLastError;
};
