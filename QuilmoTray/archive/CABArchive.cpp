/*
 * Adapts the cabinet reader to the frame interface. Open drops the cached names. ListContents
 * fills the cache from the reader once, and later calls reuse it. ExtractAll checks every name and
 * removes the files it will replace. It then lets the reader extract with the same filter.
 */
#include "archive/CABArchive.h"

#include "archive/Archive.h"
#include "archive/ArchiveError.h"
#include "archive/ArchivePath.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"

#include <windows.h>

bool TCABArchive::Open() {
    FNames.clear();
    return FReader.Open(FOwner.FileName());
}

void TCABArchive::ListContents(std::vector<std::wstring>& names) {
    EnsureOpen();
    // An empty cabinet leaves the cache empty, so it is listed again on each call.
    if (FNames.empty()) FNames = FReader.List();
    names = FNames;
}

void TCABArchive::ExtractAll(const std::wstring& folder, const std::wstring& filter) {
    EnsureOpen();
    std::wstring target = folder;
    if (target.empty() || target.back() != L'\\') target += L'\\';

    std::vector<std::wstring> names;
    // EnsureOpen already ran, so the nested call only reads the cache.
    ListContents(names);
    for (const auto& name : names)
        if (!IsSafeArchiveEntryName(name))
            throw EArchiveError(L"File name \"" + name + L"\" leads outside the target folder!");

    // The lambda captures the filter by reference. It is used only during this call, including by
    // Extract.
    auto wanted = [&filter](const std::wstring& name) { return filter.empty() || SameTextOrdinal(name, filter); };
    // Only files that the cabinet will write again: with a filter, the others stay.
    for (const auto& name : names) {
        const std::wstring path = target + name;
        if (wanted(name) && IsExistingFile(path)) ForceDeleteFile(path);
    }
    FReader.Extract(target, wanted);
}
