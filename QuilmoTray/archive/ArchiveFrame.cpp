/*
 * Gives every archive type a lazy open. The base ListContents and ExtractAll only call EnsureOpen.
 * It opens at most once per file name: the file must exist and open for reading, then the type's
 * Open must succeed. Each failure throws EArchiveError.
 */
#include "archive/ArchiveFrame.h"

#include "archive/Archive.h"
#include "archive/ArchiveError.h"
#include "sysutil/FileOperations.h"

#include "UniqueHandle.h"

#include <windows.h>

void TArchiveFrame::ListContents(std::vector<std::wstring>&) { EnsureOpen(); }

void TArchiveFrame::ExtractAll(const std::wstring&, const std::wstring&) { EnsureOpen(); }

void TArchiveFrame::EnsureOpen() {
    if (FOpened) return;
    const std::wstring& fileName = FOwner.FileName();
    if (!IsExistingFile(fileName)) throw EArchiveError(L"File \"" + fileName + L"\" does not exist!");
    {
        // This handle only probes read access. It closes at the end of the block, before Open
        // opens the file its own way.
        qmo::TKernelHandle file(::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            throw EArchiveError(L"Cannot open file " + std::to_wstring(::GetLastError()) + L" \"" + fileName + L"\"!");
    }
    // FOpened turns true only when Open succeeds, so a failed open is tried again on the next
    // call.
    FOpened = Open();
    if (!FOpened) throw EArchiveError(L"Cannot initialize archive \"" + fileName + L"\"!");
}
