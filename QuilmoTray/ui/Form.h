// Base of the program's forms: a top-level window with a caption, shown and hidden on request,
// with creation, destruction, close and paint events.
//
// The window class name is given by the subclass (`TTrayForm`, `TStartMenuForm`); the class is
// registered on first use. A form lives on the user-interface thread. Its owner frees it, except
// when the close action is TCloseAction::Free: then the form destroys its window once the current message is
// handled and deletes itself (create such forms with new). Before freeing a form whose window
// still exists, call DestroyHandle() (the application does this for its forms) so OnDestroy runs
// while the whole object is still alive.
//
// Keys: the controls inside a form hand their key messages to it first (PreviewKeyDown,
// PreviewKeyPress). With KeyPreview set the form's OnKeyDown and OnKeyPress see every key before
// the control does; a key set to 0 there goes no further. Tab and Shift+Tab that the control does
// not want itself (WM_GETDLGCODE) then move the focus to the next or previous tab stop of the form.
#pragma once

#include "ui/WindowBase.h"

#include <functional>
#include <string>

namespace qmo {

enum class TCloseAction { None, Hide, Free, Minimize };

class TForm : public TWindowBase {
public:
    explicit TForm(std::wstring className);
    ~TForm() override;

    [[nodiscard]] std::wstring Caption() const;
    void SetCaption(const std::wstring& caption);
    // Position and size in screen pixels; before the window exists they are kept for its creation.
    void SetBounds(int x, int y, int width, int height);

    // Creates the window when needed and shows it.
    void Show();
    void Hide();
    [[nodiscard]] bool Visible() const;
    // What WM_CLOSE does: OnClose chooses the action (TCloseAction::Hide by default); closing the main form
    // terminates the application instead.
    void Close();
    // Destroys the window after the current message and then deletes the object.
    void DeleteLater();

    // Right after the window is created (WM_CREATE) and when it is destroyed (WM_DESTROY).
    std::function<void()> OnCreate;
    std::function<void()> OnDestroy;
    std::function<void(TCloseAction& action)> OnClose;
    std::function<void(HDC dc, const RECT& rect)> OnPaint;

    // Key shift state: MK_SHIFT and MK_CONTROL as in mouse messages, and kShiftAlt.
    static constexpr UINT kShiftAlt = 0x1000;
    [[nodiscard]] static UINT KeyShiftState(UINT msg, LPARAM lParam);
    bool KeyPreview = false;
    std::function<void(WORD& key, UINT shift)> OnKeyDown;
    std::function<void(wchar_t& key)> OnKeyPress;

    // For controls, from their WM_KEYDOWN / WM_SYSKEYDOWN and WM_CHAR handling: the form that holds
    // `control` sees the key first. True when the key was used up there (it is 0 then); the control
    // must not go on with it. The form or the control may be gone afterwards.
    static bool PreviewKeyDown(HWND control, WORD& key, UINT shift);
    static bool PreviewKeyPress(HWND control, wchar_t& key);
    // Moves the focus from `current` to the next (or previous) tab stop of the form, wrapping
    // round; false when there is none.
    bool SelectNext(HWND current, bool forward);

protected:
    // The form's own set-up and tear-down, where a form builds and frees what it owns: FormCreate
    // runs when the window exists (before OnCreate), FormDestroy when it is being destroyed (after
    // OnDestroy), while the whole object is still alive.
    virtual void FormCreate() {}
    virtual void FormDestroy() {}
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoClose(TCloseAction& action);
    virtual void DoKeyDown(WORD& key, UINT shift);
    virtual void DoKeyPress(wchar_t& key);

    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& rect) override;

private:
    std::wstring FCaption;
    int FLeft = CW_USEDEFAULT, FTop = CW_USEDEFAULT, FWidth = 320, FHeight = 240;
};

} // namespace qmo
