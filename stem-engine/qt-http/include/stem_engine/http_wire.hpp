#pragma once
// HTTP/1.1 on the wire for the pack download, without sockets: the request text (a plain
// GET naming only the host and "Accept: */*"), the response head, and the body framing
// (a length, chunks, or everything until the connection closes).

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace stem_engine::http_wire {

// "GET <target> HTTP/1.1", "Host: <authority>", "Accept: */*" and the empty line. The
// target is the path and query as sent ("/" for none); the authority is the host (an IPv6
// address in brackets) and the port when it is not the scheme's own.
std::string get_request(std::string_view target, std::string_view authority);

struct Head {
    int status = 0;
    std::map<std::string, std::string> headers;   // names in lower case; repeats joined by ", "
    std::optional<std::uint64_t> content_length;  // the one length every Content-Length gives
};

// An interim answer ("100 Continue", "103 Early Hints"): another head follows it. 101
// switches protocols, which a plain GET never asks for, so it is a final answer here.
bool is_interim(int status);

// Reads a head from `buffer` once its empty line has arrived: none while it has not, the
// head and its length in bytes when it has, an error for one that is not HTTP. Lines may end
// with CRLF or a bare LF, as recipients may accept. Content-Length
// fields that disagree (or one that is not a number) are refused here, at once: a body
// framed by a guess could wait on bytes that never come or end anywhere.
struct ParsedHead {
    Head head;
    std::size_t length = 0;
};
std::expected<std::optional<ParsedHead>, std::string> parse_head(std::string_view buffer);

// Refuses a body in a coding other than chunked framing (a Transfer-Encoding of gzip, in
// either order with chunked, or a Content-Encoding other than identity): its bytes would be
// complete, but not the file's.
std::expected<void, std::string> check_codings(const Head& head);

// Largest head taken before the response counts as broken.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// Splits the body as the head frames it. Fed the bytes as they arrive, it hands out body
// bytes and tells when the body is complete. Its work is linear in the bytes: what is
// decoded or taken is passed over by an offset, and the buffers are compacted only once the
// part passed over is at least as large as what remains.
class BodyReader {
public:
    explicit BodyReader(const Head& head);

    // Appends what arrived; answers an error for chunks that cannot be read.
    std::expected<void, std::string> feed(std::string_view bytes);
    // Body bytes decoded so far and not yet taken (at most `limit`).
    std::string take(std::size_t limit);
    bool has_data() const { return ready_.size() > ready_at_; }
    // True once the framing says the body has ended (never for a body read to the close).
    bool complete() const { return complete_; }
    // The connection closed: fine for a body read to the close, an error otherwise.
    std::expected<void, std::string> closed();
    // Bytes copied or moved inside the reader so far (what a feed stores, what compaction
    // moves, what take hands out): the measure of its work.
    std::uint64_t bytes_moved() const { return moved_; }

private:
    std::expected<void, std::string> decode_chunks();
    // Appends to `buffer`, first dropping its first `at` bytes when they are at least half.
    void append(std::string& buffer, std::size_t& at, std::string_view bytes);

    enum class Framing { length, chunked, until_close } framing_;
    std::uint64_t remaining_ = 0;  // length framing: bytes still due; chunked: of this chunk
    enum class ChunkState { size, data, data_end, trailer } chunk_ = ChunkState::size;
    std::string pending_;  // chunked framing: bytes not yet decoded, from pending_at_
    std::size_t pending_at_ = 0;
    std::string ready_;  // decoded and not yet taken, from ready_at_
    std::size_t ready_at_ = 0;
    std::uint64_t moved_ = 0;
    bool complete_ = false;
};

}  // namespace stem_engine::http_wire
