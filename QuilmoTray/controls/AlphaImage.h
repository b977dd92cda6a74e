// A graphic control that shows a named picture of a TAlphaBitmapList, stretched to its size or
// centred at the picture's own size, blended with per-pixel alpha.
// Keeps references to the list's items: the list must outlive the control. UI thread only.
#pragma once

#include "controls/AlphaBitmapList.h"
#include "controls/GraphicControl.h"

#include <string>

namespace qmo {

class TAlphaImage : public TGraphicControl {
public:
    TAlphaImage() = default;

    void SetImageList(TAlphaBitmapList* list);
    [[nodiscard]] const std::wstring& ImageName() const noexcept { return FImageName; }
    void SetImageName(const std::wstring& name);
    void SetImageNameDisabled(const std::wstring& name);
    void SetStretched(bool value);

    // Resolves the names in the list again and repaints.
    virtual void UpdateImages();
    void Paint(HDC dc) override;

protected:
    [[nodiscard]] TAlphaBitmapImage* Resolve(const std::wstring& name) const;
    void DrawPicture(HDC dc, TAlphaBitmapImage* picture);

    TAlphaBitmapList* FImageList = nullptr;
    std::wstring FImageName, FImageNameDisabled;
    TAlphaBitmapImage* FImage = nullptr;
    TAlphaBitmapImage* FImageDisabled = nullptr;
    bool FStretched = false;
};

} // namespace qmo
