// The pack download's HTTP on the wire: the request text, response heads and body framing.

#include "stem_engine/http_wire.hpp"

#include <gtest/gtest.h>

using namespace stem_engine::http_wire;

namespace {

Head head_of(const std::string& text) {
    auto parsed = parse_head(text);
    EXPECT_TRUE(parsed && *parsed) << text;
    return parsed && *parsed ? (*parsed)->head : Head{};
}

// Feeds `wire` to a reader in pieces of `step` bytes and gathers the body.
struct Read {
    std::string body;
    bool complete = false;
    std::string error;
};
Read read_body(const Head& head, const std::string& wire, std::size_t step, bool close_at_end) {
    BodyReader reader(head);
    Read out;
    for (std::size_t at = 0; at < wire.size() && out.error.empty(); at += step) {
        if (auto fed = reader.feed(std::string_view(wire).substr(at, step)); !fed)
            out.error = fed.error();
        out.body += reader.take(5);
        out.body += reader.take(1 << 20);
    }
    if (close_at_end && out.error.empty()) {
        if (auto closed = reader.closed(); !closed) out.error = closed.error();
    }
    out.complete = reader.complete();
    return out;
}

}  // namespace

TEST(stem_HttpWire, TheRequestIsAPlainGetWithHostAndAccept) {
    EXPECT_EQ(get_request("/a/b?c=d", "example.test"),
              "GET /a/b?c=d HTTP/1.1\r\nHost: example.test\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(get_request("", "[::1]:8080"),
              "GET / HTTP/1.1\r\nHost: [::1]:8080\r\nAccept: */*\r\n\r\n");
}

TEST(stem_HttpWire, AHeadIsReadOnceItsEmptyLineHasArrived) {
    const std::string text =
        "HTTP/1.1 302 Found\r\nLocation: /x\r\nSet-Cookie: a\r\nset-cookie: b\r\n"
        "X-Long: one\r\n two\r\n\r\nbody";
    EXPECT_FALSE(*parse_head(text.substr(0, 30)));
    auto parsed = parse_head(text);
    ASSERT_TRUE(parsed && *parsed);
    EXPECT_EQ((*parsed)->length, text.size() - 4);
    EXPECT_EQ((*parsed)->head.status, 302);
    EXPECT_EQ((*parsed)->head.headers.at("location"), "/x");
    EXPECT_EQ((*parsed)->head.headers.at("set-cookie"), "a, b");
    EXPECT_EQ((*parsed)->head.headers.at("x-long"), "one two");
    EXPECT_EQ(head_of("HTTP/1.0 404\r\n\r\n").status, 404);
}

TEST(stem_HttpWire, WhatIsNotAnHttpHeadIsRefused) {
    for (const std::string text : {"SSH-2.0-OpenSSH\r\n\r\n", "HTTP/1.1 2000 OK\r\n\r\n",
                                   "HTTP/1.1 200 OK\r\nno colon\r\n\r\n", "HTTP/2 200\r\n\r\n"}) {
        EXPECT_FALSE(parse_head(text)) << text;
    }
    EXPECT_EQ(parse_head(std::string(kMaxHeadBytes + 1, 'a')).error(), "response head too large");
}

TEST(stem_HttpWire, BodiesAreFramedByLengthChunksOrTheClose) {
    const std::string pack = "0123456789abcdefghij";
    const std::string chunked =
        "a;ext=1\r\n0123456789\r\nA\r\nabcdefghij\r\n0\r\nTrailer: x\r\n\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::string wire;
        bool close;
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
    };
    for (const auto& c : cases) {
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
