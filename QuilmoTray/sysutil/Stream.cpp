/*
 * Implements the memory and file streams behind the common stream interface. The memory stream
 * keeps a byte vector and its own position, so a seek past the end only moves the position and the
 * next write grows the vector across the gap. The file stream passes every call to the Windows
 * file functions, so its position and size live in the open handle.
 */
#include "sysutil/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qmo {

bool TMemoryStream::Write(const void* data, size_t count) {
    if (count == 0) return true;
    // If the position is close to the size_t maximum, end would wrap around, so such a write is
    // refused before anything changes.
    if (!data || count > std::numeric_limits<size_t>::max() - FPosition) return false;
    try {
        const size_t end = FPosition + count;
        if (end > FBytes.size()) {
            // Doubling keeps many small writes (a download in chunks) linear overall.
            if (end > FBytes.capacity()) FBytes.reserve(std::max(end, FBytes.capacity() * 2));
            // resize zero-fills the bytes between the old size and FPosition, which is why a gap
            // left by a seek reads as zeros.
            FBytes.resize(end);
        }
        std::memcpy(FBytes.data() + FPosition, data, count);
        FPosition = end;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? Position() : Size();
    int64_t target = base + offset;
    if (target < 0) return false;
    FPosition = static_cast<size_t>(target);
    return true;
}

bool TFileStream::Write(const void* data, size_t count) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    while (count > 0) {
        // WriteFile takes a 32-bit count; larger buffers go in slices.
        DWORD slice = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
        DWORD written = 0;
        // A result of written == 0 would loop forever, so it counts as failure; a short write
        // continues from where it stopped.
        if (!FHandle || !::WriteFile(FHandle.Get(), bytes, slice, &written, nullptr) || written == 0) return false;
        bytes += written;
        count -= written;
    }
    return true;
}

bool TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    DWORD method = origin == TSeekOrigin::Beginning ? FILE_BEGIN
        : origin == TSeekOrigin::Current            ? FILE_CURRENT
                                                    : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return FHandle && ::SetFilePointerEx(FHandle.Get(), distance, nullptr, method) != FALSE;
}

int64_t TFileStream::Position() const {
    LARGE_INTEGER zero{}, position{};
    if (!FHandle || !::SetFilePointerEx(FHandle.Get(), zero, &position, FILE_CURRENT)) return -1;
    return position.QuadPart;
}

int64_t TFileStream::Size() const {
    LARGE_INTEGER size{};
    if (!FHandle || !::GetFileSizeEx(FHandle.Get(), &size)) return -1;
    return size.QuadPart;
}

} // namespace qmo
