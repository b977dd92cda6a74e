#include "startmenu/StartMenuController.h"

#include "startmenu/StartMenuForm.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"

#include "SharedNames.h"

#include <memory>
#include <utility>

namespace qmo {

namespace {

bool PointerOverStartButton() {
    POINT pt;
    if (!::GetCursorPos(&pt)) return false;
    wchar_t name[64] = {};
    HWND wnd = ::WindowFromPoint(pt);
    return wnd && ::GetClassNameW(wnd, name, 64) && SameTextLocale(name, kStartButtonClassName);
}

} // namespace

TStartMenuController::TStartMenuController(TStartMenuServices services) : FServices(std::move(services)) {
    FReadyTimer.SetEnabled(false);
    FReadyTimer.SetInterval(1); // as soon as the system's timers allow
    FReadyTimer.OnTimer = [this] { MakeReady(); };
}

TStartMenuController::~TStartMenuController() {
    FReadyWanted = false;
    delete std::exchange(FReady, nullptr);
}

void TStartMenuController::Toggle(bool fromStartButton) {
    if (FOpen) return CloseAndWait();
    // Pressing the start button while the menu is open takes the activation from the menu, which
    // closes at once; the button's message arrives only with the release. That one message is the
    // second press the user meant as "close", not a request to open the menu again. The Windows
    // key has no such press, and a later click is a new request.
    if (fromStartButton && FClosedTick != 0 && FServices.TickCount() - FClosedTick < 1000 && PointerOverStartButton()) {
        FClosedTick = 0;
        return;
    }
    (void)Open();
}

void TStartMenuController::CloseAndWait() {
    if (!FOpen) return;
    ::PostMessageW(FOpen->Handle(), WM_CLOSE, 0, 0);
    // The window tells when it is destroyed. A stop request that arrives meanwhile must still end
    // the program.
    while (FOpen && !Application.Terminated()) {
        Application.ProcessMessages();
        if (!FOpen || Application.Terminated()) break;
        ::Sleep(20);
    }
}

TForm* TStartMenuController::Open() {
    TForm* form = NewMenu();
    if (!form) return nullptr;
    FOpen = form;
    if (!form->CreateHandle()) {
        // No window could be made (out of window handles or desktop heap): nothing would ever
        // clear the reference, and the next toggle would wait for a window that is not there.
        if (FOpen == form) FOpen = nullptr;
        delete form;
        return nullptr;
    }
    // Not touched afterwards by the toggle: showing takes the foreground, and a toggle that
    // arrives meanwhile (sent from the start button's process) may already close and free it.
    form->Show();
    return form;
}

TForm* TStartMenuController::NewMenu() {
    if (FServices.NewMenu) return FServices.NewMenu(*this);
    if (TStartMenuForm* ready = std::exchange(FReady, nullptr)) {
        // Made with settings that changed meanwhile: a new window shows them.
        if (ready->HandleAllocated() && ready->StillCurrent()) {
            try {
                ready->BeginOpening();
                return ready;
            } catch (...) {
                delete ready;
                throw;
            }
        }
        delete ready;
    }
    return new TStartMenuForm(*this);
}

void TStartMenuController::MenuGone(TForm* menu, bool lostActivation) {
    if (!menu || menu != FOpen) return;
    FOpen = nullptr;
    // Only a menu that lost the activation may have been closed by a press on the start button,
    // whose message is still to come.
    FClosedTick = lostActivation ? FServices.TickCount() : 0;
    ScheduleReady();
}

void TStartMenuController::ReadyGone(TStartMenuForm* form) noexcept {
    if (FReady == form) FReady = nullptr;
}

void TStartMenuController::KeepReady(bool on) {
    FReadyWanted = on;
    if (on) return ScheduleReady();
    FReadyTimer.SetEnabled(false);
    delete std::exchange(FReady, nullptr);
}

void TStartMenuController::ScheduleReady() {
    if (!FReadyWanted || FReady || FReadyTimer.Enabled()) return;
    FReadyTimer.SetEnabled(true);
}

void TStartMenuController::CheckReady() {
    if (FReadyWanted && FReady && !FReadyTimer.Enabled()) FReadyTimer.SetEnabled(true);
}

void TStartMenuController::MakeReady() {
    FReadyTimer.SetEnabled(false);
    if (!FReadyWanted || FOpen || FServices.NewMenu) return;
    if (FReady) {
        if (FReady->StillCurrent()) return;
        delete std::exchange(FReady, nullptr);
    }
    try {
        auto form = std::make_unique<TStartMenuForm>(*this, true);
        if (form->CreateHandle()) FReady = form.release();
    } catch (...) {
        TraceCaught();
    }
}

} // namespace qmo
