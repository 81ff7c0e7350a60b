// Reading the job's input.wav: what is accepted, and the one message for each way a
// file can be wrong.
#include "wav/prepared_wav_reader.hpp"

#include <gtest/gtest.h>

#include "stem_engine/backend_settings.hpp"
#include "test_support.hpp"

namespace stem_onnx {
namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low byte first, the order RIFF files use: 0xFFFE goes out as FE FF.
void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put_u32(Bytes& out, std::uint32_t value) {
    // Shifts by 0, 8, 16 and 24 bits, so 44'100 (0xAC44) becomes 44 AC 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The twelve bytes before the first chunk. The RIFF size field stays zero in the accepted files
// too, so these tests also pin that a zero there does not get a file refused.
Bytes riff() {
    return {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
}

// A chunk whose header declares `declared` bytes; `body` bytes follow (plus a pad byte
// when the body is odd and complete).
void chunk(Bytes& out, const char* id, std::uint32_t declared, std::size_t body) {
    // Copies exactly four characters, so `id` must have at least that many; the terminating zero
    // is left out.
    out.insert(out.end(), id, id + 4);
    put_u32(out, declared);
    out.insert(out.end(), body, 0x11);
    // A body cut short gets no pad byte, so the file ends exactly where the case wants it to. A
    // complete five-byte body takes 8 + 5 + 1 = 14 bytes.
    if (body == declared && body % 2 == 1) out.push_back(0);
}

// The defaults are the accepted layout, so a case passes only what it wants to be different.
// `size` sets the declared size and any extension; the sixteen basic bytes are written whatever it
// says.
void fmt(Bytes& out, std::uint16_t tag = 1, std::uint16_t channels = 2, std::uint32_t rate = 44'100,
         std::uint16_t bits = 16, std::uint32_t size = 16) {
    out.insert(out.end(), {'f', 'm', 't', ' '});
    put_u32(out, size);
    put_u16(out, tag);
    put_u16(out, channels);
    put_u32(out, rate);
    // Bytes per second, then bytes per frame: 44'100 * 2 * 16 / 8 = 176'400 and 2 * 16 / 8 = 4 for
    // the defaults.
    put_u32(out, rate * channels * bits / 8);
    put_u16(out, static_cast<std::uint16_t>(channels * bits / 8));
    put_u16(out, bits);
    // A declared size of 18 adds two zero bytes, which keeps the next chunk where the header says
    // it is.
    out.insert(out.end(), size > 16 ? size - 16 : 0, 0);
}

// Goes through a real file because the reader takes a path. The folder is emptied on each call, so
// a test may call this repeatedly without seeing the previous file.
std::expected<PreparedWavReader, std::string> open_bytes(const Bytes& bytes) {
    const auto folder = testing::fresh_folder("wav-reader");
    testing::write_bytes(folder / "input.wav", bytes);
    return open_prepared_wav((folder / "input.wav").string());
}

TEST(PreparedWavReader, AcceptsThePreparedLayoutAndSkipsOtherChunks) {
    Bytes bytes = riff();
    chunk(bytes, "LIST", 5, 5);  // odd size: six bytes skipped
    fmt(bytes, 1, 2, 44'100, 16, 18);
    chunk(bytes, "data", 10, 10);
    // Four bytes are too few for a fmt chunk, so reading this one would turn the success below
    // into an error.
    chunk(bytes, "fmt ", 4, 4);  // after the data chunk: never read
    auto wav = open_bytes(bytes);
    ASSERT_TRUE(wav) << wav.error();
    // RIFF header, LIST header and padded body, fmt header and body, data header: 60 bytes in all.
    EXPECT_EQ(wav->data_offset, 12u + 8 + 6 + 8 + 18 + 8);
    EXPECT_EQ(wav->frame_count, 2u);  // 10 bytes: the 2-byte remainder is ignored
    EXPECT_TRUE(wav->scratch.empty());
}

TEST(PreparedWavReader, AnEmptyDataChunkIsAcceptedWithNoFrames) {
    Bytes bytes = riff();
    fmt(bytes);
    chunk(bytes, "data", 0, 0);
    auto wav = open_bytes(bytes);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav->frame_count, 0u);
}

TEST(PreparedWavReader, TheFifteenMinuteLimitIsOnTheDeclaredDataSize) {
    // The job prepares no more than this reader takes.
    EXPECT_EQ(kMaxDataBytes / 4, stem_engine::kSeparableFrames);
    // The limit is 158'760'000 bytes, 39'690'000 frames of four bytes. Three bytes more still
    // divide down to that frame count and pass; the fourth makes one whole frame too many.
    for (std::uint32_t declared : {158'760'003u, 158'760'004u}) {
        Bytes bytes = riff();
        fmt(bytes);
        chunk(bytes, "data", declared, 0);
        const auto folder = testing::fresh_folder("wav-reader-long");
        testing::write_bytes(folder / "input.wav", bytes);
        // Make the file long enough for the accepted case without writing 150 MB.
        std::filesystem::resize_file(folder / "input.wav", bytes.size() + declared);
        auto wav = open_prepared_wav((folder / "input.wav").string());
        if (declared == 158'760'003u) {
            ASSERT_TRUE(wav) << wav.error();
            EXPECT_EQ(wav->frame_count, 39'690'000u);
        } else {
            // This file was extended to its declared size as well, so the refusal comes from the
            // limit and not from missing data.
            ASSERT_FALSE(wav);
            EXPECT_EQ(wav.error(),
                      "Tracks longer than 15 minutes cannot be separated. Trim the audio first.");
        }
    }
}

// `what` only labels a failing case in the test output; `message` must match the reader's error
// exactly.
struct BadCase {
    const char* what;
    Bytes bytes;
    std::string message;
};

// Most faults stand alone, but some files are wrong in two or more ways and so fix which check
// comes first.
std::vector<BadCase> bad_cases() {
    std::vector<BadCase> cases;
    auto add = [&](const char* what, Bytes bytes, std::string message) {
        cases.push_back({what, std::move(bytes), std::move(message)});
    };
    {
        Bytes b = riff();
        b.pop_back();
        add("eleven bytes", b, "Input WAV is too short");
    }
    {
        Bytes b = riff();
        b[8] = 'X';
        add("not WAVE", b, "Input WAV is not a RIFF/WAVE file");
    }
    // Neither fmt nor data is present. The format message wins over the missing data chunk, with
    // zeros for the values that were not read.
    add("header only", riff(),
        "Prepared WAV must be 44.1 kHz 16-bit stereo (got 0 Hz, 0 ch, 0 bit)");
    {
        Bytes b = riff();
        // The walk stops at the data chunk, so the valid fmt behind it does not count.
        chunk(b, "data", 4, 4);
        fmt(b);
        add("fmt after data", b,
            "Prepared WAV must be 44.1 kHz 16-bit stereo (got 0 Hz, 0 ch, 0 bit)");
    }
    {
        Bytes b = riff();
        fmt(b, 1, 2, 48'000, 16);
        chunk(b, "data", 4, 4);
        add("48 kHz", b,
            "Prepared WAV must be 44.1 kHz 16-bit stereo (got 48000 Hz, 2 ch, 16 bit)");
    }
    for (std::uint16_t tag : {std::uint16_t{3}, std::uint16_t{0xFFFE}}) {
        Bytes b = riff();
        fmt(b, tag);
        chunk(b, "data", 4, 4);
        add("not PCM", b, "Input WAV is not PCM");
    }
    {
        Bytes b = riff();
        // The chunk is complete but two bytes below the sixteen that are needed.
        chunk(b, "fmt ", 14, 14);
        add("short fmt", b, "Malformed fmt chunk");
    }
    {
        Bytes b = riff();
        // Here the declared size is fine and the file ends after ten of the sixteen bytes.
        chunk(b, "fmt ", 16, 10);
        add("fmt cut short", b, "Malformed fmt chunk");
    }
    {
        Bytes b = riff();
        fmt(b);
        chunk(b, "LIST", 1'000, 10);  // reaches past the end: the walk just ends
        add("LIST past the end", b, "Input WAV has no data chunk");
    }
    {
        Bytes b = riff();
        // Wrong format and no data chunk together: the format is reported.
        fmt(b, 1, 1, 44'100, 16);
        add("mono, no data", b,
            "Prepared WAV must be 44.1 kHz 16-bit stereo (got 44100 Hz, 1 ch, 16 bit)");
    }
    {
        Bytes b = riff();
        fmt(b);
        chunk(b, "data", 11, 10);
        add("data one byte short", b, "Truncated data chunk");
    }
    {
        Bytes b = riff();
        // Wrong rate, channels and bit depth, and no data bytes at all: the length check comes
        // before both the format and the truncation check.
        fmt(b, 1, 1, 8'000, 8);
        chunk(b, "data", 158'760'004u, 0);
        add("too long wins over format", b,
            "Tracks longer than 15 minutes cannot be separated. Trim the audio first.");
    }
    return cases;
}

TEST(PreparedWavReader, EachWrongFileGetsItsMessage) {
    for (const BadCase& c : bad_cases()) {
        auto wav = open_bytes(c.bytes);
        // Stops at the first file wrongly accepted, since there is no error to read from a
        // successful result.
        ASSERT_FALSE(wav) << c.what;
        EXPECT_EQ(wav.error(), c.message) << c.what;
    }
}

TEST(PreparedWavReader, AMissingFileNamesTheSystemError) {
    // The folder exists and only the file is missing, which gives the system's error 2.
    auto wav = open_prepared_wav((testing::fresh_folder("wav-missing") / "input.wav").string());
    ASSERT_FALSE(wav);
    EXPECT_EQ(wav.error(), "Failed to open input WAV: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace stem_onnx
