/*
 * Checks the 16-bit stereo WAV file that holds prepared input, from both sides. The writer tests
 * create a file, add frames from separate left and right buffers, finalise it and compare header
 * fields at fixed offsets. The reader tests build RIFF files by hand, including malformed ones,
 * and check the error text or the data offset and frame count. Sizes in the header are filled in
 * only by finalising, so a writer has to be finalised before its file describes its own content.
 */
#include "stem_engine/prepared_wav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "fixtures.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

namespace {

// Copies the bytes because the offset need not be aligned for a 32-bit read. It takes the host's
// byte order and checks no bounds, so callers assert the file length first.
std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a test opens it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A RIFF/WAVE file made of the given chunks (id, body).
std::string riff(std::initializer_list<std::pair<std::string, std::string>> chunks) {
    std::string body = "WAVE";
    for (const auto& [id, data] : chunks) {
        std::uint32_t size = static_cast<std::uint32_t>(data.size());
        body += id + std::string(reinterpret_cast<const char*>(&size), 4) + data;
        // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's own size,
        // written above, but it does count in the outer RIFF size.
        if (data.size() % 2) body += '\0';
    }
    std::uint32_t riff_size = static_cast<std::uint32_t>(body.size());
    return "RIFF" + std::string(reinterpret_cast<const char*>(&riff_size), 4) + body;
}

// Fills in tag, channels, rate and bits only. Byte rate (offset 8) and block align (offset 12)
// stay zero, and the success case below shows that the check accepts that. Extra bytes lengthen
// the chunk beyond the basic 16.
std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits, std::size_t extra = 0) {
    std::string b(16 + extra, '\0');
    std::memcpy(&b[0], &tag, 2);
    std::memcpy(&b[2], &channels, 2);
    std::memcpy(&b[4], &rate, 4);
    std::memcpy(&b[14], &bits, 2);
    return b;
}

}  // namespace

// Values are limited to -1..1, scaled by 32767 and cut towards zero: 0.5 gives 16383.5 and so
// 16383. The scale is symmetric, so -1 maps to -32767 and not to -32768. NaN becomes silence.
TEST(stem_PreparedWav, ConvertsSamplesTo16Bit) {
    struct {
        float in;
        std::int16_t out;
    } cases[] = {{1.0f, 32767},
                 {1.5f, 32767},
                 {-1.0f, -32767},
                 {0.5f, 16383},
                 {-0.5f, -16383},
                 {std::nanf(""), 0},
                 {std::numeric_limits<float>::infinity(), 32767},
                 {-std::numeric_limits<float>::infinity(), -32767},
                 {0.0f, 0}};
    for (auto c : cases) EXPECT_EQ(to_pcm16(c.in), c.out) << c.in;
}

TEST(stem_PreparedWav, WritesHeaderAndFramesAndPatchesSizes) {
    fs::path dir = test_temp_dir("prepared_wav");
    std::string path = (dir / "input.wav").string();
    auto writer = create_prepared_input(path);
    ASSERT_TRUE(writer) << writer.error();
    // Before finalising, the header describes an empty data chunk.
    std::vector<float> left(3000), right(3000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.5f;
        right[i] = -0.5f;
    }
    ASSERT_TRUE(write_prepared_frames(*writer, left, right, left.size()));
    // Finalising takes the writer by move, so it can't be written to afterwards, and it returns
    // the number of frames stored.
    auto frames = finalise_prepared_wav(std::move(*writer));
    ASSERT_TRUE(frames);
    EXPECT_EQ(*frames, 3000u);

    std::string bytes = read_file(path);
    // A 44-byte header plus four bytes per frame: 44 + 12,000 = 12,044. The RIFF size leaves out
    // its own first eight bytes, hence 36 + 12,000 below.
    ASSERT_EQ(bytes.size(), 44u + 4u * 3000u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32_at(bytes, 4), 36u + 4u * 3000u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);
    EXPECT_EQ(u32_at(bytes, 24), 44100u);
    // Bytes per second: 44,100 frames of two channels with two bytes each.
    EXPECT_EQ(u32_at(bytes, 28), 176400u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32_at(bytes, 40), 4u * 3000u);
    std::int16_t first[2];
    std::memcpy(first, bytes.data() + 44, 4);
    // Opposite signs in the two inputs show the interleaving: left comes first in each frame.
    EXPECT_EQ(first[0], 16383);
    EXPECT_EQ(first[1], -16383);

    auto checked = check_prepared_wav(path);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->data_offset, 44u);
    EXPECT_EQ(checked->frame_count, 3000u);
}

