// Four signed values used as a picture's inner rectangle (left, top, right, bottom in picture
// pixels) or as a button's caption margins. A plain value; "empty" when all four are 0.
#pragma once

#include <cstdint>

namespace qmo {

class TRectObject {
public:
    TRectObject() = default;
    TRectObject(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom) {}

    void Assign(const TRectObject& source) noexcept { *this = source; }
    [[nodiscard]] bool Empty() const noexcept { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    bool operator==(const TRectObject&) const = default;

    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

} // namespace qmo
