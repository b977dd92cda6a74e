/*
 * Owns the pictures in order and reports each change through OnChange; items are made with this
 * collection as their owner, so their renames report too.
 */
#include "controls/AlphaBitmapImages.h"

namespace qmo {

TAlphaBitmapImage* TAlphaBitmapImages::Add() {
    FItems.push_back(std::make_unique<TAlphaBitmapImage>(this));
    Changed();
    return FItems.back().get();
}

void TAlphaBitmapImages::Assign(const TAlphaBitmapImages& source) {
    if (&source == this) return;
    FItems.clear();
    for (const auto& item : source.FItems) {
        FItems.push_back(std::make_unique<TAlphaBitmapImage>(this));
        FItems.back()->Assign(*item);
    }
    // One notice for the whole copy, not one per item.
    Changed();
}

void TAlphaBitmapImages::Delete(size_t index) {
    // An index out of range is ignored and reports no change.
    if (index >= FItems.size()) return;
    FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(index));
    Changed();
}

void TAlphaBitmapImages::Changed() {
    if (OnChange) OnChange();
}

} // namespace qmo
