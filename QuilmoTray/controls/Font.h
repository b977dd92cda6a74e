// The font of a control: face name, character height in pixels, bold, colour. Creates its GDI
// font on first use and again after a change. Owned by its control; user-interface thread only.
#pragma once

#include "controls/Colors.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <string>

namespace qmo {

class TFont {
public:
    TFont() = default;
    TFont(std::wstring name, int height, TColor color, bool bold = false)
        : FName(std::move(name)), FHeight(height), FColor(color), FBold(bold) {}
    TFont(const TFont& other) : FName(other.FName), FHeight(other.FHeight), FColor(other.FColor), FBold(other.FBold) {}
    TFont& operator=(const TFont& other) {
        FName = other.FName;
        FHeight = other.FHeight;
        FColor = other.FColor;
        FBold = other.FBold;
        FHandle.Reset();
        return *this;
    }

    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    void SetName(std::wstring name) {
        FName = std::move(name);
        FHandle.Reset();
    }
    [[nodiscard]] int Height() const noexcept { return FHeight; }
    [[nodiscard]] bool Bold() const noexcept { return FBold; }
    void SetBold(bool bold) {
        FBold = bold;
        FHandle.Reset();
    }
    [[nodiscard]] TColor Color() const noexcept { return FColor; }
    void SetColor(TColor color) noexcept { FColor = color; }

    [[nodiscard]] HFONT Handle() const {
        if (!FHandle) {
            LOGFONTW lf{};
            lf.lfHeight = -FHeight;
            lf.lfWeight = FBold ? FW_BOLD : FW_NORMAL;
            lf.lfCharSet = DEFAULT_CHARSET;
            lf.lfQuality = ANTIALIASED_QUALITY; // grey-scale: caption masks are read through one channel
            lstrcpynW(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
            FHandle.Reset(::CreateFontIndirectW(&lf));
        }
        return FHandle.Get();
    }

private:
    std::wstring FName = L"Tahoma";
    int FHeight = 11;
    TColor FColor = clWindowText;
    bool FBold = false;
    mutable qmo::TGdiFont FHandle;
};

} // namespace qmo
