/*
 * Runs a loopback HTTP server on a background thread, one connection at a time. The server binds
 * an ephemeral port, waits for connections with a short select tick so it can notice a stop
 * request, and parses each request's head and Content-Length body. It stores the request under a
 * lock before handing the socket to the test's handler. Static helpers let a handler send the
 * whole reply, force a reset, or wait for the client to close. The destructor sets the stop flag,
 * joins the thread and only then closes the listening socket.
 */
#include "TestHttpServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Set by ResetConnection inside the handler and read by Serve right after it returns. Both run on
// the server thread, so the flag needs no lock.
thread_local bool ConnectionReset = false;

struct TWinsock {
    TWinsock() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TWinsock() { ::WSACleanup(); }
};

// The function-local static starts Winsock once, on first use, and cleans it up at program exit.
void EnsureWinsock() { static TWinsock winsock; }

SOCKET ListenOnLoopback(int& port) {
    EnsureWinsock();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    addr.sin_port = 0;
    int len = sizeof(addr);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // On any failure the socket is closed and port is left unchanged.
        if (s != INVALID_SOCKET) ::closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(addr.sin_port);
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ReadRequest(SOCKET client, TRecordedRequest& request) {
    std::string data;
    char buffer[4096];
    size_t headerEnd;
    // Reads until the blank line that ends the head. Any bytes already read past it are kept as
    // the start of the body.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = ::recv(client, buffer, sizeof(buffer), 0);
        // A closed connection, an error or the 10-second receive timeout ends the request as
        // unread.
        if (n <= 0) return false;
        data.append(buffer, static_cast<size_t>(n));
    }
    std::string head = data.substr(0, headerEnd);
    request.Body = data.substr(headerEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    // The request line is split at its first and last space. For example, "GET /len HTTP/1.1"
    // gives Method "GET" and Path "/len".
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    request.Method = first.substr(0, sp1);
    request.Path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        // Lines without a colon are skipped. A repeated header name keeps its last value.
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.Headers[Lower(line.substr(0, colon))] = value;
    }
    const auto length = request.Headers.find("content-length");
    // Without Content-Length the body is whatever arrived with the head, often nothing.
    const size_t want = length == request.Headers.end() ? 0 : std::strtoul(length->second.c_str(), nullptr, 10);
    while (request.Body.size() < want) {
        const int n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        request.Body.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

TTestHttpServer::TTestHttpServer(THandler handler) : FHandler(std::move(handler)) {
    FListen = ListenOnLoopback(FPort);
    // If bind or listen fails no thread starts, so requests to this server fail to connect.
    if (FListen == INVALID_SOCKET || ::listen(FListen, 8) != 0) return;
    FThread = std::thread([this] { Serve(); });
}

TTestHttpServer::~TTestHttpServer() {
    FStop = true;
    // Serve checks FStop at least every 50 ms, so the join ends soon after.
    if (FThread.joinable()) FThread.join();
    if (FListen != INVALID_SOCKET) ::closesocket(FListen);
}

std::wstring TTestHttpServer::URL(const std::string& pathAndQuery) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(FPort) + pathAndQuery;
    // Widens byte by byte, which is correct only for ASCII text, as the URLs here are.
    return std::wstring(url.begin(), url.end());
}

std::vector<TRecordedRequest> TTestHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(FLock);
    // Returns a copy so the caller can read it while the server thread appends.
    return FRequests;
}

bool TTestHttpServer::Send(SOCKET client, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const int n =
            ::send(client, bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 65536)), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void TTestHttpServer::ResetConnection(SOCKET client) {
    linger abortive{1, 0};
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof(abortive));
    ConnectionReset = true;
}

void TTestHttpServer::WaitForClose(SOCKET client, int ms) {
    DWORD timeout = static_cast<DWORD>(ms);
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    char buffer[4096];
    // Returns on 0 (an orderly close) or on any error, including the timeout.
    while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
    }
}

void TTestHttpServer::Serve() {
    while (!FStop) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(FListen, &ready);
        timeval tick{0, 50000};
        // The timeout keeps the loop checking FStop even when no client connects. Timeouts and
        // errors just retry.
        if (::select(0, &ready, nullptr, nullptr, &tick) <= 0) continue;
        SOCKET client = ::accept(FListen, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        DWORD timeout = 10000;
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        TRecordedRequest request;
        if (ReadRequest(client, request)) {
            {
                std::lock_guard<std::mutex> lock(FLock);
                // Recorded before the handler runs, so the request is listed by the time the
                // client has its reply.
                FRequests.push_back(request);
            }
            ConnectionReset = false;
            FHandler(client, request);
        }
        // A graceful shutdown would send the normal close ahead of the reset, so it is skipped
        // after ResetConnection.
        if (!ConnectionReset) ::shutdown(client, SD_BOTH);
        ::closesocket(client);
    }
}

int ClosedPort() {
    int port = 0;
    SOCKET s = ListenOnLoopback(port);
    if (s != INVALID_SOCKET) ::closesocket(s);
    // Returns 0 if no port could be bound.
    return port;
}
