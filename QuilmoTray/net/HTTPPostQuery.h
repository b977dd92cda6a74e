// Sends a query URL as a form POST (the text after the first "?" is the body; without "?" a
// plain GET) and returns the reply as text. Blocking; called from worker threads.
#pragma once

#include <string>

// The reply body read as 8-bit text in the system ANSI code page, empty on failure. The error
// and status codes of the transfer (see THTTPGet) go to the out-values that are given. Never throws.
[[nodiscard]] std::wstring HTTPPostQuery(const std::wstring& url, int* errorCode = nullptr,
                                         int* statusCode = nullptr) noexcept;
