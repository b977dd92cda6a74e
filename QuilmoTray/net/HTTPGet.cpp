#include "net/HTTPGet.h"

#include "sysutil/Stream.h"
#include "sysutil/StreamWriter.h"
#include "sysutil/TextUtils.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <vector>

namespace qmo {

namespace {

// 128 KiB plus 2: one read, written straight into the writer.
constexpr DWORD kChunkSize = 131074;
// Buffer sizes of the header queries; longer values are fetched with the size WinInet reports,
// up to this limit.
constexpr DWORD kSmallHeaderBytes = 256;
constexpr DWORD kLargeHeaderBytes = 65536;
constexpr DWORD kMaxHeaderBytes = 1 << 20;

// A header value as WinInet returns it, never read beyond the length it reports.
bool QueryHeader(HINTERNET request, DWORD info, DWORD bufferBytes, std::wstring& value) {
    std::vector<wchar_t> buffer(bufferBytes / sizeof(wchar_t));
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    DWORD index = 0;
    if (!::HttpQueryInfoW(request, info, buffer.data(), &size, &index)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > kMaxHeaderBytes) return false;
        buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        index = 0;
        if (!::HttpQueryInfoW(request, info, buffer.data(), &size, &index)) return false;
    }
    const size_t chars = std::min<size_t>(size / sizeof(wchar_t), buffer.size());
    value.assign(buffer.data(), chars);
    const size_t end = value.find(L'\0');
    if (end != std::wstring::npos) value.resize(end);
    return true;
}

// A non-negative decimal number that fits 32 bits, spaces around it allowed.
bool ParseDecimal(std::wstring_view text, std::int32_t& value) {
    while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
    if (text.empty() || text.size() > 10) return false;
    std::int64_t n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        n = n * 10 + (c - L'0');
    }
    if (n > INT32_MAX) return false;
    value = static_cast<std::int32_t>(n);
    return true;
}

std::int32_t QueryContentLength(HINTERNET request, DWORD bufferBytes) {
    std::wstring text;
    std::int32_t length = 0;
    if (!QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH, bufferBytes, text) || !ParseDecimal(text, length)) return 0;
    return length;
}

// Empties the writer's stream so that the body replaces whatever it held.
bool TruncateOutput(TStreamWriter& writer) {
    TStream* stream = writer.Stream();
    if (!stream) return false;
    if (auto* memory = dynamic_cast<TMemoryStream*>(stream)) {
        memory->Clear();
        return true;
    }
    if (!stream->Seek(0, TSeekOrigin::Beginning)) return false;
    if (auto* file = dynamic_cast<TFileStream*>(stream)) return ::SetEndOfFile(file->Handle()) != FALSE;
    return stream->Size() == 0;
}

} // namespace

THTTPGet::THTTPGet() = default;

void THTTPGet::SetURL(std::wstring_view url) { FURL = TrimBlanks(url); }

THTTPGet::TURLParts THTTPGet::SplitURL(std::wstring_view url) {
    TURLParts parts;
    const std::wstring lower = LowerAsciiLetters(std::wstring(url));
    std::wstring_view rest = url;
    if (lower.rfind(L"http://", 0) == 0) {
        parts.Port = INTERNET_DEFAULT_HTTP_PORT;
        rest.remove_prefix(7);
    } else if (lower.rfind(L"https://", 0) == 0) {
        parts.Port = INTERNET_DEFAULT_HTTPS_PORT;
        parts.Secure = true;
        rest.remove_prefix(8);
    }
    const size_t slash = rest.find(L'/');
    if (slash == std::wstring_view::npos) return parts;
    std::wstring_view host = rest.substr(0, slash);
    parts.Path.assign(rest.substr(slash));
    // An explicit port ("host:8080") is not part of the host name WinInet resolves.
    const size_t colon = host.rfind(L':');
    if (colon != std::wstring_view::npos && host.find(L']', colon) == std::wstring_view::npos) {
        std::int32_t port = 0;
        const std::wstring_view digits = host.substr(colon + 1);
        if (!digits.empty() && ParseDecimal(digits, port) && port > 0 && port <= 65535) {
            parts.Port = static_cast<std::uint16_t>(port);
            host = host.substr(0, colon);
        }
    }
    parts.Host.assign(host);
    return parts;
}

bool THTTPGet::Abort(std::uint32_t) {
    FAbortRequested = true;
    return FFinished;
}

void THTTPGet::Progress(std::uint64_t position, std::uint32_t total) {
    if (OnProgress) OnProgress(*this, static_cast<std::uint32_t>(position), total);
}

