// The failure of an archive operation, carrying the text that ends up in TArchive::LastError.
// Thrown inside the archive classes only; TArchive catches it at its public operations.
#pragma once

#include <exception>
#include <string>

class EArchiveError : public std::exception {
public:
    explicit EArchiveError(std::wstring message) : FMessage(std::move(message)) {}
    [[nodiscard]] const std::wstring& Message() const noexcept { return FMessage; }
    [[nodiscard]] const char* what() const noexcept override { return "archive error"; }

private:
    std::wstring FMessage;
};
