// One file download of the updater: fetches URL into FileName and checks that the whole file
// arrived (status 200 and the file size equal to the announced size), never writing more than
// kMaxUpdateFileBytes.
//
// Created and started by TUpdateThread, which polls Finished, then reads Succeeded and frees it.
// Total, Position, Finished and Succeeded are written by the download thread only.
#pragma once

#include "ui/Thread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qmo {

class THTTPGet;

// No program file comes near this size: a larger download (announced or found while it arrives)
// or cabinet member is refused before it can fill the disk.
inline constexpr std::uint64_t kMaxUpdateFileBytes = 32ull << 20;

class TDownload : public TThread {
public:
    TDownload(std::wstring url, std::wstring fileName);

    const std::wstring URL;
    const std::wstring FileName;
    std::atomic<std::uint32_t> Total{0};
    std::atomic<std::uint32_t> Position{0};
    [[nodiscard]] bool DownloadFinished() const noexcept { return FFinished; }
    [[nodiscard]] bool Succeeded() const noexcept { return FSucceeded; }

protected:
    void Execute() override;

private:
    void CheckState(THTTPGet& http);

    std::atomic<bool> FFinished{false};
    std::atomic<bool> FSucceeded{false};
};

} // namespace qmo