bool THTTPGet::Perform() {
    FFinished = false;
    std::uint64_t position = 0;
    std::uint32_t total = 0;
    // The handles are closed inside Transfer, before the closing callbacks run.
    const bool result = Transfer(position, total);
    if (result) Progress(position, total);
    if (OnComplete) OnComplete(*this);
    FFinished = true;
    return result;
}

bool THTTPGet::Transfer(std::uint64_t& position, std::uint32_t& total) {
    const TURLParts url = SplitURL(FURL);

    qmo::TInternetHandle root(::InternetOpenW(UserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!root) {
        FErrorCode = heOpen;
        return false;
    }
    qmo::TInternetHandle connection;
    if (!url.Host.empty())
        connection.Reset(
            ::InternetConnectW(root.Get(), url.Host.c_str(), url.Port, L"", L"", INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) {
        FErrorCode = heConnect;
        return false;
    }

    const wchar_t* verb = PostData.empty() ? L"GET" : L"POST";
    DWORD flags = INTERNET_FLAG_RELOAD; // never from the cache
    if (url.Secure) flags |= INTERNET_FLAG_SECURE;
    const wchar_t* acceptTypes[] = {Accept.c_str(), nullptr};
    qmo::TInternetHandle request(
        ::HttpOpenRequestW(connection.Get(), verb, url.Path.c_str(), L"HTTP/1.1", nullptr, acceptTypes, flags, 0));
    if (!request)
        request.Reset(::HttpOpenRequestW(connection.Get(), L"GET", url.Path.c_str(), L"HTTP/1.1", nullptr, acceptTypes,
                                         flags, 0));
    if (!request) {
        FErrorCode = heRequest;
        return false;
    }

    BOOL sent;
    if (PostData.empty()) {
        sent = ::HttpSendRequestW(request.Get(), nullptr, 0, nullptr, 0);
    } else {
        static const wchar_t kFormHeader[] = L"Content-Type: application/x-www-form-urlencoded";
        // The length is that of the converted bytes: in a double-byte code page a character
        // count would cut the body short.
        std::string body = WideToAnsi(PostData);
        sent = ::HttpSendRequestW(request.Get(), kFormHeader, static_cast<DWORD>(std::size(kFormHeader) - 1),
                                  body.data(), static_cast<DWORD>(body.size()));
    }
    if (!sent) {
        FErrorCode = heSend;
        return false;
    }

    std::wstring text;
    std::int32_t status = 0;
    if (QueryHeader(request.Get(), HTTP_QUERY_STATUS_CODE, kSmallHeaderBytes, text) && ParseDecimal(text, status))
        FStatusCode = status;
    if (QueryHeader(request.Get(), HTTP_QUERY_CONTENT_TYPE, kSmallHeaderBytes, text)) FContentType = text;
    FContentLength = QueryContentLength(request.Get(), kSmallHeaderBytes);

    // 300 still counts as success.
    if (FStatusCode < 200 || FStatusCode > 300) return false;

    FContentLength = QueryContentLength(request.Get(), kLargeHeaderBytes);
    if (MaxBytes != 0 && static_cast<std::uint64_t>(FContentLength) > MaxBytes) {
        FErrorCode = heTooLarge;
        return false;
    }
    if (!Output || !TruncateOutput(*Output)) return false;
    total = static_cast<std::uint32_t>(FContentLength);
    Progress(position, total);

    std::vector<std::byte> chunk(kChunkSize);
    bool failed = false;
    while (!FAbortRequested) {
        DWORD read = 0;
        ::SetLastError(ERROR_SUCCESS);
        if (!::InternetReadFile(request.Get(), chunk.data(), kChunkSize, &read)) {
            // A broken connection is no end of the body, even when no length was announced.
            failed = true;
            break;
        }
        if (read == 0) {
            // Wine 8 reports a connection reset by the server as a clean end (success, no
            // bytes) and leaves the socket error as the thread's last error.
            const DWORD error = ::GetLastError();
            failed = error == WSAECONNRESET || error == WSAECONNABORTED;
            break;
        }
        if ((MaxBytes != 0 && position + read > MaxBytes) ||
            (FContentLength != 0 && position + read > static_cast<std::uint64_t>(FContentLength))) {
            FErrorCode = heTooLarge;
            failed = true;
            break;
        }
        if (!Output->WriteBuffer(chunk.data(), read)) {
            // A full disk must not pass for a complete download.
            failed = true;
            break;
        }
        position += read;
        Progress(position, total);
    }
    if (FAbortRequested || failed) return false;
    return FContentLength == 0 || position == static_cast<std::uint64_t>(FContentLength);
}

} // namespace qmo
