// One HTTP or HTTPS request through WinInet, the body streamed into a writer.
//
// An object serves one transfer at a time and is normally made fresh for each request. Perform
// runs synchronously on the calling thread (a worker), and so do both callbacks. Abort may be
// called from the progress callback or from another thread; it takes effect between chunks.
// The output writer belongs to the caller and must outlive Perform.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qmo {

class TStreamWriter;

class THTTPGet {
public:
    using TProgressEvent = std::function<void(THTTPGet& sender, std::uint32_t position, std::uint32_t total)>;
    using TCompleteEvent = std::function<void(THTTPGet& sender)>;

    // Which step failed; see Perform.
    enum : int { heNone = 0, heOpen = 1, heConnect = 2, heRequest = 3, heSend = 4, heTooLarge = 5 };

    struct TURLParts {
        std::wstring Host;
        std::wstring Path; // from the first "/" after the host, "/" included
        std::uint16_t Port = 0; // 0 when the scheme is neither http nor https
        bool Secure = false;
    };

    THTTPGet();
    THTTPGet(const THTTPGet&) = delete;
    THTTPGet& operator=(const THTTPGet&) = delete;

    // Called before the first chunk, after each chunk and once more on success.
    TProgressEvent OnProgress;
    // Called exactly once at the end of every transfer, success or not.
    TCompleteEvent OnComplete;
    std::wstring Accept = L"*/*";
    std::wstring UserAgent = L"Brimstack HTTPGet";
    // Receives the body; not owned.
    TStreamWriter* Output = nullptr;
    // When not empty the request is a form POST with this body.
    std::wstring PostData;
    // When not 0, a body announced or found to be larger is refused (ErrorCode heTooLarge) before
    // more than this many bytes reach the writer: a hostile or broken server cannot fill memory
    // or disk.
    std::uint64_t MaxBytes = 0;

    // Stores the URL without leading and trailing characters at or below the space.
    void SetURL(std::wstring_view url);
    [[nodiscard]] const std::wstring& URL() const noexcept { return FURL; }

    // Runs the whole transfer; true when the body was received completely (status 200 to 300).
    // Any other status gives false with ErrorCode 0 and the status in StatusCode. A body longer
    // than its Content-Length is refused.
    [[nodiscard]] bool Perform();
    // Asks a running transfer to stop; returns whether the object has finished. Does not wait.
    bool Abort(std::uint32_t waitMs = 0);

    [[nodiscard]] int ErrorCode() const noexcept { return FErrorCode; }
    [[nodiscard]] int StatusCode() const noexcept { return FStatusCode; }
    [[nodiscard]] const std::wstring& ContentType() const noexcept { return FContentType; }
    // The reply's Content-Length, 0 when absent or not a number.
    [[nodiscard]] std::int32_t ContentLength() const noexcept { return FContentLength; }
    [[nodiscard]] bool AbortRequested() const noexcept { return FAbortRequested; }
    [[nodiscard]] bool Finished() const noexcept { return FFinished; }

    // "http://" gives port 80 and "https://" port 443 (scheme compared ignoring case); an explicit
    // ":port" after the host overrides it. The host is the text before the first "/"; without
    // one the host is empty.
    [[nodiscard]] static TURLParts SplitURL(std::wstring_view url);

private:
    bool Transfer(std::uint64_t& position, std::uint32_t& total);
    void Progress(std::uint64_t position, std::uint32_t total);

    std::wstring FURL;
    std::wstring FContentType;
    int FErrorCode = heNone;
    int FStatusCode = 0;
    std::int32_t FContentLength = 0;
    std::atomic<bool> FAbortRequested{false};
    std::atomic<bool> FFinished{false};
};

} // namespace qmo
