// Replaces a seam (a global function pointer, table or value that tests swap) for the lifetime of
// the object and puts the saved value back when it dies. Tests hold one as a fixture member or a
// local, so a failed assertion that leaves the test early cannot leave the seam replaced for the
// next test. Owns only the saved copy; used on the thread that owns the seam.
#pragma once

#include <type_traits>
#include <utility>

namespace qmo {

template <typename T>
class TScopedOverride {
public:
    // Only saves: for a test that changes the seam (or a part of it) later on.
    explicit TScopedOverride(T& target) : FTarget(&target), FSaved(target) {}

    // The value's type is not deduced, so a braced table, or a lambda for a function pointer, converts.
    TScopedOverride(T& target, std::type_identity_t<T> value) : FTarget(&target), FSaved(target) {
        target = std::move(value);
    }

    ~TScopedOverride() { Restore(); }

    TScopedOverride(const TScopedOverride&) = delete;
    TScopedOverride& operator=(const TScopedOverride&) = delete;
    TScopedOverride(TScopedOverride&& other) noexcept
        : FTarget(std::exchange(other.FTarget, nullptr)), FSaved(std::move(other.FSaved)) {}
    TScopedOverride& operator=(TScopedOverride&& other) noexcept {
        if (this != &other) {
            Restore();
            FTarget = std::exchange(other.FTarget, nullptr);
            FSaved = std::move(other.FSaved);
        }
        return *this;
    }

    // Puts the saved value back now; the destructor then does nothing more.
    void Restore() {
        if (FTarget) *std::exchange(FTarget, nullptr) = std::move(FSaved);
    }

private:
    T* FTarget;
    T FSaved;
};

} // namespace qmo
