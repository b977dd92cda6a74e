// Sends a query URL as a form POST (the text after the first "?" is the body; without "?" a
// plain GET) and returns the reply as text. Blocking; called from worker threads.
#pragma once

#include <cstdint>
#include <string>

namespace qmo {

// Replies are small XML documents; anything larger is refused before it is buffered.
inline constexpr std::uint64_t kMaxReplyBytes = 1u << 20;

// The reply body read as 8-bit text in the system ANSI code page, empty on failure. The error
// and status codes of the transfer (see THTTPGet) go to the out-values that are given; a reply cut off or
// larger than kMaxReplyBytes gives empty text. Never throws.
[[nodiscard]] std::wstring HTTPPostQuery(const std::wstring& url, int* errorCode = nullptr,
                                         int* statusCode = nullptr) noexcept;

} // namespace qmo
