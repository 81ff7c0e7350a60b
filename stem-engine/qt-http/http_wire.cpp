/*
 * Turns the raw bytes of an HTTP/1.1 response into a status, headers and body, with no socket of
 * its own. The caller passes its growing buffer to parse_head until a head comes back, may put
 * that head to check_codings, then builds a BodyReader from it and feeds it the bytes after the
 * head. The reader fixes its framing once, from the head, and keeps offsets and chunk state
 * between calls, so input may be cut at any byte. Decoded bytes collect in ready_ until take()
 * hands them out.
 */
#include "stem_engine/http_wire.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "ascii_text/ascii_text.hpp"

namespace stem_engine::http_wire {
namespace {

// Bounds how much decode_chunks holds back while a size or trailer line has no CRLF yet; without
// it a line that never ends would grow pending_ for as long as bytes arrive.
constexpr std::size_t kMaxChunkLine = 4096;

using ascii_text::lower;

// Returns a view into the caller's bytes, so the result lives only as long as they do. A carriage
// return is dropped at the back but kept at the front.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// False for empty text, so callers may hand a passing string to std::stoi or std::stoull, which
// throw when there are no digits. The lambda takes unsigned char because std::isdigit is undefined
// for negative values.
bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A chunk size: hexadecimal digits, then optional extensions after ';'.
std::optional<std::uint64_t> chunk_size(std::string_view line) {
    // With no ';' find gives npos and substr keeps the whole line; "1a;name=x" is cut to "1a".
    line = trim(line.substr(0, line.find(';')));
    // Fifteen hex digits are 60 bits, so the sum below cannot overflow 64. Leading zeros count
    // towards the fifteen.
    if (line.empty() || line.size() > 15) return std::nullopt;
    std::uint64_t size = 0;
    for (const char c : line) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
        if (digit < 0) return std::nullopt;
        // For "1a": 1 first, then 1 * 16 + 10 = 26.
        size = size * 16 + static_cast<std::uint64_t>(digit);
    }
    return size;
}

// Every Content-Length field (repeats arrive joined by ", ") must give the same number.
std::expected<std::optional<std::uint64_t>, std::string> content_length(
    const std::map<std::string, std::string>& headers) {
    const auto field = headers.find("content-length");
    // No field at all is a success holding an empty optional, which leaves the framing to the
    // BodyReader constructor; only a bad value is an error.
    if (field == headers.end()) return std::optional<std::uint64_t>();
    std::optional<std::uint64_t> length;
    std::string_view rest = field->second;
    // "5, 5" gives 5, "5, 6" is a conflict, and "5," fails because the empty item after the comma
    // is not a number.
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view value = trim(rest.substr(0, comma));
        // The largest 19-digit number is below 2^64 (about 1.8e19), so std::stoull cannot go out
        // of range.
        if (!all_digits(value) || value.size() > 19)
            return std::unexpected("the server sent a body length that is not a number");
        const std::uint64_t number = std::stoull(std::string(value));
        if (length && *length != number)
            return std::unexpected("the server sent conflicting body lengths");
        length = number;
        if (comma == std::string_view::npos) return length;
        rest.remove_prefix(comma + 1);
    }
}

// Where the head in `buffer` ends (just past its empty line), once it has.
std::optional<std::size_t> head_end(std::string_view buffer) {
    bool started = false;  // a line with text was seen: blank lines before it are skipped
    for (std::size_t at = 0, lf; (lf = buffer.find('\n', at)) != std::string_view::npos;
         at = lf + 1) {
        // A line is blank when its LF comes first or follows a lone CR. In "A\r\n\r\n" the second
        // line starts at 3 and has its LF at 4, so the head ends at 5.
        const bool blank = lf == at || (lf == at + 1 && buffer[at] == '\r');
        if (blank && started) return lf + 1;
        started = started || !blank;
    }
    return std::nullopt;
}

}  // namespace

bool is_interim(int status) {
    return status >= 100 && status < 200 && status != 101;
}

std::string get_request(std::string_view target, std::string_view authority) {
    std::string request = "GET ";
    request += target.empty() ? std::string_view("/") : target;
    request += " HTTP/1.1\r\nHost: ";
    request += authority;
    request += "\r\nAccept: */*\r\n\r\n";
    return request;
}

