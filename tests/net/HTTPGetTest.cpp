/*
 * Runs the HTTP client against a local scripted server and checks what each reply yields: the
 * result, status, announced length, body, progress calls and completion calls. Serve maps each
 * request path to one canned reply, and TTestHttpServer records every request it reads. The
 * fixture's Get wires a memory writer and two counting callbacks into a THTTPGet before it calls
 * Perform. Later tests drive HTTPPostQuery, the size limit, aborting from a progress callback, and
 * the static URL splitter.
 */
#include "net/HTTPGet.h"
#include "net/HTTPPostQuery.h"
#include "sysutil/StreamWriter.h"

#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qmo;

namespace {

// Every reply asks for the connection to close, so a body without a length can end where the
// server closes.
std::string Reply(const std::string& statusLine, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// The announced length is the byte count of the body. For "hello world" that is "Content-Length:
// 11".
std::string WithLength(const std::string& statusLine, const std::string& body, const std::string& more = "") {
    return Reply(statusLine, "Content-Length: " + std::to_string(body.size()) + "\r\n" + more, body);
}

// Fills a buffer with a repeating "abc…z" cycle. For example, index 27 is 'b'.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

const size_t kLongBody = 300000; // more than two reads
// One byte over the 1 << 20 limit that the size test sets in MaxBytes.
const size_t kOverLimit = (1u << 20) + 1;

// The scripted replies, by path.
void Serve(SOCKET client, const TRecordedRequest& request) {
    // The query is cut off before matching, so "/echo?a=1" is served as "/echo" while request.Path
    // keeps the full text.
    const std::string path = request.Path.substr(0, request.Path.find('?'));
    if (path == "/len") {
        TTestHttpServer::Send(client, WithLength("200 OK", "hello world", "Content-Type: text/plain\r\n"));
    } else if (path == "/empty") {
        TTestHttpServer::Send(client, WithLength("200 OK", ""));
    } else if (path == "/300") {
        TTestHttpServer::Send(client, WithLength("300 Multiple Choices", "three"));
    } else if (path == "/301") {
        TTestHttpServer::Send(client, WithLength("301 Moved Permanently", "moved"));
    } else if (path == "/404") {
        TTestHttpServer::Send(client, WithLength("404 Not Found", "missing"));
    } else if (path == "/500") {
        TTestHttpServer::Send(client, WithLength("500 Internal Server Error", "broken"));
    } else if (path == "/nolength") {
        TTestHttpServer::Send(client, Reply("200 OK", "", Pattern(kLongBody)));
    } else if (path == "/chunked") {
        TTestHttpServer::Send(
            client,
            Reply("200 OK", "Transfer-Encoding: chunked\r\n", "5\r\nabcde\r\n3\r\nfgh\r\n2\r\nij\r\n0\r\n\r\n"));
    } else if (path == "/reset") {
        // No length announced; part of the body, then the connection breaks instead of closing.
        TTestHttpServer::Send(client, Reply("200 OK", "", Pattern(kLongBody)));
        // Gives the client time to read part of the body before the reset.
        Sleep(200);
        // Sets a zero linger and raises the flag that makes the server loop skip its orderly
        // shutdown, so closesocket sends a reset.
        TTestHttpServer::ResetConnection(client);
    } else if (path == "/short") {
        // Half of the announced 1000 bytes, then an orderly close.
        TTestHttpServer::Send(client, Reply("200 OK", "Content-Length: 1000\r\n", Pattern(500)));
    } else if (path == "/slow") {
        // Far more than one read, then nothing until the client gives up.
        TTestHttpServer::Send(client, Reply("200 OK", "Content-Length: 10000000\r\n", Pattern(kLongBody)));
        // Holds the connection open, so the transfer can only end when the client stops it, or
        // after 20 seconds.
        TTestHttpServer::WaitForClose(client, 20000);
    } else if (path == "/echo") {
        // Echoes the method and body so that tests can see how HTTPPostQuery split its URL.
        TTestHttpServer::Send(client, WithLength("200 OK", request.Method + " " + request.Body));
    } else if (path == "/longtype") {
        TTestHttpServer::Send(client,
                              WithLength("200 OK", "x", "Content-Type: text/" + std::string(2000, 'q') + "\r\n"));
    } else if (path == "/big") {
        TTestHttpServer::Send(client, WithLength("200 OK", Pattern(kOverLimit)));
    } else if (path == "/bignolength") {
        TTestHttpServer::Send(client, Reply("200 OK", "", Pattern(kOverLimit)));
    } else if (path == "/badlength") {
        // This value does not fit in 32 bits, and the test expects it to be read as no length at
        // all.
        TTestHttpServer::Send(client, Reply("200 OK", "Content-Length: 99999999999\r\n", "abc"));
    } else {
        // Any unknown path gets an empty 404.
        TTestHttpServer::Send(client, WithLength("404 Not Found", ""));
    }
}

class HTTPGetTest : public ::testing::Test {
protected:
    // Each test gets its own server on a fresh port, and the server stops when the fixture is
    // destroyed.
    TTestHttpServer FServer{Serve};

    // Everything one Perform call produced. Progress holds the (pos, total) pairs in order, and
    // Completed counts OnComplete calls, which the tests expect to be exactly one.
    struct TRun {
        bool Result = false;
        std::string Body;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> Progress;
        int Completed = 0;
    };

    TRun Get(const std::string& path, THTTPGet& http) {
        TRun run;
        TMemoryStreamWriter writer;
        // The callbacks capture locals by reference, so they are only valid during this call.
        http.Output = &writer;
        http.SetURL(FServer.URL(path));
        http.OnProgress = [&](THTTPGet&, std::uint32_t pos, std::uint32_t total) {
            run.Progress.emplace_back(pos, total);
        };
        http.OnComplete = [&](THTTPGet& sender) {
            EXPECT_EQ(&http, &sender);
            ++run.Completed;
        };
        run.Result = http.Perform();
        run.Body.assign(reinterpret_cast<const char*>(writer.Data()), writer.Size());
        // Clears the pointer because the writer is local and goes out of scope when the function
        // returns.
        http.Output = nullptr;
        return run;
    }
};

struct TStatusCase {
    const char* path;
    bool result;
    int status;
    size_t bodySize;
    // Signed, because a missing or unusable length reads back as 0.
    std::int32_t contentLength;
};

TEST_F(HTTPGetTest, StatusGateAndCompleteness) {
    const TStatusCase cases[] = {
        {"/len", true, 200, 11, 11},
        {"/empty", true, 200, 0, 0},
        {"/300", true, 300, 5, 5}, // 300 still counts as success
        {"/301", false, 301, 0, 5},
        {"/404", false, 404, 0, 7},
        {"/500", false, 500, 0, 6},
        {"/nolength", true, 200, kLongBody, 0}, // read until the server closes
        {"/chunked", true, 200, 10, 0},
        {"/short", false, 200, 500, 1000}, // connection dropped before the announced end
        {"/badlength", true, 200, 3, 0}, // a length that is no 32-bit number counts as none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        THTTPGet http;
        const TRun run = Get(c.path, http);
        EXPECT_EQ(c.result, run.Result);
        EXPECT_EQ(0, http.ErrorCode());
        EXPECT_EQ(c.status, http.StatusCode());
        EXPECT_EQ(c.bodySize, run.Body.size());
        EXPECT_EQ(c.contentLength, http.ContentLength());
        EXPECT_EQ(1, run.Completed);
        EXPECT_TRUE(http.Finished());
        // Only statuses from 200 through 300 reach the body. For them, progress starts at 0,
        // always reports the announced length as total, and ends at the body size. Other statuses
        // make no progress call.
        if (c.status >= 200 && c.status <= 300) {
            ASSERT_FALSE(run.Progress.empty());
            EXPECT_EQ(0u, run.Progress.front().first);
            for (const auto& p : run.Progress) EXPECT_EQ(static_cast<std::uint32_t>(c.contentLength), p.second);
            EXPECT_EQ(c.bodySize, run.Progress.back().first);
        } else {
            EXPECT_TRUE(run.Progress.empty());
        }
    }
}

TEST_F(HTTPGetTest, ProgressCallsAndHeaders) {
    THTTPGet http;
    const TRun run = Get("/len", http);
    ASSERT_TRUE(run.Result);
    EXPECT_EQ("hello world", run.Body);
    using P = std::pair<std::uint32_t, std::uint32_t>;
    // Before the first chunk, after the one chunk, and once more on success.
    EXPECT_EQ((std::vector<P>{{0, 11}, {11, 11}, {11, 11}}), run.Progress);
    EXPECT_EQ(L"text/plain", http.ContentType());

    const auto requests = FServer.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0].Method);
    EXPECT_EQ("/len", requests[0].Path);
    EXPECT_EQ("Brimstack HTTPGet", requests[0].Headers.at("user-agent"));
    EXPECT_EQ("*/*", requests[0].Headers.at("accept"));
    // Without credentials or a referrer set, neither header is sent.
    EXPECT_EQ(0u, requests[0].Headers.count("authorization"));
    EXPECT_EQ(0u, requests[0].Headers.count("referer"));
}

