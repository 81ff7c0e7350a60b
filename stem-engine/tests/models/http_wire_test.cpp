// The pack download's HTTP on the wire: the request text, response heads and body framing.

#include "stem_engine/http_wire.hpp"

#include <gtest/gtest.h>

using namespace stem_engine::http_wire;

namespace {

// parse_head answers on two levels: the outer value is missing when the text is refused, the inner
// one when the head has not ended yet. Both must be there. EXPECT is used because ASSERT cannot
// return a value; a failure goes on with an empty Head.
Head head_of(const std::string& text) {
    auto parsed = parse_head(text);
    EXPECT_TRUE(parsed && *parsed) << text;
    return parsed && *parsed ? (*parsed)->head : Head{};
}

// Feeds `wire` to a reader in pieces of `step` bytes and gathers the body.
struct Read {
    std::string body;
    bool complete = false;
    // Empty means that neither feed() nor closed() reported an error.
    std::string error;
};
Read read_body(const Head& head, const std::string& wire, std::size_t step, bool close_at_end) {
    BodyReader reader(head);
    Read out;
    // Stops at the first error. The last piece may be shorter than `step`, since substr() cuts at
    // the end of the text.
    for (std::size_t at = 0; at < wire.size() && out.error.empty(); at += step) {
        if (auto fed = reader.feed(std::string_view(wire).substr(at, step)); !fed)
            out.error = fed.error();
        // Takes at most 5 bytes and then the rest, so a partly emptied buffer is tested too. This
        // also runs after a failed feed, so the bytes decoded before the fault still count.
        out.body += reader.take(5);
        out.body += reader.take(1 << 20);
    }
    // Tells the reader that the connection ended. After an earlier error this is skipped, so the
    // first error is the one reported.
    if (close_at_end && out.error.empty()) {
        if (auto closed = reader.closed(); !closed) out.error = closed.error();
    }
    out.complete = reader.complete();
    return out;
}

// The body as chunks of one byte each.
std::string one_byte_chunks(std::string_view body) {
    // Each body byte costs six on the wire: "1", CR LF, the byte, CR LF. The closing zero chunk is
    // left to the caller.
    std::string wire;
    for (const char c : body) wire.append("1\r\n").append(1, c).append("\r\n");
    return wire;
}

}  // namespace

TEST(stem_HttpWire, TheRequestIsAPlainGetWithHostAndAccept) {
    EXPECT_EQ(get_request("/a/b?c=d", "example.test"),
              "GET /a/b?c=d HTTP/1.1\r\nHost: example.test\r\nAccept: */*\r\n\r\n");
    // An empty path becomes "/", and the host goes out as given, with its brackets and port.
    EXPECT_EQ(get_request("", "[::1]:8080"),
              "GET / HTTP/1.1\r\nHost: [::1]:8080\r\nAccept: */*\r\n\r\n");
}

TEST(stem_HttpWire, AHeadIsReadOnceItsEmptyLineHasArrived) {
    const std::string text =
        "HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: a\r\nset-cookie: b\r\n"
        "X-Long: one\r\n two\r\n\r\nbody";
    // The first 30 bytes end just after "Location: ". That is no error, only an unfinished head:
    // the outer value is there and the inner one is empty.
    EXPECT_FALSE(*parse_head(text.substr(0, 30)));
    auto parsed = parse_head(text);
    ASSERT_TRUE(parsed && *parsed);
    // The length counts the empty line too, so it is the offset of the first body byte. Only the
    // four bytes of "body" lie beyond it.
    EXPECT_EQ((*parsed)->length, text.size() - 4);
    EXPECT_EQ((*parsed)->head.status, 302);
    EXPECT_EQ((*parsed)->head.headers.at("location"), "/x");
    // Field names are stored in lower case, and a repeated field is joined with ", ". A
    // continuation line, as in X-Long, is joined to its field with a single space.
    EXPECT_EQ((*parsed)->head.headers.at("set-cookie"), "a, b");
    EXPECT_EQ((*parsed)->head.headers.at("x-long"), "one two");
    // Both HTTP/1.0 and a status line without a reason phrase are accepted.
    EXPECT_EQ(head_of("HTTP/1.0 404\r\n\r\n").status, 404);
}

