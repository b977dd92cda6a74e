#include "archive/CabinetReader.h"

#include "archive/ArchiveError.h"
#include "archive/ArchivePath.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include <windows.h>
#include <fdi.h>

#include <cstdlib>
#include <cstring>

namespace qmo {

struct TCabinetReader::TLibrary {
    qmo::TModule Module;
    decltype(&::FDICreate) Create = nullptr;
    decltype(&::FDIIsCabinet) IsCabinet = nullptr;
    decltype(&::FDICopy) Copy = nullptr;
    decltype(&::FDIDestroy) Destroy = nullptr;
    // The library keeps a pointer to it for the life of the context.
    ERF Error{};
};

struct TCabinetReader::TCopyState {
    bool Listing = true;
    std::vector<TCabinetMember> Members;
    std::uint64_t MaxFileBytes = 0;
    std::wstring Folder; // full path with a trailing backslash
    const TFileFilter* Filter = nullptr;
    std::wstring Error; // why a callback stopped the copy
    // The file being written and its path. The path stays set after the library closes the file:
    // Wine's library reports a file closed before it checks that the file's data was whole, so
    // a file counts as complete only once the library moves on to the next one.
    HANDLE Current = INVALID_HANDLE_VALUE;
    std::wstring CurrentPath;
};

namespace {

// The library opens the cabinet by an 8-bit name; it gets this token instead, and the open
// callback maps it to the wide path, so that any path works whatever the code page.
char kCabinetToken[] = "cabinet";

// The library's file callbacks carry no context of ours; the reader sets this for the duration
// of a library call on its thread.
thread_local const std::wstring* CurrentCabinet = nullptr;

// Entry names are in the ANSI code page unless the cabinet marks them as UTF-8.
std::wstring EntryName(PFDINOTIFICATION info) {
    if (!info->psz1) return {};
    return (info->attribs & _A_NAME_IS_UTF) ? Utf8ToWide(info->psz1) : AnsiToWide(info->psz1);
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    const DWORD len = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (len == 0 || len >= size) return {};
    full.resize(len);
    return full;
}

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
    return text.size() > prefix.size() && SameTextOrdinal(std::wstring_view(text).substr(0, prefix.size()), prefix);
}

std::wstring FDIErrorText(int code) {
    switch (code) {
    case FDIERROR_CABINET_NOT_FOUND:
        return L"Cabinet not found!";
    case FDIERROR_NOT_A_CABINET:
        return L"File is not a cabinet!";
    case FDIERROR_UNKNOWN_CABINET_VERSION:
        return L"Unknown cabinet version!";
    case FDIERROR_CORRUPT_CABINET:
        return L"Corrupt cabinet!";
    case FDIERROR_ALLOC_FAIL:
        return L"Out of memory!";
    case FDIERROR_BAD_COMPR_TYPE:
        return L"Unknown compression type!";
    case FDIERROR_MDI_FAIL:
        return L"Failure decompressing data!";
    case FDIERROR_TARGET_FILE:
        return L"Failure writing to target file!";
    case FDIERROR_RESERVE_MISMATCH:
        return L"Cabinets in set have different reserve sizes!";
    case FDIERROR_WRONG_CABINET:
        return L"Cabinet returned on fdintNEXT_CABINET is incorrect!";
    case FDIERROR_USER_ABORT:
        return L"Extraction aborted!";
    default:
        return L"Unknown cabinet error " + std::to_wstring(code) + L"!";
    }
}

FNALLOC(CabAlloc) { return std::malloc(cb); }
FNFREE(CabFree) { std::free(pv); }

FNOPEN(CabOpen) {
    if (!CurrentCabinet || std::strcmp(pszFile, kCabinetToken) != 0) return -1;
    HANDLE file = ::CreateFileW(CurrentCabinet->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
}

FNREAD(CabRead) {
    DWORD done = 0;
    return ::ReadFile(reinterpret_cast<HANDLE>(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNWRITE(CabWrite) {
    DWORD done = 0;
    return ::WriteFile(reinterpret_cast<HANDLE>(hf), pv, cb, &done, nullptr) ? done : static_cast<UINT>(-1);
}

FNSEEK(CabSeek) {
    const DWORD pos = ::SetFilePointer(reinterpret_cast<HANDLE>(hf), dist, nullptr, static_cast<DWORD>(seektype));
    return pos == INVALID_SET_FILE_POINTER ? -1 : static_cast<long>(pos);
}

} // namespace

// The callbacks that need the reader's private copy state.
struct TCabinetCallbacks {
    static FNCLOSE(Close);
    static FNFDINOTIFY(Notify);
    static INT_PTR WriteTarget(TCabinetReader::TCopyState& state, PFDINOTIFICATION info);
    // The copy running on this thread, so that a file the library closes itself is not closed twice.
    static thread_local TCabinetReader::TCopyState* Running;
};

thread_local TCabinetReader::TCopyState* TCabinetCallbacks::Running = nullptr;

FNCLOSE(TCabinetCallbacks::Close) {
    HANDLE file = reinterpret_cast<HANDLE>(hf);
    if (Running && Running->Current == file) Running->Current = INVALID_HANDLE_VALUE;
    return ::CloseHandle(file) ? 0 : -1;
}

INT_PTR TCabinetCallbacks::WriteTarget(TCabinetReader::TCopyState& state, PFDINOTIFICATION info) {
    std::wstring name = EntryName(info);
    state.CurrentPath.clear();
    if (state.Listing) {
        // The cabinet stores the size as an unsigned 32-bit number; the library hands it on as a long.
        state.Members.push_back({std::move(name), static_cast<std::uint32_t>(info->cb)});
        return 0;
    }
    if (state.MaxFileBytes != 0 && static_cast<std::uint32_t>(info->cb) > state.MaxFileBytes) {
        state.Error = L"File \"" + name + L"\" is larger than allowed!";
        return -1;
    }
    // Refused before anything of it is written: the name must stay inside the target folder.
    const std::wstring target = IsSafeArchiveEntryName(name) ? FullPath(state.Folder + name) : std::wstring();
    if (target.empty() || !StartsWithIgnoringCase(target, state.Folder)) {
        state.Error = L"File name \"" + name + L"\" leads outside the target folder!";
        return -1;
    }
    if (state.Filter && *state.Filter && !(*state.Filter)(name)) return 0;

    const std::wstring parent = target.substr(0, target.rfind(L'\\') + 1);
    if (parent != state.Folder && !CreateFolderPath(parent)) {
        state.Error = L"Cannot create folder " + std::to_wstring(::GetLastError()) + L" \"" + parent + L"\"!";
        return -1;
    }
    HANDLE file =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        state.Error = L"Cannot create file " + std::to_wstring(::GetLastError()) + L" \"" + target + L"\"!";
        return -1;
    }
    state.Current = file;
    state.CurrentPath = target;
    return reinterpret_cast<INT_PTR>(file);
}

FNFDINOTIFY(TCabinetCallbacks::Notify) {
    auto& state = *static_cast<TCabinetReader::TCopyState*>(pfdin->pv);
    try {
        switch (fdint) {
        case fdintCOPY_FILE:
            return WriteTarget(state, pfdin);
        case fdintCLOSE_FILE_INFO: {
            HANDLE file = reinterpret_cast<HANDLE>(pfdin->hf);
            FILETIME local, utc;
            if (::DosDateTimeToFileTime(pfdin->date, pfdin->time, &local) && ::LocalFileTimeToFileTime(&local, &utc))
                ::SetFileTime(file, nullptr, nullptr, &utc);
            ::CloseHandle(file);
            if (file == state.Current) state.Current = INVALID_HANDLE_VALUE;
            return TRUE;
        }
        case fdintNEXT_CABINET:
            state.Error = L"Cabinets that continue in another file are not supported!";
            return -1;
        default:
            return 0;
        }
    } catch (...) {
        TraceCaught();
        state.Error = L"Out of memory!";
        return -1;
    }
}

TCabinetReader::TCabinetReader() = default;

TCabinetReader::~TCabinetReader() { Close(); }

void TCabinetReader::Close() {
    if (FContext && FLibrary) FLibrary->Destroy(FContext);
    FContext = nullptr;
}

bool TCabinetReader::Open(const std::wstring& fileName) {
    Close();
    FLastError.clear();
    FFileName = fileName;
    if (!FLibrary) {
        auto library = std::make_unique<TLibrary>();
        // By full path: the library must come from the system folder, never from the folder of
        // a downloaded update.
        wchar_t system[MAX_PATH];
        const UINT len = ::GetSystemDirectoryW(system, MAX_PATH);
        if (len > 0 && len < MAX_PATH)
            library->Module.Reset(::LoadLibraryW((std::wstring(system, len) + L"\\cabinet.dll").c_str()));
        HMODULE module = library->Module.Get();
        if (module) {
            library->Create = reinterpret_cast<decltype(library->Create)>(::GetProcAddress(module, "FDICreate"));
            library->IsCabinet =
                reinterpret_cast<decltype(library->IsCabinet)>(::GetProcAddress(module, "FDIIsCabinet"));
            library->Copy = reinterpret_cast<decltype(library->Copy)>(::GetProcAddress(module, "FDICopy"));
            library->Destroy = reinterpret_cast<decltype(library->Destroy)>(::GetProcAddress(module, "FDIDestroy"));
        }
        if (!library->Create || !library->IsCabinet || !library->Copy || !library->Destroy) {
            FLastError = L"Cannot load the cabinet library!";
            return false;
        }
        FLibrary = std::move(library);
    }
    FContext = FLibrary->Create(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, TCabinetCallbacks::Close, CabSeek,
                                cpuUNKNOWN, &FLibrary->Error);
    if (!FContext) {
        FLastError = FDIErrorText(FLibrary->Error.erfOper);
        return false;
    }
    CurrentCabinet = &FFileName;
    qmo::TKernelHandle file(::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    FDICABINETINFO info{};
    const bool isCabinet = file && FLibrary->IsCabinet(FContext, reinterpret_cast<INT_PTR>(file.Get()), &info);
    CurrentCabinet = nullptr;
    if (!isCabinet) {
        FLastError = FDIErrorText(FDIERROR_NOT_A_CABINET);
        Close();
        return false;
    }
    return true;
}

void TCabinetReader::Copy(TCopyState& state) {
    if (!FContext) throw EArchiveError(L"Cabinet is not open!");
    CurrentCabinet = &FFileName;
    TCabinetCallbacks::Running = &state;
    char noPath[] = "";
    const BOOL ok = FLibrary->Copy(FContext, kCabinetToken, noPath, 0, TCabinetCallbacks::Notify, nullptr, &state);
    CurrentCabinet = nullptr;
    TCabinetCallbacks::Running = nullptr;
    if (ok) return;
    // The file the failure cut off would look like a good one to whoever reads the folder next.
    if (!state.CurrentPath.empty()) {
        if (state.Current != INVALID_HANDLE_VALUE) ::CloseHandle(state.Current);
        ::DeleteFileW(state.CurrentPath.c_str());
    }
    throw EArchiveError(!state.Error.empty() ? state.Error : FDIErrorText(FLibrary->Error.erfOper));
}

std::vector<TCabinetMember> TCabinetReader::Members() {
    TCopyState state;
    state.Listing = true;
    Copy(state);
    return std::move(state.Members);
}

std::vector<std::wstring> TCabinetReader::List() {
    std::vector<std::wstring> names;
    for (TCabinetMember& member : Members()) names.push_back(std::move(member.Name));
    return names;
}

void TCabinetReader::Extract(const std::wstring& folder, const TFileFilter& filter) {
    TCopyState state;
    state.Listing = false;
    state.Folder = FullPath(folder);
    if (state.Folder.empty()) throw EArchiveError(L"Invalid target folder \"" + folder + L"\"!");
    if (state.Folder.back() != L'\\') state.Folder += L'\\';
    state.Filter = &filter;
    state.MaxFileBytes = MaxFileBytes;
    Copy(state);
}

} // namespace qmo
