/*
 * Serves canned HTTP answers to download tests over a loopback socket. The constructor starts
 * listening and launches an accept thread, which gives each connection its own thread; that thread
 * reads one request head, records it, asks the handler for a response, sends it and closes. One
 * mutex guards the recorded heads and the thread list, and also backs the condition variable
 * through which the destructor wakes paused connections.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace stem_engine::testing {
namespace {

// Upper bound on a deliberate stall, so a client that never gives up cannot hang the test.
constexpr auto kLongestStall = std::chrono::seconds(5);

// One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
// up into a false result instead of a SIGPIPE that would end the process.
bool send_all(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// The request's head, read up to its empty line (bounded by time and size); empty for
// anything that is not an HTTP request.
std::string read_request_head(int socket) {
    std::string request;
    char buffer[4096];
    // The whole text is searched after each read because the empty line may be split between two
    // reads.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, 2000) <= 0) return {};
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        request.append(buffer, static_cast<std::size_t>(got));
        if (request[0] < 'A' || request[0] > 'Z')
            return {};  // not HTTP (a TLS hello, say): hang up
    }
    const auto end = request.find("\r\n\r\n");
    // Adding 2 keeps the CRLF of the last header and drops the empty line.
    return end == std::string::npos ? std::string() : request.substr(0, end + 2);
}

// For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "/a". With an empty head, first + 1
// wraps to 0, the search finds nothing again and the result is empty.
std::string path_of(const std::string& head) {
    const auto first = head.find(' ');
    const auto second = head.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {};
    return head.substr(first + 1, second - first - 1);
}

}  // namespace

CannedResponse respond(const std::string& status_line, std::string body) {
    CannedResponse response;
    response.head = "HTTP/1.1 " + status_line +
                    "\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\nConnection: close\r\n\r\n";
    response.body = std::move(body);
    return response;
}

CannedResponse redirect(const std::string& location) {
    CannedResponse response;
    response.head = "HTTP/1.1 302 Found\r\nLocation: " + location +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return response;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back for url().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("loopback server could not listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The flag is set under the mutex so that a thread about to wait cannot miss the wake-up. The
// accept thread is joined before the list is taken, so no connection can be added afterwards.
LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    // Joined without the mutex, which serve may still need in order to finish.
    for (auto& connection : connections) connection.join();
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::accept_loop() {
    while (!stopping_) {
        pollfd fd{listener_, POLLIN, 0};
        // The short timeout makes the loop look at stopping_ again about every 20 ms.
        if (::poll(&fd, 1, 20) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, client] { serve(client); });
    }
}

bool LoopbackServer::pause(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, limit, [this] { return stopping_.load(); });
}

std::vector<std::string> LoopbackServer::request_heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

void LoopbackServer::serve(int client) {
    const std::string head = read_request_head(client);
    const std::string path = path_of(head);
    if (!path.empty()) {
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
        }
        ++requests_;
        // Runs on the connection's thread without the mutex, so a handler that changes shared
        // state needs its own locking.
        const CannedResponse response = handler_(path);
        if (response.delay_head.count() == 0 || pause(response.delay_head)) {
            bool open = send_all(client, response.head.data(), response.head.size());
            // With a 100-byte body, stall_after 70 and piece 30, the loop sends 30, 30 and 10
            // bytes. The default stall_after sends the whole body. piece must be above zero or the
            // loop would not advance.
            const std::size_t until = std::min(response.stall_after, response.body.size());
            for (std::size_t at = 0; open && at < until; at += response.piece) {
                open = send_all(client, response.body.data() + at,
                                std::min(response.piece, until - at));
            }
            // Holds the connection open with part of the body unsent, so the client sees a stall
            // and not a disconnect.
            if (open && response.stall_after < response.body.size()) pause(kLongestStall);
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

}  // namespace stem_engine::testing