TEST(stem_HttpWire, WhatIsNotAnHttpHeadIsRefused) {
    // In order: another protocol, a status of four digits, a field without a colon, and a version
    // without its minor number.
    for (const std::string text : {"SSH-2.0-OpenSSH\r\n\r\n", "HTTP/1.1 2000 OK\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nno colon\r\n\r\n", "HTTP/2 200\r\n\r\n"}) {
        EXPECT_FALSE(parse_head(text)) << text;
    }
    // A body length the head cannot settle is refused with the head, before any body byte.
    const std::pair<const char*, const char*> lengths[] = {
        {"Content-Length: 5\r\nContent-Length: 6", "the server sent conflicting body lengths"},
        {"Content-Length: 5, 6", "the server sent conflicting body lengths"},
        {"Content-Length: 5\r\nContent-Length: 5\r\ncontent-length: 7",
         "the server sent conflicting body lengths"},
        {"Content-Length: five", "the server sent a body length that is not a number"},
        {"Content-Length: -1", "the server sent a body length that is not a number"},
        {"Content-Length: 5,", "the server sent a body length that is not a number"},
        {"Content-Length: 99999999999999999999",
         "the server sent a body length that is not a number"},
    };
    for (const auto& [fields, error] : lengths) {
        const auto parsed = parse_head(std::string("HTTP/1.1 200 OK\r\n") + fields + "\r\n\r\n");
        ASSERT_FALSE(parsed) << fields;
        EXPECT_EQ(parsed.error(), error) << fields;
    }
}

// Recipients may take a bare LF as a line's end: such a head is read as the CRLF one.
TEST(stem_HttpWire, AHeadWithBareLineFeedsIsRead) {
    const std::string text = "HTTP/1.1 200 OK\nContent-Length: 5\nX-A:b\n\nhello";
    // Guards the count used below: 16 bytes of status line, 18 of Content-Length, 6 of X-A and 1
    // for the empty line make 41.
    ASSERT_EQ(text.find("hello"), 41u);
    auto parsed = parse_head(text);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_TRUE(*parsed);
    EXPECT_EQ((*parsed)->length, 41u);
    EXPECT_EQ((*parsed)->head.status, 200);
    EXPECT_EQ((*parsed)->head.content_length, 5u);
    // The field was sent as "X-A:b", so the space after the colon is optional.
    EXPECT_EQ((*parsed)->head.headers.at("x-a"), "b");
    // Mixed ends, and blank lines before the status line, as well.
    auto mixed = parse_head("\r\nHTTP/1.1 204 No Content\r\nX-A: b\n\r\n");
    // The text before this status line was an empty line, which is skipped; the head itself ends
    // in a bare LF followed by CR LF.
    ASSERT_TRUE(mixed && *mixed);
    EXPECT_EQ((*mixed)->head.status, 204);
    EXPECT_FALSE(*parse_head("HTTP/1.1 200 OK\nContent-Length: 5\n"));  // not ended yet
}

// Bytes in a coding other than the chunked framing would arrive complete, but as another
// file: refused with the head, by name.
TEST(stem_HttpWire, ACodingOtherThanChunkedIsRefusedByName) {
    // The second column is what the message must quote. Two Transfer-Encoding fields are quoted as
    // one joined list.
    const std::pair<const char*, const char*> cases[] = {
        {"Transfer-Encoding: gzip, chunked", "Transfer-Encoding: gzip, chunked"},
        {"Transfer-Encoding: chunked, gzip", "Transfer-Encoding: chunked, gzip"},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip",
         "Transfer-Encoding: chunked, gzip"},
        {"Content-Encoding: gzip", "Content-Encoding: gzip"},
        {"Content-Encoding: identity, br", "Content-Encoding: identity, br"},
    };
    for (const auto& [fields, named] : cases) {
        // parse_head accepts these heads; only the separate check_codings refuses them, so a
        // caller has to run both.
        const auto head = head_of(std::string("HTTP/1.1 200 OK\r\n") + fields + "\r\n\r\n");
        const auto checked = check_codings(head);
        ASSERT_FALSE(checked) << fields;
        EXPECT_EQ(checked.error(),
                  std::string("the server sent the file in a coding Tamblewick does not read (") +
                      named + ")");
    }
    // Coding names are compared without regard to case, and "identity" means the bytes are
    // unchanged, so neither is refused.
    for (const char* fields :
         {"Content-Length: 3", "Transfer-Encoding: Chunked", "Content-Encoding: identity"}) {
        EXPECT_TRUE(
            check_codings(head_of(std::string("HTTP/1.1 200 OK\r\n") + fields + "\r\n\r\n")))
            << fields;
    }
}

TEST(stem_HttpWire, InterimAnswersAreTheOnesAnotherHeadFollows) {
    for (const int status : {100, 102, 103, 199}) EXPECT_TRUE(is_interim(status)) << status;
    // 101 is left out although it is in the 1xx range: it switches protocols, so no further HTTP
    // head follows it.
    for (const int status : {101, 200, 204, 302, 99}) EXPECT_FALSE(is_interim(status)) << status;
    // One byte over the limit with no line end in sight is an error, not "not ended yet".
    // Otherwise an endless head would be buffered without bound.
    EXPECT_EQ(parse_head(std::string(kMaxHeadBytes + 1, 'a')).error(), "response head too large");
}

