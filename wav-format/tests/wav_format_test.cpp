// The byte helpers against bytes written out by hand.
#include "wav_format/wav_format.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace wav_format {
namespace {

TEST(WavFormat, LoadsAndStoresLowByteFirst) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::uint32_t value;
    };
    // Four different bytes expose any swap in order: 0x01 comes first in memory and ends up as the
    // lowest byte of 0x04030201. The other two rows set the top bit, where a sign slip while
    // widening or shifting a byte would show.
    const Case u32_cases[] = {{{0x01, 0x02, 0x03, 0x04}, 0x04030201u},
                              {{0xff, 0xff, 0xff, 0xff}, 0xffffffffu},
                              {{0x00, 0x00, 0x00, 0x80}, 0x80000000u}};
    for (const auto& c : u32_cases) {
        EXPECT_EQ(load_u32(c.bytes.data()), c.value);
        unsigned char out[4];
        store_u32(out, c.value);
        EXPECT_EQ(std::vector<unsigned char>(out, out + 4), c.bytes);
    }
    const unsigned char two[] = {0x34, 0x12};
    EXPECT_EQ(load_u16(two), 0x1234);
    unsigned char out[2];
    store_u16(out, 0xbeef);
    EXPECT_EQ(out[0], 0xef);
    EXPECT_EQ(out[1], 0xbe);
}

TEST(WavFormat, SignedSamplesKeepTheirSign) {
    const struct {
        // Low byte first again, so {0x00, 0x80} is the pattern 0x8000, which is -32768 in two's
        // complement.
        unsigned char bytes[2];
        std::int16_t value;
    } cases[] = {{{0x00, 0x80}, -32768}, {{0xff, 0x7f}, 32767}, {{0xff, 0xff}, -1}, {{0, 0}, 0}};
    for (const auto& c : cases) EXPECT_EQ(load_s16(c.bytes), c.value);
}

TEST(WavFormat, CanonicalHeadersHoldEveryFieldInPlace) {
    // 16-bit stereo PCM at 44.1 kHz over 8 bytes of samples, and 32-bit float stereo.
    const Header pcm = canonical_header({kPcm, 2, 44'100, 16}, 8);
    // The derived fields are 44 = 8 + 36 for the RIFF size, 4 = 2 channels * 2 bytes for the
    // frame, and 44100 * 4 = 176400 = 0x0002b110 for the byte rate.
    const Header expected_pcm = {'R', 'I', 'F',  'F',  44,  0,   0,    0,    'W',  'A', 'V',
                                 'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                 2,   0,   0x44, 0xac, 0,   0,   0x10, 0xb1, 0x02, 0,   4,
                                 0,   16,  0,    'd',  'a', 't', 'a',  8,    0,    0,   0};
    EXPECT_EQ(pcm, expected_pcm);
    // This data size has only its top byte set, so a size cut to 24 bits would read back as 0.
    const Header floats = canonical_header({kIeeeFloat, 2, 44'100, 32}, 0x01000000);
    EXPECT_EQ(load_u16(floats.data() + 20), kIeeeFloat);
    EXPECT_EQ(load_u32(floats.data() + 28), 44'100u * 8);
    EXPECT_EQ(load_u16(floats.data() + 32), 8);
    EXPECT_EQ(load_u32(floats.data() + 4), 0x01000000u + 36);
    EXPECT_EQ(load_u32(floats.data() + 40), 0x01000000u);
}

TEST(WavFormat, ReadsBackTheFormatAndTheRiffMarks) {
    const Header header = canonical_header({kPcm, 1, 48'000, 24}, 0);
    EXPECT_TRUE(is_riff_wave(header.data()));
    // The format fields start at byte 20, after the 12-byte RIFF header and the 8-byte "fmt "
    // chunk header.
    const Format format = read_format(header.data() + 20);
    EXPECT_EQ(format.tag, kPcm);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.sample_rate, 48'000u);
    EXPECT_EQ(format.bits, 24);
    Header renamed = header;
    renamed[8] = 'X';
    EXPECT_FALSE(is_riff_wave(renamed.data()));
    // Starting again from the good header restores byte 8, so the lower-case 'r' alone must cause
    // the rejection.
    renamed = header;
    renamed[0] = 'r';
    EXPECT_FALSE(is_riff_wave(renamed.data()));
}

}  // namespace
}  // namespace wav_format
