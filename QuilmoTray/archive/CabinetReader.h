// Reads Microsoft cabinet files through the system's cabinet library (cabinet.dll, loaded at run
// time; FDICreate, FDIIsCabinet, FDICopy, FDIDestroy). Lists the names a cabinet holds and
// extracts its files into a folder, asking before each file whether to write it.
//
// One reader per cabinet, used by one thread at a time. List and Extract throw EArchiveError on
// failure; no exception ever crosses the library's callbacks.
#pragma once

#include "UniqueHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qmo {

// A file as the cabinet declares it, before anything is extracted.
struct TCabinetMember {
    std::wstring Name;
    std::uint64_t Size = 0; // uncompressed
};

class TCabinetReader {
public:
    // Asked before each file with its name in the cabinet; false skips the file.
    using TFileFilter = std::function<bool(const std::wstring& name)>;

    TCabinetReader();
    ~TCabinetReader();
    TCabinetReader(const TCabinetReader&) = delete;
    TCabinetReader& operator=(const TCabinetReader&) = delete;

    // Loads the library and checks that the file is a cabinet; false otherwise (LastError says why).
    [[nodiscard]] bool Open(const std::wstring& fileName);
    void Close();
    [[nodiscard]] bool IsOpen() const noexcept { return FContext != nullptr; }
    [[nodiscard]] const std::wstring& LastError() const noexcept { return FLastError; }

    // The files in the cabinet with their declared sizes, in cabinet order; nothing is extracted,
    // so a caller can refuse a cabinet by its contents before anything reaches the disk.
    [[nodiscard]] std::vector<TCabinetMember> Members();
    // Their names alone.
    [[nodiscard]] std::vector<std::wstring> List();
    // Writes every file the filter accepts to folder + its name, replacing an existing file and
    // creating subfolders the name holds. A name that would leave the folder stops the extraction
    // before anything of it is written; a failed extraction leaves no half-written file behind.
    void Extract(const std::wstring& folder, const TFileFilter& filter);

    // When not 0, Extract stops before writing a file declared larger than this.
    std::uint64_t MaxFileBytes = 0;

private:
    friend struct TCabinetCallbacks;
    struct TLibrary;
    struct TCopyState;

    void Copy(TCopyState& state);

    std::unique_ptr<TLibrary> FLibrary;
    void* FContext = nullptr; // HFDI
    std::wstring FFileName;
    std::wstring FLastError;
};

} // namespace qmo