TEST_F(HTTPGetTest, LongHeaderValueIsReadWhole) {
    THTTPGet http;
    const TRun run = Get("/longtype", http);
    EXPECT_TRUE(run.Result);
    // Far beyond the first query's buffer (Wine itself keeps header lines below 4096 bytes).
    const std::wstring expected = L"text/" + std::wstring(2000, L'q');
    EXPECT_EQ(expected.size(), http.ContentType().size());
    EXPECT_TRUE(expected == http.ContentType());
}

TEST_F(HTTPGetTest, BodyReplacesWhatTheWriterHeld) {
    TMemoryStreamWriter writer;
    // The writer starts out holding more bytes than the reply, so a body written on top of the old
    // content would leave a tail behind.
    ASSERT_TRUE(writer.WriteText(std::string_view("old content that is longer than the body")));
    THTTPGet http;
    http.Output = &writer;
    http.SetURL(FServer.URL("/len"));
    ASSERT_TRUE(http.Perform());
    EXPECT_EQ("hello world", std::string(reinterpret_cast<const char*>(writer.Data()), writer.Size()));
}

// A read that fails is no end of the body, even when no length was announced.
TEST_F(HTTPGetTest, BrokenConnectionIsNoSuccess) {
    THTTPGet http;
    const TRun run = Get("/reset", http);
    EXPECT_FALSE(run.Result);
    EXPECT_EQ(1, run.Completed);
}

