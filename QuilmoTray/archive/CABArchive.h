// Microsoft cabinet files (".cab") as an archive type, over the system's cabinet library.
// Owned by its TArchive; one thread at a time.
#pragma once

#include "archive/ArchiveFrame.h"
#include "archive/CabinetReader.h"

#include <memory>

class TCABArchive : public TArchiveFrame {
public:
    static constexpr int TypeId = 1;

    explicit TCABArchive(TArchive& owner) : TArchiveFrame(owner) {}
    static std::unique_ptr<TArchiveFrame> Create(TArchive& owner) { return std::make_unique<TCABArchive>(owner); }

    [[nodiscard]] bool Open() override;
    void ListContents(std::vector<std::wstring>& names) override;
    // Refuses the whole cabinet, before touching the folder, when any name would leave it.
    // Files of the folder that the cabinet replaces are deleted first, so that a read-only or
    // hidden leftover does not block the new file.
    void ExtractAll(const std::wstring& folder, const std::wstring& filter) override;

    [[nodiscard]] bool SupportsStream() const override { return true; }
    [[nodiscard]] bool SupportsAdding() const override { return true; }

private:
    TCabinetReader FReader;
};