TEST(stem_HttpWire, BodiesAreFramedByLengthChunksOrTheClose) {
    const std::string pack = "0123456789abcdefghij";
    // Mixes the forms a chunked body may take: a lower-case size with an extension, an upper-case
    // one, and a trailer field after the zero chunk. "a" and "A" both mean 10 bytes.
    const std::string chunked =
        "a;ext=1\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\nTrailer: x\r\n\r\n";
    // Bytes past a stated length are dropped, and chunked framing wins over Content-Length. A body
    // with neither is complete only once the connection closes. The reader deals with framing
    // alone, so "gzip, chunked" passes here although check_codings would refuse it.
    struct Case {
        const char* name;
        std::string head;
        std::string wire;
        bool close;
        // Expected even when the case ends in an error: "chunk too long" still hands over "abc"
        // before it fails on the fourth byte.
        std::string body;
        bool complete;
        std::string error;
    } cases[] = {
        {"length", "Content-Length: 20", pack + "extra", false, pack, true, ""},
        {"length cut short", "Content-Length: 25", pack, true, pack, false,
         "the connection closed before the body was complete"},
        {"chunked", "Transfer-Encoding: chunked", chunked, false, pack, true, ""},
        {"chunked over a length", "Transfer-Encoding: gzip, chunked\r\nContent-Length: 3", chunked,
         false, pack, true, ""},
        {"chunk too long", "Transfer-Encoding: chunked", "3\r\nabcd\r\n0\r\n\r\n", false, "abc",
         false, "a chunk of the body ran past its size"},
        {"chunk size not hex", "Transfer-Encoding: chunked", "zz\r\n", false, "", false,
         "the body's chunk size cannot be read"},
        {"until the close", "Connection: close", pack, true, pack, true, ""},
        {"the same length twice", "Content-Length: 20\r\nContent-Length: 20", pack + "extra", false,
         pack, true, ""},
        {"one-byte chunks", "Transfer-Encoding: chunked", one_byte_chunks(pack) + "0\r\n\r\n",
         false, pack, true, ""},
    };
    for (const auto& c : cases) {
        // Steps of 1 cut the wire at every position, steps of 7 cut inside sizes and line ends,
        // and 4096 delivers each wire in one piece. The result must not depend on the cuts.
        for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            const Head head = head_of("HTTP/1.1 200 OK\r\n" + c.head + "\r\n\r\n");
            const Read got = read_body(head, c.wire, step, c.close);
            EXPECT_EQ(got.body, c.body) << c.name << " in steps of " << step;
            EXPECT_EQ(got.complete, c.complete) << c.name << " in steps of " << step;
            EXPECT_EQ(got.error, c.error) << c.name << " in steps of " << step;
        }
    }
    // No body at all for these statuses, whatever the head says.
    for (const char* status : {"204 No Content", "304 Not Modified"})
        EXPECT_TRUE(
            BodyReader(head_of(std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 5\r\n\r\n"))
                .complete());
}

// A body of one-byte chunks costs the reader work in proportion to its bytes, however it
// arrives and however it is taken: decoding or taking from the front of a buffer by moving
// the rest forward would cost the square of the size.
TEST(stem_HttpWire, DecodingAndTakingAreLinearInTheBytes) {
    std::string body(1 << 18, '\0');
    // A repeating alphabet rather than one letter, so lost or misplaced bytes show in the
    // comparison.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    const std::string wire = one_byte_chunks(body) + "0\r\n\r\n";  // 1.5 MiB
    struct Case {
        const char* name;
        // Bytes handed to feed() at once, and below it the most that one take() may return. The
        // cases pair a large buffer with tiny takes, and tiny feeds with large takes.
        std::size_t feed_step;
        std::size_t take_step;
    } cases[] = {
        {"one feed, taken a byte at a time", wire.size(), 1},
        {"socket-sized feeds, taken in pieces", 4093, 1000},
        {"feeds of a byte", 1, 1 << 20},
    };
    const Head head = head_of("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (const auto& c : cases) {
        // The reader counts the bytes it moves, so the test needs no clock and gives the same
        // answer on a slow machine. Storing 1,572,869 wire bytes, then decoding and taking 262,144
        // each, comes to 2,097,157; the limit of three wire sizes, 4,718,607, leaves the rest for
        // compaction.
        BodyReader reader(head);
        std::string got;
        for (std::size_t at = 0; at < wire.size(); at += c.feed_step) {
            // The buffer is emptied after each feed, so in the first case the whole wire is stored
            // at once and then drained one byte at a time.
            ASSERT_TRUE(reader.feed(std::string_view(wire).substr(at, c.feed_step))) << c.name;
            while (reader.has_data()) got += reader.take(c.take_step);
        }
        EXPECT_TRUE(reader.complete()) << c.name;
        EXPECT_EQ(got, body) << c.name;
        // Stored once as it arrives, once decoded, once taken, plus compaction.
        EXPECT_LE(reader.bytes_moved(), 3 * wire.size()) << c.name;
    }
}
