/*
 * Keeps the list of archive types in one static instance built on first call. Each Register
 * decides availability from the support library's presence in the program folder. Lookups by id
 * search the list and return empty or null results for unknown ids.
 */
#include "archive/ArchiveManager.h"

#include "archive/ArchiveFrame.h"
#include "archive/CABArchive.h"
#include "sysutil/FileOperations.h"

#include <windows.h>

namespace {

std::wstring ProgramFolder() {
    // GetModuleFileNameW returns the buffer size when it truncates. The buffer then doubles: a
    // 300-character path fails at 260, then fits in 520.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (len == 0) return {};
        if (len < path.size()) {
            path.resize(len);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Keeps the trailing backslash. With no backslash, npos + 1 is 0 and the result is empty.
    return path.substr(0, path.rfind(L'\\') + 1);
}

} // namespace

TArchiveManager& TArchiveManager::Instance() {
    static TArchiveManager manager;
    return manager;
}

// Only the cabinet type is built in. Its empty library name makes it always available.
TArchiveManager::TArchiveManager() { Register(TCABArchive::TypeId, &TCABArchive::Create, L"CAB", L""); }

void TArchiveManager::Register(int id, TArchiveFrameFactory frameClass, std::wstring name, std::wstring library) {
    TArchiveInfo info;
    info.Id = id;
    info.Name = std::move(name);
    info.Library = std::move(library);
    // Decided once; a library that appears later is not noticed.
    info.Available = info.Library.empty() || IsExistingFile(ProgramFolder() + info.Library);
    info.FrameClass = frameClass;
    FItems.push_back(std::move(info));
}

int TArchiveManager::IndexOf(int id) const noexcept {
    // A linear search; with duplicate ids the first registration wins.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Id == id) return static_cast<int>(i);
    return -1;
}

bool TArchiveManager::Available(int id) const noexcept {
    const int index = IndexOf(id);
    return index >= 0 && FItems[static_cast<size_t>(index)].Available;
}

std::wstring TArchiveManager::Name(int id) const {
    const int index = IndexOf(id);
    return index < 0 ? std::wstring() : FItems[static_cast<size_t>(index)].Name;
}

std::wstring TArchiveManager::Library(int id) const {
    const int index = IndexOf(id);
    return index < 0 ? std::wstring() : FItems[static_cast<size_t>(index)].Library;
}

std::unique_ptr<TArchiveFrame> TArchiveManager::CreateFrame(int id, TArchive& owner) const {
    const int index = IndexOf(id);
    if (index < 0 || !FItems[static_cast<size_t>(index)].FrameClass) return nullptr;
    return FItems[static_cast<size_t>(index)].FrameClass(owner);
}
