/*
 * Sends the URL through a THTTPGet writing into memory, capped at kMaxReplyBytes. The URL is split
 * at its first "?" into an address and a POST body, and the body is converted to text only when
 * Perform reports it complete.
 */
#include "net/HTTPPostQuery.h"

#include "net/HTTPGet.h"
#include "sysutil/StreamWriter.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

namespace qmo {

std::wstring HTTPPostQuery(const std::wstring& url, int* errorCode, int* statusCode) noexcept {
    std::wstring reply;
    try {
        TMemoryStreamWriter writer(false);
        THTTPGet http;
        http.Output = &writer;
        http.MaxBytes = kMaxReplyBytes;
        const size_t query = url.find(L'?');
        if (query == std::wstring::npos) {
            http.SetURL(url);
        } else {
            http.SetURL(std::wstring_view(url).substr(0, query));
            http.PostData = url.substr(query + 1);
        }
        const bool complete = http.Perform();
        // Both codes are written whether the transfer succeeded or not.
        if (errorCode) *errorCode = http.ErrorCode();
        if (statusCode) *statusCode = http.StatusCode();
        // A cut or refused body is no reply: its first half may still parse as a document.
        if (complete) reply = AnsiToWide(std::string_view(reinterpret_cast<const char*>(writer.Data()), writer.Size()));
    } catch (...) {
        // An exception is traced and swallowed, so the result is empty, and the out-values stay
        // unwritten if it came before they were set.
        TraceCaught();
    }
    return reply;
}

} // namespace qmo
