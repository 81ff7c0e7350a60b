#pragma once
// Bytes a command answers the page with, served as bytes: the command holds them here under
// a ticket it answers instead (`{"url", "size"}`), and the page fetches the ticket's address
// from the application scheme into an ArrayBuffer. A ticket is the calling window's, is
// fetched once, and goes with the page that asked for it; what is held is bounded in count
// and bytes, so an answer the page never fetches costs no more than that.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/command.h"

namespace tw::host {

class ByteAnswers {
public:
    // The path under the application's origin that tickets are served from.
    static constexpr std::string_view kPathPrefix = "/.bytes/";
    // A page may ask for many reads at once (a pack import reads up to 500 files), and the host
    // answers them faster than the page fetches: the bounds are what a page that never fetches
    // can make the host hold.
    static constexpr std::size_t kMaxHeld = 4096;
    static constexpr std::uint64_t kMaxHeldBytes = 1024ull * 1024 * 1024;

    explicit ByteAnswers(std::size_t max_held = kMaxHeld, std::uint64_t max_bytes = kMaxHeldBytes)
        : max_held_(max_held), max_bytes_(max_bytes) {}

    // Holds `bytes` for the page of `window_label` and answers {"url", "size"}; refused as
    // busy while the held answers are at their bounds. Any thread.
    std::expected<Json, CommandError> hold(std::string_view window_label, QByteArray bytes);

    // The bytes of a ticket, once; nothing for an unknown, fetched or dropped ticket.
    std::optional<QByteArray> take(std::string_view token);
    // The ticket of an answer's address, when it is one under the application's origin.
    static std::optional<std::string_view> token_of(std::string_view url);

    // A window's page ended or loaded again: its unfetched answers go.
    void drop_window(std::string_view window_label);

    std::size_t held() const;
    std::uint64_t held_bytes() const;

private:
    struct Held {
        std::string window;
        QByteArray bytes;
    };
    std::size_t max_held_;
    std::uint64_t max_bytes_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Held> held_;
    std::uint64_t held_bytes_ = 0;
};

}  // namespace tw::host
