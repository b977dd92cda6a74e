// An edit box with an image button at its right end (the search box of the start menu). The box
// is a system EDIT window subclassed by this object; the button is a square of the box's right
// margin that shows one picture of an image list, painted and clicked through the box itself (no
// window of its own: every window painted costs the opening of the menu its own round).
//
// Keys go to the form that holds the box first (its key preview and Tab, TForm::PreviewKeyDown); a key
// used up there goes no further. Then OnKeyDown (a key set to 0 there stops), then the edit box.
// OnChange is the user's or the code's change of the text (EN_CHANGE through the parent TPanel's
// reflection): code that writes text detaches it first when only the user's edits should count.
//
// Owned by its form (a member); the image list stays the caller's. UI thread only.
#pragma once

#include "controls/Colors.h"
#include "controls/Font.h"
#include "controls/GraphicControl.h"
#include "ui/Form.h"
#include "ui/WindowBase.h"
#include "UniqueHandle.h"

#include <commctrl.h>
#include <oleacc.h>

#include <functional>
#include <memory>
#include <string>

namespace qmo {

class TButtonedEditAccessible;

class TButtonedEdit {
public:
    TButtonedEdit();
    ~TButtonedEdit();
    TButtonedEdit(const TButtonedEdit&) = delete;
    TButtonedEdit& operator=(const TButtonedEdit&) = delete;

    bool Create(HWND parent, int x, int y, int width, int height);
    [[nodiscard]] HWND Handle() const noexcept { return FEdit; }

    [[nodiscard]] std::wstring Text() const;
    // Sets the text (OnChange runs when attached).
    void SetText(const std::wstring& text);
    TFont Font;
    // Repaints with the font's current colour.
    void FontChanged();
    void SetImages(HIMAGELIST images) noexcept { FImages = images; }
    [[nodiscard]] int RightButtonImageIndex() const noexcept { return FImageIndex; }
    void SetRightButtonImageIndex(int index);
    // Where the button is, in the box's client coordinates.
    [[nodiscard]] RECT RightButtonRect() const noexcept { return FButtonRect; }
    void SetFocus();
    // Makes the button's face now, while no one waits for it (the first paint would otherwise).
    void PrepareButton();

    // Key codes are virtual keys; `shift` holds MK_SHIFT/MK_CONTROL and kShiftAlt (TForm's).
    static constexpr UINT kShiftAlt = TForm::kShiftAlt;
    std::function<void(WORD& key, UINT shift)> OnKeyDown;
    std::function<void(TMouseButton button, UINT keys, int x, int y)> OnMouseDown;
    std::function<void()> OnChange;
    std::function<void()> OnRightButtonClick;

    // For readers: the box's name (the placeholder it shows while empty), and whether the text
    // on display is that placeholder rather than the user's (then the box's value is empty).
    std::wstring AccessibleName;
    std::function<bool()> ShowsPlaceholder;
    // The object readers get for the box (an editable text): a new reference.
    [[nodiscard]] IAccessible* Accessible();

private:
    static LRESULT CALLBACK EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    LRESULT HandleEdit(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    bool MakeFace(HDC reference);
    void PaintButton(HDC dc);
    void DrawButtonFace(HDC dc, const RECT& r) const;
    [[nodiscard]] bool OverButton(LPARAM lParam) const noexcept;

    HWND FEdit = nullptr;
    RECT FButtonRect{};
    bool FButtonPressed = false;
    qmo::TGdiBitmap FFace; // the button as drawn, for the picture below
    HIMAGELIST FFaceImages = nullptr;
    int FFaceIndex = -1;
    HIMAGELIST FImages = nullptr;
    int FImageIndex = 0;
    qmo::TGdiBrush FBackground;
    TButtonedEditAccessible* FAccessible = nullptr; // one reference, held until the box dies
};

} // namespace qmo
