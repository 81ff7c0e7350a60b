// Tickets for bytes the page fetches from the application scheme.
#include "host/byte_answers.h"

#include <QRandomGenerator>

#include "config/app_context.h"

namespace tw::host {
namespace {

// 128 bits from the system's generator, as hex: a ticket no other page can guess.
std::string new_token() {
    // Four words of eight hex digits make 32 characters. The highest digit comes first and leading
    // zeros stay, so a word of 0x2a gives `0000002a`.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (quint32 word : words)
        for (int shift = 28; shift >= 0; shift -= 4) token += kHex[(word >> shift) & 0xf];
    return token;
}

}  // namespace

// Keeps the bytes under a fresh token and answers with the URL to fetch them from and their size.
// When either limit would be passed it fails as busy; nothing held earlier is pushed out to make
// room.
std::expected<Json, CommandError> ByteAnswers::hold(std::string_view window_label,
                                                    QByteArray bytes) {
    const auto size = std::uint64_t(bytes.size());
    std::string token = new_token();
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock as the insertion, so two threads can't both take the last
        // place. With a limit of 100 bytes and 90 held, 10 more fit and 11 are refused.
        if (held_.size() >= max_held_ || held_bytes_ + size > max_bytes_) {
            return std::unexpected(
                CommandError(ErrorKind::busy, "too many reads waiting to be fetched (at most " +
                                                  std::to_string(max_held_) + " reads of " +
                                                  std::to_string(max_bytes_) + " bytes in all)"));
        }
        held_bytes_ += size;
        held_.emplace(token, Held{std::string(window_label), std::move(bytes)});
    }
    return Json{{"url", std::string(config::kAppOrigin) + std::string(kPathPrefix) + token},
                {"size", size}};
}

// Hands the bytes over once: the entry goes with them, so a second fetch with the same token finds
// nothing.
std::optional<QByteArray> ByteAnswers::take(std::string_view token) {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(std::string(token));
    if (it == held_.end()) return std::nullopt;
    QByteArray bytes = std::move(it->second.bytes);
    // Measured on the moved-out array, because the held one no longer has a size to rely on.
    held_bytes_ -= std::uint64_t(bytes.size());
    held_.erase(it);
    return bytes;
}

// The result is a view into `url`, so it must not outlive that text. Whatever follows the prefix
// is returned unchecked, even if empty; whether it names held bytes shows only in take().
std::optional<std::string_view> ByteAnswers::token_of(std::string_view url) {
    if (!url.starts_with(config::kAppOrigin)) return std::nullopt;
    url.remove_prefix(config::kAppOrigin.size());
    if (!url.starts_with(kPathPrefix)) return std::nullopt;
    return url.substr(kPathPrefix.size());
}

void ByteAnswers::drop_window(std::string_view window_label) {
    std::lock_guard lock(mutex_);
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->second.window == window_label) {
            // Subtracted before the erase frees the entry, which keeps the total equal to the sum
            // of what is held.
            held_bytes_ -= std::uint64_t(it->second.bytes.size());
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t ByteAnswers::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::uint64_t ByteAnswers::held_bytes() const {
    std::lock_guard lock(mutex_);
    return held_bytes_;
}

}  // namespace tw::host
