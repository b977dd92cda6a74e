/*
 * Each setter stores a value only when it differs from the current one. A new list or name looks
 * both pictures up again by name and repaints, while a new stretching mode only repaints. Paint
 * uses the disabled picture when the control is disabled and that picture was found, and otherwise
 * the normal one. It draws the picture stretched to the control or centred at the picture's own
 * size.
 */
#include "controls/AlphaImage.h"

namespace qmo {

void TAlphaImage::SetImageList(TAlphaBitmapList* list) {
    if (list == FImageList) return;
    FImageList = list;
    UpdateImages();
}

void TAlphaImage::SetImageName(const std::wstring& name) {
    if (name == FImageName) return;
    FImageName = name;
    UpdateImages();
}

void TAlphaImage::SetImageNameDisabled(const std::wstring& name) {
    if (name == FImageNameDisabled) return;
    FImageNameDisabled = name;
    UpdateImages();
}

void TAlphaImage::SetStretched(bool value) {
    if (value == FStretched) return;
    FStretched = value;
    Invalidate();
}

TAlphaBitmapImage* TAlphaImage::Resolve(const std::wstring& name) const {
    return FImageList ? FImageList->FindImage(name) : nullptr;
}

void TAlphaImage::UpdateImages() {
    FImage = Resolve(FImageName);
    FImageDisabled = Resolve(FImageNameDisabled);
    Invalidate();
}

void TAlphaImage::DrawPicture(HDC dc, TAlphaBitmapImage* picture) {
    if (!picture || !picture->HasPicture()) return;
    if (FStretched) {
        picture->StretchDraw(dc, 0, 0, Width(), Height(), true);
    } else {
        // Centring can go negative: a 40-wide picture in a 32-wide control is drawn at x = (32 -
        // 40) / 2 = -4 and is clipped on both sides.
        picture->Draw(dc, (Width() - picture->Width()) / 2, (Height() - picture->Height()) / 2, true);
    }
}

void TAlphaImage::Paint(HDC dc) {
    TAlphaBitmapImage* picture = FImage;
    if (!Enabled() && FImageDisabled) picture = FImageDisabled;
    DrawPicture(dc, picture);
    TGraphicControl::Paint(dc);
}

} // namespace qmo