TEST(stem_PreparedWav, EmptyFileKeepsAValidHeader) {
    std::string path = (test_temp_dir("prepared_wav_empty") / "input.wav").string();
    auto writer = create_prepared_input(path);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(finalise_prepared_wav(std::move(*writer)));
    std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(u32_at(bytes, 4), 36u);
    EXPECT_EQ(u32_at(bytes, 40), 0u);
}

TEST(stem_PreparedWav, AbandonedWriterLeavesWhatWasWritten) {
    std::string path = (test_temp_dir("prepared_wav_drop") / "input.wav").string();
    {
        auto writer = create_prepared_input(path);
        ASSERT_TRUE(writer);
        std::vector<float> samples(10, 0.25f);
        ASSERT_TRUE(write_prepared_frames(*writer, samples, samples, 10));
    }
    std::string bytes = read_file(path);
    EXPECT_EQ(bytes.size(), 44u + 40u);
    EXPECT_EQ(u32_at(bytes, 40), 0u);  // header never patched
}

TEST(stem_PreparedWav, CreateFailureNamesThePath) {
    std::string path =
        (test_temp_dir("prepared_wav_missing") / "no-such-dir" / "input.wav").string();
    auto writer = create_prepared_input(path);
    ASSERT_FALSE(writer);
    // A search limited to position 0 is a starts-with test. The reason after the colon comes from
    // the system, so it is not compared.
    EXPECT_EQ(writer.error().rfind("Failed to create '" + path + "': ", 0), 0u) << writer.error();
}

TEST(stem_PreparedWav, CheckWalksChunksAndReportsEachFault) {
    fs::path dir = test_temp_dir("prepared_wav_check");
    std::string good_fmt = fmt_body(1, 2, 44100, 16);
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;  // empty = success
        std::uint64_t frames = 0;
        std::uint64_t offset = 0;
    } cases[] = {
        {"odd_chunks",
         riff({{"LIST", "abc"}, {"fmt ", good_fmt}, {"junk", "x"}, {"data", std::string(9, '\0')}}),
         "", 2, 12 + 8 + 4 + 8 + 16 + 8 + 2 + 8},
        {"data_first", riff({{"data", std::string(8, '\0')}, {"fmt ", good_fmt}}),
         "Prepared WAV must be 44.1 kHz 16-bit stereo (got 0 Hz, 0 ch, 0 bit)"},
        {"48k", riff({{"fmt ", fmt_body(1, 2, 48000, 16)}, {"data", ""}}),
         "Prepared WAV must be 44.1 kHz 16-bit stereo (got 48000 Hz, 2 ch, 16 bit)"},
        {"float", riff({{"fmt ", fmt_body(3, 2, 44100, 32)}, {"data", ""}}),
         "Input WAV is not PCM"},
        {"extensible", riff({{"fmt ", fmt_body(0xFFFE, 2, 44100, 16, 24)}, {"data", ""}}),
         "Input WAV is not PCM"},
        {"short_fmt", riff({{"fmt ", std::string(14, '\0')}, {"data", ""}}), "Malformed fmt chunk"},
        {"no_data", riff({{"fmt ", good_fmt}}), "Input WAV has no data chunk"},
        {"no_data_mono", riff({{"fmt ", fmt_body(1, 1, 44100, 16)}}),
         "Prepared WAV must be 44.1 kHz 16-bit stereo (got 44100 Hz, 1 ch, 16 bit)"},
        {"tiny", std::string("RIFF\0\0\0\0WAV", 11), "Input WAV is too short"},
        {"not_riff", "RIFX" + std::string(8, '\0'), "Input WAV is not a RIFF/WAVE file"},
    };
    for (const auto& c : cases) {
        fs::path path = dir / (c.name + ".wav");
        write_bytes(path, c.bytes);
        auto checked = check_prepared_wav(path.string());
        if (c.error.empty()) {
            ASSERT_TRUE(checked) << c.name << ": " << checked.error();
            EXPECT_EQ(checked->frame_count, c.frames) << c.name;
            EXPECT_EQ(checked->data_offset, c.offset) << c.name;
        } else {
            ASSERT_FALSE(checked) << c.name;
            EXPECT_EQ(checked.error(), c.error) << c.name;
        }
    }
    auto missing = check_prepared_wav((dir / "missing.wav").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Failed to open input WAV: ", 0), 0u);
}