std::expected<std::optional<ParsedHead>, std::string> parse_head(std::string_view buffer) {
    // The search is confined to the limit plus one byte, so body bytes further on in a large
    // buffer are not scanned for the end of the head.
    const auto end = head_end(buffer.substr(0, std::min(buffer.size(), kMaxHeadBytes + 1)));
    if (!end) {
        // No end within the limit can mean two things: a short buffer may still be completed by
        // more bytes, a longer one is refused.
        if (buffer.size() > kMaxHeadBytes) return std::unexpected("response head too large");
        return std::optional<ParsedHead>();
    }
    // The head's lines, each without its CRLF or bare LF.
    std::vector<std::string_view> lines;
    for (std::size_t at = 0, lf;
         at < *end && (lf = buffer.find('\n', at)) != std::string_view::npos; at = lf + 1) {
        std::string_view line = buffer.substr(at, lf - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Drops the blank lines before the status line and the one that ends the head.
        if (!line.empty()) lines.push_back(line);
    }
    ParsedHead parsed;
    parsed.length = *end;
    // There is at least one line here, since head_end reports an end only after a line with text.
    const std::string_view status_line = lines.front();
    // "HTTP/1.1 200 OK": the version, then three digits, then an optional reason.
    if (!status_line.starts_with("HTTP/1.") || status_line.size() < 12 || status_line[8] != ' ' ||
        !all_digits(status_line.substr(9, 3)) ||
        (status_line.size() > 12 && status_line[12] != ' ')) {
        return std::unexpected("the server did not answer with HTTP");
    }
    parsed.head.status = std::stoi(std::string(status_line.substr(9, 3)));
    std::string last;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // A line that opens with a space or tab continues the field named by `last`: "X: a" then "
        // b" is stored as "a b". Before the first field `last` is empty, and such a line must pass
        // as a header itself.
        if ((line.front() == ' ' || line.front() == '\t') && !last.empty()) {
            parsed.head.headers[last].append(" ").append(trim(line));  // a folded line
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::unexpected("the server sent a header line that is not a header");
        last = lower(trim(line.substr(0, colon)));
        const std::string value(trim(line.substr(colon + 1)));
        auto [it, fresh] = parsed.head.headers.try_emplace(last, value);
        // Joining with a comma keeps repeated fields apart for content_length and check_codings,
        // which split on it again.
        if (!fresh) it->second += ", " + value;
    }
    // Has to wait for the loop to end, or a later Content-Length that disagrees would be missed.
    auto length = content_length(parsed.head.headers);
    if (!length) return std::unexpected(length.error());
    parsed.head.content_length = *length;
    return std::optional<ParsedHead>(std::move(parsed));
}

std::expected<void, std::string> check_codings(const Head& head) {
    // Every coding a field lists, in lower case.
    auto codings = [&](const char* name) {
        std::vector<std::string> out;
        const auto field = head.headers.find(name);
        if (field == head.headers.end()) return out;
        std::string_view rest = field->second;
        while (true) {
            const auto comma = rest.find(',');
            const std::string coding = lower(trim(rest.substr(0, comma)));
            // Empty items are skipped, so "chunked," still counts as the single coding "chunked".
            if (!coding.empty()) out.push_back(coding);
            if (comma == std::string_view::npos) return out;
            rest.remove_prefix(comma + 1);
        }
    };
    auto refused = [&](const char* field, const char* name) {
        // at() finds the field because this runs only after codings() returned an entry from it.
        return std::unexpected("the server sent the file in a coding Tamblewick does not read (" +
                               std::string(field) + ": " + head.headers.at(name) + ")");
    };
    const auto transfer = codings("transfer-encoding");
    // The list must be exactly one "chunked"; "gzip, chunked" makes two entries and is refused.
    if (!transfer.empty() && transfer != std::vector<std::string>{"chunked"})
        return refused("Transfer-Encoding", "transfer-encoding");
    for (const std::string& coding : codings("content-encoding"))
        if (coding != "identity") return refused("Content-Encoding", "content-encoding");
    return {};
}

// The order of the tests decides the framing: statuses without a body, then chunked, then a
// length, and reading to the close when none applies.
BodyReader::BodyReader(const Head& head) : framing_(Framing::until_close) {
    // These statuses carry no body whatever their headers say. Marking the body complete at once
    // keeps a caller from waiting for bytes that will not come.
    if ((head.status >= 100 && head.status < 200) || head.status == 204 || head.status == 304) {
        framing_ = Framing::length;
        complete_ = true;
        return;
    }
    // Chunked comes before Content-Length because HTTP/1.1 lets Transfer-Encoding override it when
    // both are present.
    const auto coding = head.headers.find("transfer-encoding");
    if (coding != head.headers.end() &&
        lower(coding->second).find("chunked") != std::string::npos) {
        framing_ = Framing::chunked;
        return;
    }
    if (head.content_length) {
        framing_ = Framing::length;
        remaining_ = *head.content_length;
        complete_ = remaining_ == 0;
    }
}

void BodyReader::append(std::string& buffer, std::size_t& at, std::string_view bytes) {
    // With 1000 bytes held and 600 passed over, 400 are moved down; with 400 passed over nothing
    // moves. A compaction never moves more bytes than it drops, which keeps the total work linear.
    if (at > 0 && at * 2 >= buffer.size()) {
        moved_ += buffer.size() - at;
        buffer.erase(0, at);
        at = 0;
    }
    buffer.append(bytes);
    moved_ += bytes.size();
}

std::expected<void, std::string> BodyReader::feed(std::string_view bytes) {
    // Bytes after the end of the body are dropped without an error.
    if (complete_) return {};
    switch (framing_) {
        case Framing::until_close:
            append(ready_, ready_at_, bytes);
            return {};
        case Framing::length: {
            // The minimum is taken in 64 bits, so a large remaining_ is not cut down first where
            // size_t is narrower. The result fits, being no more than bytes.size().
            const auto taken = static_cast<std::size_t>(
                std::min<std::uint64_t>(remaining_, static_cast<std::uint64_t>(bytes.size())));
            append(ready_, ready_at_, bytes.substr(0, taken));
            remaining_ -= taken;
            complete_ = remaining_ == 0;
            return {};
        }
        case Framing::chunked:
            // Chunked bytes are stored before decoding because a size line or a CRLF may be split
            // between two feeds.
            append(pending_, pending_at_, bytes);
            return decode_chunks();
    }
    return {};
}

// Steps through size, data and data_end for each chunk, and a zero size leads to the trailer. It
// breaks off when bytes run short and resumes from the members at the next feed. For
// "4\r\nabcd\r\n0\r\n\r\n" pending_at_ goes 3, 7, 9, 12, 14, and the empty line at the end
// completes the body.
std::expected<void, std::string> BodyReader::decode_chunks() {
    while (!complete_) {
        const std::string_view pending = std::string_view(pending_).substr(pending_at_);
        if (chunk_ == ChunkState::data) {
            if (pending.empty()) break;
            const auto taken = static_cast<std::size_t>(
                std::min<std::uint64_t>(remaining_, static_cast<std::uint64_t>(pending.size())));
            // `pending` is a view into pending_, so that string must not change here; only ready_
            // does.
            append(ready_, ready_at_, pending.substr(0, taken));
            pending_at_ += taken;
            remaining_ -= taken;
            if (remaining_ == 0) chunk_ = ChunkState::data_end;
            continue;
        }
        if (chunk_ == ChunkState::data_end) {
            // A single byte may be the CR of a CRLF whose LF is still on its way, so the check
            // waits for both.
            if (pending.size() < 2) break;
            if (!pending.starts_with("\r\n"))
                return std::unexpected("a chunk of the body ran past its size");
            pending_at_ += 2;
            chunk_ = ChunkState::size;
            continue;
        }
        const auto line_end = pending.find("\r\n");
        if (line_end == std::string_view::npos) {
            if (pending.size() > kMaxChunkLine)
                return std::unexpected("a chunk line of the body is too long");
            break;
        }
        const std::string_view line = pending.substr(0, line_end);
        pending_at_ += line_end + 2;
        if (chunk_ == ChunkState::trailer) {
            complete_ = line.empty();  // trailer fields are skipped
            continue;
        }
        const auto size = chunk_size(line);
        if (!size) return std::unexpected("the body's chunk size cannot be read");
        remaining_ = *size;
        chunk_ = *size == 0 ? ChunkState::trailer : ChunkState::data;
    }
    // Once all is decoded the buffer is emptied without moving a byte.
    if (pending_at_ == pending_.size()) {
        pending_.clear();
        pending_at_ = 0;
    }
    return {};
}

// An empty string means only that nothing is ready (or that `limit` is 0); the end of the body is
// told by complete().
std::string BodyReader::take(std::size_t limit) {
    const std::size_t taken = std::min(limit, ready_.size() - ready_at_);
    std::string out = ready_.substr(ready_at_, taken);
    moved_ += taken;
    ready_at_ += taken;
    if (ready_at_ == ready_.size()) {
        ready_.clear();
        ready_at_ = 0;
    }
    return out;
}

std::expected<void, std::string> BodyReader::closed() {
    if (framing_ == Framing::until_close) complete_ = true;
    if (complete_) return {};
    return std::unexpected("the connection closed before the body was complete");
}

}  // namespace stem_engine::http_wire
