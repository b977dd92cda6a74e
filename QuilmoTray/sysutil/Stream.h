// The byte streams that the stream writers own: a growable memory buffer and an open file.
// The three types form one small family with a single interface, so they share one unit.
//
// A stream belongs to its writer and is used by one thread at a time. Writes go to the current
// position and move it; failures are reported by results.
#pragma once

#include "UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmo {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Writes all `count` bytes at the position; false when not all of them could be written.
    [[nodiscard]] virtual bool Write(const void* data, size_t count) = 0;
    // Moves the position; false (position unchanged) when the target lies before the start.
    virtual bool Seek(int64_t offset, TSeekOrigin origin) = 0;
    [[nodiscard]] virtual int64_t Position() const = 0;
    [[nodiscard]] virtual int64_t Size() const = 0;
};

// Bytes in memory. Writing past the end grows the buffer; a gap left by a seek past the end
// reads as zeros.
class TMemoryStream : public TStream {
public:
    [[nodiscard]] bool Write(const void* data, size_t count) override;
    bool Seek(int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] int64_t Position() const override { return static_cast<int64_t>(FPosition); }
    [[nodiscard]] int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }

    [[nodiscard]] const std::vector<std::byte>& Bytes() const noexcept { return FBytes; }
    void Clear() noexcept {
        FBytes.clear();
        FPosition = 0;
    }

private:
    std::vector<std::byte> FBytes;
    size_t FPosition = 0;
};

// An open file handle, owned: destroying the stream closes the file.
class TFileStream : public TStream {
public:
    explicit TFileStream(qmo::TKernelHandle handle) noexcept : FHandle(std::move(handle)) {}

    [[nodiscard]] bool Write(const void* data, size_t count) override;
    bool Seek(int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] int64_t Position() const override;
    [[nodiscard]] int64_t Size() const override;

    [[nodiscard]] HANDLE Handle() const noexcept { return FHandle.Get(); }

private:
    qmo::TKernelHandle FHandle;
};

} // namespace qmo
