// The owned collection of a TAlphaBitmapList's pictures, in order. Every change of the collection
// (an item added, deleted or renamed) tells the owner, whose name index then goes stale.
// User-interface thread only.
#pragma once

#include "controls/AlphaBitmapImage.h"

#include <functional>
#include <memory>
#include <vector>

namespace qmo {

class TAlphaBitmapImages {
public:
    TAlphaBitmapImages() = default;
    TAlphaBitmapImages(const TAlphaBitmapImages&) = delete;
    TAlphaBitmapImages& operator=(const TAlphaBitmapImages&) = delete;

    TAlphaBitmapImage* Add();
    // Copies every item of the source (replacing this collection's items).
    void Assign(const TAlphaBitmapImages& source);
    void Delete(size_t index);
    [[nodiscard]] size_t Count() const noexcept { return FItems.size(); }
    [[nodiscard]] TAlphaBitmapImage* Item(size_t index) const { return FItems.at(index).get(); }

    void Changed();
    std::function<void()> OnChange;

private:
    std::vector<std::unique_ptr<TAlphaBitmapImage>> FItems;
};

} // namespace qmo
