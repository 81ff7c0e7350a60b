#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests: one thread per connection,
// one response per connection, answers decided by a handler per request path. Responses
// can pause before the head or stop mid-body until the server is stopped (bounded).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stem_engine::testing {

struct CannedResponse {
    std::string head;  // status line and headers, ending in an empty line
    std::string body;
    std::size_t piece = 65536;
    std::size_t stall_after = std::string::npos;  // body bytes sent before stalling
    std::chrono::milliseconds delay_head{0};      // wait before sending anything
};

// "HTTP/1.1 {status_line}" with Content-Length and Connection: close.
CannedResponse respond(const std::string& status_line, std::string body);
CannedResponse redirect(const std::string& location);

class LoopbackServer {
public:
    using Handler = std::function<CannedResponse(const std::string& path)>;
    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();

    std::string url(const std::string& path) const;
    int requests() const { return requests_.load(); }
    // Every request head received, in order: the request line and the header lines, each
    // ending in CRLF.
    std::vector<std::string> request_heads() const;

private:
    void accept_loop();
    void serve(int client);
    // Sleeps up to `limit`, waking early when the server stops; false when stopped.
    bool pause(std::chrono::milliseconds limit);

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<std::string> heads_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace stem_engine::testing