// A writer that cannot store the body (a full disk) must not let the download pass as complete.
class TFailingWriter : public TMemoryStreamWriter {
public:
    bool WriteBuffer(const void*, size_t) override {
        ++Calls;
        return false;
    }
    int Calls = 0;
};

TEST_F(HTTPGetTest, FailedWriteIsNoSuccess) {
    for (const char* path : {"/len", "/nolength"}) {
        TFailingWriter writer;
        THTTPGet http;
        http.Output = &writer;
        http.SetURL(FServer.URL(path));
        EXPECT_FALSE(http.Perform()) << path;
        // The transfer stops after the first refused write, both with and without an announced
        // length.
        EXPECT_EQ(1, writer.Calls);
    }
}

TEST_F(HTTPGetTest, AbortFromProgressStopsAndStillCompletes) {
    THTTPGet http;
    TMemoryStreamWriter writer;
    http.Output = &writer;
    http.SetURL(FServer.URL("/slow"));
    int progress = 0, completed = 0;
    http.OnProgress = [&](THTTPGet& sender, std::uint32_t pos, std::uint32_t) {
        ++progress;
        if (pos > 0) {
            // Abort returns false while the transfer is still running, and the request is only
            // marked.
            EXPECT_FALSE(sender.Abort(0)); // not finished yet
        }
    };
    http.OnComplete = [&](THTTPGet&) { ++completed; };
    EXPECT_FALSE(http.Perform());
    EXPECT_TRUE(http.AbortRequested());
    EXPECT_TRUE(http.Finished());
    EXPECT_EQ(1, completed);
    // The first chunk's progress call asks for the abort, and the read loop stops before the next
    // chunk.
    EXPECT_EQ(2, progress); // the start and the first chunk; no closing call after an abort
    EXPECT_EQ(0, http.ErrorCode());
    EXPECT_GT(writer.Size(), 0u);
    EXPECT_LT(writer.Size(), 10000000u);
    EXPECT_TRUE(http.Abort(0)); // finished now
}

TEST_F(HTTPGetTest, RefusedConnection) {
    THTTPGet http;
    TMemoryStreamWriter writer;
    http.Output = &writer;
    // The port was bound and then released, so the connection is refused.
    http.SetURL(L"http://127.0.0.1:" + std::to_wstring(ClosedPort()) + L"/x");
    int completed = 0;
    http.OnComplete = [&](THTTPGet&) { ++completed; };
    EXPECT_FALSE(http.Perform());
    // WinInet connects lazily: the refusal shows when the request is sent.
    EXPECT_TRUE(http.ErrorCode() == THTTPGet::heSend || http.ErrorCode() == THTTPGet::heConnect) << http.ErrorCode();
    EXPECT_EQ(0, http.StatusCode());
    EXPECT_EQ(1, completed);
    EXPECT_TRUE(http.Finished());
}

TEST_F(HTTPGetTest, NoHostFailsToConnect) {
    THTTPGet http;
    TMemoryStreamWriter writer;
    http.Output = &writer;
    // SplitURL gives an empty host and path for a URL with no path, so connecting fails.
    http.SetURL(L"http://127.0.0.1");
    EXPECT_FALSE(http.Perform());
    EXPECT_EQ(THTTPGet::heConnect, http.ErrorCode());
}

