// Base of the program's forms: a top-level window with a caption, shown and hidden on request,
// with creation, destruction, close and paint events.
//
// The window class name is given by the subclass (`TTrayForm`, `TStartMenuForm`); the class is
// registered on first use. A form lives on the user-interface thread. Its owner frees it, except
// when the close action is caFree: then the form destroys its window once the current message is
// handled and deletes itself (create such forms with new). Before freeing a form whose window
// still exists, call DestroyHandle() (the application does this for its forms) so OnDestroy runs
// while the whole object is still alive.
#pragma once

#include "ui/WindowBase.h"

#include <functional>
#include <string>

enum TCloseAction { caNone, caHide, caFree, caMinimize };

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
    // What WM_CLOSE does: OnClose chooses the action (caHide by default); closing the main form
    // terminates the application instead.
    void Close();
    // Destroys the window after the current message and then deletes the object.
    void Release();

    // Right after the window is created (WM_CREATE) and when it is destroyed (WM_DESTROY).
    std::function<void()> OnCreate;
    std::function<void()> OnDestroy;
    std::function<void(TCloseAction& action)> OnClose;
    std::function<void(HDC dc, const RECT& rect)> OnPaint;

protected:
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoClose(TCloseAction& action);

    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& rect) override;

private:
    std::wstring FCaption;
    int FLeft = CW_USEDEFAULT, FTop = CW_USEDEFAULT, FWidth = 320, FHeight = 240;
};
