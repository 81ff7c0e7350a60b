// The pack download's response reader: any bytes from a server give a head or a refusal,
// and a body whose work stays in proportion to the bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stem_engine/http_wire.hpp"

using namespace stem_engine::http_wire;

// The first byte picks the sizes the bytes arrive and are taken in, the rest is the wire.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t feed_step = 1 + (data[0] & 0x0F) * 37;
    const std::size_t take_step = 1 + (data[0] >> 4) * 97;
    std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Interim heads come first, as the client reads them.
    while (true) {
        auto parsed = parse_head(wire);
        if (!parsed || !*parsed) return 0;
        if (is_interim((*parsed)->head.status)) {
            wire.remove_prefix((*parsed)->length);
            continue;
        }
        const Head head = (*parsed)->head;
        (void)check_codings(head);
        wire.remove_prefix((*parsed)->length);
        BodyReader reader(head);
        std::uint64_t body = 0;
        for (std::size_t at = 0; at < wire.size(); at += feed_step) {
            if (!reader.feed(wire.substr(at, feed_step))) break;
            while (reader.has_data()) body += reader.take(take_step).size();
        }
        (void)reader.closed();
        // A body is never longer than the bytes it came in, nor than its declared length.
        if (body > wire.size()) std::abort();
        if (head.content_length && head.headers.count("transfer-encoding") == 0 &&
            body > *head.content_length)
            std::abort();
        // Stored, decoded and taken once each, plus compactions that each move less than they free.
        if (reader.bytes_moved() > 5 * wire.size() + 64) std::abort();
        return 0;
    }
}
