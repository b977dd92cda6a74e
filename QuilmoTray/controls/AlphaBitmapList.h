// A named list of pictures for the alpha-blended controls. Names are found without regard to
// case through an index that is rebuilt at the first lookup after any change of the collection.
//
// Usually a member of the form whose controls use it, so it outlives them (the controls keep
// references to its items). User-interface thread only.
#pragma once

#include "controls/AlphaBitmapImages.h"

#include <string>
#include <unordered_map>

namespace qmo {

class TAlphaBitmapList {
public:
    TAlphaBitmapList();
    TAlphaBitmapList(const TAlphaBitmapList&) = delete;
    TAlphaBitmapList& operator=(const TAlphaBitmapList&) = delete;

    TAlphaBitmapImages Images;
    void SetImages(const TAlphaBitmapImages& images) { Images.Assign(images); }

    // The first item with this name, or null (always null for an empty name).
    [[nodiscard]] TAlphaBitmapImage* FindImage(const std::wstring& name);
    // Adds a picture named `name` from the pixel resource of the same name (see
    // TAlphaBitmapImage); null when the resource is missing or not sound.
    TAlphaBitmapImage* AddPixelResource(HMODULE module, const std::wstring& name);

private:
    static std::wstring Key(const std::wstring& name);

    std::unordered_map<std::wstring, TAlphaBitmapImage*> FIndex;
    bool FIndexValid = true;
};

} // namespace qmo
