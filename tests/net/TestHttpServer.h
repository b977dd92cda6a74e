// A scripted HTTP/1.1 server on 127.0.0.1 for the client tests: it listens on a free port,
// serves one connection at a time on its own thread, records each request and lets the test's
// handler write the raw reply. Every connection is closed after one exchange.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TRecordedRequest {
    std::string Method;
    std::string Path;
    std::map<std::string, std::string> Headers; // names lower-cased
    std::string Body;
};

class TTestHttpServer {
public:
    // Writes the raw reply; the connection is closed when it returns.
    using THandler = std::function<void(SOCKET client, const TRecordedRequest& request)>;

    explicit TTestHttpServer(THandler handler);
    ~TTestHttpServer();
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    [[nodiscard]] int Port() const { return FPort; }
    [[nodiscard]] std::wstring URL(const std::string& pathAndQuery) const;
    [[nodiscard]] std::vector<TRecordedRequest> Requests() const;

    static bool Send(SOCKET client, const std::string& bytes);
    // Ends the connection with a reset instead of an orderly close.
    static void ResetConnection(SOCKET client);
    // Waits until the client closes the connection (or `ms` pass).
    static void WaitForClose(SOCKET client, int ms);

private:
    void Serve();

    THandler FHandler;
    SOCKET FListen = INVALID_SOCKET;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<TRecordedRequest> FRequests;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();
