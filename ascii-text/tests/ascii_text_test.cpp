// ASCII letter case: the 26 letters change, nothing else does.

#include "ascii_text/ascii_text.hpp"

#include <gtest/gtest.h>

TEST(AsciiText, OnlyTheLettersAToZChange) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Content-Encoding", "content-encoding"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
        {"@[`{ 09_-.", "@[`{ 09_-."},  // the neighbours of A, Z, a and z stay
        {"already lower", "already lower"},
        {"", ""},
        // UTF-8 of "ÄÖ" and a lone Latin-1 byte: no byte of 0x80 or above is touched.
        {"\xC3\x84\xC3\x96.WAV", "\xC3\x84\xC3\x96.wav"},
        {"\xC4", "\xC4"},
    };
    for (const auto& [text, lowered] : cases) EXPECT_EQ(ascii_text::lower(text), lowered) << text;
}
