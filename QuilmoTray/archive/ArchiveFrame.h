// Base of the archive types: the part of an archive that knows one format. Owned by its TArchive
// and used on that archive's thread. Operations report failures by throwing EArchiveError;
// TArchive turns them into its LastError text.
#pragma once

#include <string>
#include <vector>

class TArchive;

class TArchiveFrame {
public:
    explicit TArchiveFrame(TArchive& owner) : FOwner(owner) {}
    virtual ~TArchiveFrame() = default;
    TArchiveFrame(const TArchiveFrame&) = delete;
    TArchiveFrame& operator=(const TArchiveFrame&) = delete;

    // The type-specific open of the owner's file; false when the file is no archive of the type.
    [[nodiscard]] virtual bool Open() { return false; }
    // The names in the archive, in archive order. The base only makes sure the archive is open.
    virtual void ListContents(std::vector<std::wstring>& names);
    // Extracts every file (or, with a filter, the one of that name, case ignored) into the folder.
    // The base only makes sure the archive is open.
    virtual void ExtractAll(const std::wstring& folder, const std::wstring& filter);

    [[nodiscard]] virtual bool SupportsStream() const { return false; }
    [[nodiscard]] virtual bool SupportsAdding() const { return false; }
    [[nodiscard]] bool Opened() const noexcept { return FOpened; }
    // After the owner's file name changed.
    void MarkNotOpened() noexcept { FOpened = false; }

protected:
    // Opens the owner's file unless already open: it must exist, open for reading, and pass Open.
    void EnsureOpen();

    TArchive& FOwner;
    bool FOpened = false;
    std::vector<std::wstring> FNames;
};
