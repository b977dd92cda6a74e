#include "net/HTTPPostQuery.h"

#include "net/HTTPGet.h"
#include "sysutil/StreamWriter.h"
#include "sysutil/Trace.h"

#include <windows.h>

#include <climits>

namespace {

std::wstring FromAnsi(const char* data, size_t size) {
    if (size == 0 || size > INT_MAX) return {};
    int count = ::MultiByteToWideChar(CP_ACP, 0, data, static_cast<int>(size), nullptr, 0);
    if (count <= 0) return {};
    std::wstring text(static_cast<size_t>(count), L'\0');
    count = ::MultiByteToWideChar(CP_ACP, 0, data, static_cast<int>(size), text.data(), count);
    text.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return text;
}

} // namespace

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
        if (errorCode) *errorCode = http.ErrorCode();
        if (statusCode) *statusCode = http.StatusCode();
        // A cut or refused body is no reply: its first half may still parse as a document.
        if (complete) reply = FromAnsi(reinterpret_cast<const char*>(writer.Data()), writer.Size());
    } catch (...) {
        TraceCaught(L"HTTPPostQuery");
    }
    return reply;
}
