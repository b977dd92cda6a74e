// The registry of archive types. One process-wide instance, created on first use with the
// built-in cabinet type already registered, and freed at process end. Registration happens
// before archives are used; afterwards the list is only read, from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TArchive;
class TArchiveFrame;

using TArchiveFrameFactory = std::unique_ptr<TArchiveFrame> (*)(TArchive& owner);

struct TArchiveInfo {
    int Id = 0;
    std::wstring Name; // also the file extension, without the dot
    std::wstring Library; // a support library that must lie in the program folder; empty for none
    bool Available = false; // decided at registration
    TArchiveFrameFactory FrameClass = nullptr;
};

class TArchiveManager {
public:
    static TArchiveManager& Instance();

    void Register(int id, TArchiveFrameFactory frameClass, std::wstring name, std::wstring library);

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
    [[nodiscard]] const TArchiveInfo& Item(int index) const { return FItems.at(static_cast<size_t>(index)); }
    // -1 when the id is not registered.
    [[nodiscard]] int IndexOf(int id) const noexcept;
    [[nodiscard]] bool Exists(int id) const noexcept { return IndexOf(id) >= 0; }
    [[nodiscard]] bool Available(int id) const noexcept;
    [[nodiscard]] std::wstring Name(int id) const;
    [[nodiscard]] std::wstring Library(int id) const;
    // Nullptr when the id is not registered.
    [[nodiscard]] std::unique_ptr<TArchiveFrame> CreateFrame(int id, TArchive& owner) const;

private:
    TArchiveManager();

    std::vector<TArchiveInfo> FItems;
};