TEST_F(HTTPGetTest, PostQuerySendsTheFormAfterTheFirstQuestionMark) {
    int error = -1, status = -1;
    // Only the first '?' splits the URL: "/echo" becomes the path and everything after it,
    // including the later '?' and the embedded link, becomes the form body.
    const std::wstring reply = HTTPPostQuery(FServer.URL("/echo?a=1&b=x%20y?c=http://h/p"), &error, &status);
    EXPECT_EQ(L"POST a=1&b=x%20y?c=http://h/p", reply);
    EXPECT_EQ(0, error);
    EXPECT_EQ(200, status);
    auto requests = FServer.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("POST", requests[0].Method);
    EXPECT_EQ("/echo", requests[0].Path);
    EXPECT_EQ("application/x-www-form-urlencoded", requests[0].Headers.at("content-type"));
    EXPECT_EQ("a=1&b=x%20y?c=http://h/p", requests[0].Body);

    // Without "?" a plain GET.
    EXPECT_EQ(L"GET ", HTTPPostQuery(FServer.URL("/echo")));
    requests = FServer.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("GET", requests[1].Method);
    EXPECT_EQ("", requests[1].Body);

    // Failures come back as an empty reply with the codes.
    EXPECT_EQ(L"", HTTPPostQuery(FServer.URL("/404?x=1"), &error, &status));
    EXPECT_EQ(0, error);
    EXPECT_EQ(404, status);
}

// A server that sends more than a reply may hold, announced or not, fills neither memory nor the
// caller's reply: the transfer stops at the limit and the query answers nothing.
TEST_F(HTTPGetTest, BodiesOverTheLimitAreRefusedBeforeTheyAreBuffered) {
    for (const char* path : {"/big", "/bignolength"}) {
        SCOPED_TRACE(path);
        THTTPGet http;
        // The limit is set just one byte below the size of both big replies.
        http.MaxBytes = 1u << 20;
        const TRun run = Get(path, http);
        EXPECT_FALSE(run.Result);
        EXPECT_EQ(THTTPGet::heTooLarge, http.ErrorCode());
        EXPECT_LE(run.Body.size(), size_t{1} << 20);
        int error = -1, status = -1;
        // HTTPPostQuery hits the same error for the same oversized replies.
        EXPECT_EQ(L"", HTTPPostQuery(FServer.URL(std::string(path) + "?x=1"), &error, &status));
        EXPECT_EQ(THTTPGet::heTooLarge, error);
    }
    // Announced, the body is not read at all.
    THTTPGet http;
    http.MaxBytes = 1u << 20;
    // With the length announced, the limit is checked before any body byte is written.
    EXPECT_EQ(0u, Get("/big", http).Body.size());
    // A reply cut off before its announced end is no reply either.
    EXPECT_EQ(L"", HTTPPostQuery(FServer.URL("/short?x=1")));
}

struct TSplitCase {
    const wchar_t* url;
    const wchar_t* host;
    const wchar_t* path;
    int port;
    bool secure;
};

// The cases cover an upper-case scheme (secure, port 443), a link inside the query, an explicit
// port, a port that is not a number (kept as part of the host with port 80), no path (empty host
// and path), and an unknown scheme that is left unsplit with port 0.
TEST(HTTPGetURL, SplitTable) {
    const TSplitCase cases[] = {
        {L"http://example.com/a/b?x=1", L"example.com", L"/a/b?x=1", 80, false},
        {L"HTTPS://Example.com/", L"Example.com", L"/", 443, true},
        // A link in the query part does not change the scheme, host or port.
        {L"https://r.example.com/hit?u=http://other.example.com/x", L"r.example.com",
         L"/hit?u=http://other.example.com/x", 443, true},
        {L"http://127.0.0.1:8080/p", L"127.0.0.1", L"/p", 8080, false},
        {L"http://host:notaport/p", L"host:notaport", L"/p", 80, false},
        {L"http://host", L"", L"", 80, false},
        {L"ftp://host/p", L"ftp:", L"//host/p", 0, false},
    };
    for (const auto& c : cases) {
        const auto parts = THTTPGet::SplitURL(c.url);
        EXPECT_EQ(c.host, parts.Host) << c.url;
        EXPECT_EQ(c.path, parts.Path) << c.url;
        EXPECT_EQ(c.port, parts.Port) << c.url;
        EXPECT_EQ(c.secure, parts.Secure) << c.url;
    }
    THTTPGet http;
    // SetURL trims spaces, tabs, CR and LF from both ends.
    http.SetURL(L" \t\r\nhttp://h/p \r\n");
    EXPECT_EQ(L"http://h/p", http.URL());
    EXPECT_EQ(L"*/*", http.Accept);
    EXPECT_EQ(L"Brimstack HTTPGet", http.UserAgent);
    EXPECT_EQ(0, http.ErrorCode());
    EXPECT_EQ(0, http.StatusCode());
}

} // namespace
