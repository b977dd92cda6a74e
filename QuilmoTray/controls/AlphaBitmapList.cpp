/*
 * Looks pictures up by name without regard to case by comparing upper-cased keys, through an index
 * that any change of Images marks stale.
 */
#include "controls/AlphaBitmapList.h"

#include "sysutil/TextUtils.h"

#include <windows.h>

namespace qmo {

TAlphaBitmapList::TAlphaBitmapList() {
    Images.OnChange = [this] { FIndexValid = false; };
}

std::wstring TAlphaBitmapList::Key(const std::wstring& name) { return UpperAllLetters(name); }

TAlphaBitmapImage* TAlphaBitmapList::FindImage(const std::wstring& name) {
    if (name.empty()) return nullptr;
    // The index is rebuilt lazily, so a batch of additions costs one rebuild at the next lookup.
    if (!FIndexValid) {
        FIndex.clear();
        for (size_t i = 0; i < Images.Count(); ++i) {
            TAlphaBitmapImage* item = Images.Item(i);
            if (!item->Name().empty()) FIndex.emplace(Key(item->Name()), item); // the first one wins
        }
        FIndexValid = true;
    }
    auto found = FIndex.find(Key(name));
    return found == FIndex.end() ? nullptr : found->second;
}

TAlphaBitmapImage* TAlphaBitmapList::AddPixelResource(HMODULE module, const std::wstring& name) {
    TAlphaBitmapImage* item = Images.Add();
    if (!item->LoadPixelResource(module, name.c_str())) {
        // The failed item is removed again; its name was never set, so it never entered the index.
        Images.Delete(Images.Count() - 1);
        return nullptr;
    }
    item->SetName(name);
    return item;
}

} // namespace qmo
