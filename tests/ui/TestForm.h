// A form for the window tests: reports its deletion and throws on request.
#pragma once

#include "ui/Application.h"
#include "ui/Form.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace qmo;

namespace uitest {

const UINT WM_TEST_THROW = WM_APP + 20;

class TTestForm : public TForm {
public:
    TTestForm(std::wstring className, std::wstring caption, bool* deleted = nullptr)
        : TForm(std::move(className)), FDeleted(deleted) {
        SetCaption(caption);
    }
    ~TTestForm() override {
        DestroyHandle();
        if (FDeleted) *FDeleted = true;
    }

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TEST_THROW) throw std::runtime_error("handler failed");
        return TForm::WndProc(msg, wParam, lParam);
    }

private:
    bool* FDeleted;
};

// Exceptions that reach the framework during the tests, instead of message boxes.
inline std::vector<std::wstring>& ReportedExceptions() {
    static std::vector<std::wstring> reported;
    return reported;
}

class TWindowTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Application.OnException = [](const std::wstring& text) { ReportedExceptions().push_back(text); };
    }
};

} // namespace uitest
