// The failure of a cabinet operation, with a text that says why. Thrown by TCabinetReader's List,
// Members and Extract (never across the cabinet library's callbacks); its caller catches it and
// reports the failure its own way. A value; any thread.
#pragma once

#include <exception>
#include <string>

namespace qmo {

class EArchiveError : public std::exception {
public:
    explicit EArchiveError(std::wstring message) : FMessage(std::move(message)) {}
    [[nodiscard]] const std::wstring& Message() const noexcept { return FMessage; }
    [[nodiscard]] const char* what() const noexcept override { return "archive error"; }

private:
    std::wstring FMessage;
};

} // namespace qmo
