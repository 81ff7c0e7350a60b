/*
 * Checks the reading of WAV stems through an open file descriptor: chunk layout, peak columns and
 * raw byte pieces. The helpers build a file from the inside out, from sample bytes to chunks to a
 * RIFF container, and StemFile writes the result to disk and opens it. Peak tests then go through
 * the layout reader into the peak reader, so a wrong layout also shows up as wrong peaks. Expected
 * values are worked out by hand or from the same formula that filled the samples.
 */
#include "stem_engine/stem_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixtures.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

namespace {

// Copies the value's bytes in host order, so the result is little-endian, as RIFF needs, on a
// little-endian machine. The argument's type sets the width, which is why callers cast: a bare 22
// would take four bytes instead of two.
template <typename T>
std::string le(T value) {
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// The stated size is separate from the body so a test can claim more data than it writes. The pad
// byte after an odd body is not counted: "abc" states 3 but fills 8 + 3 + 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t stated) {
    std::string out = id + le(stated) + body;
    if (body.size() % 2) out += '\0';
    return out;
}
std::string chunk(const std::string& id, const std::string& body) {
    return chunk(id, body, std::uint32_t(body.size()));
}

// The 16-byte basic format. Byte rate and frame size follow from the other fields: stereo 32-bit
// at 44100 Hz gives 352800 bytes a second and 8 bytes a frame.
std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                     std::uint32_t rate = 44100) {
    return le(tag) + le(channels) + le(rate) + le(rate * channels * (bits / 8)) +
           le(std::uint16_t(channels * (bits / 8))) + le(bits);
}

// The 40-byte extensible form of a format: cbSize 22, valid bits, channel mask, and the
// sub-format (`tag`) in the first two bytes of its GUID.
std::string extensible_body(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
    // 16 + 2 + 2 + 4 + 2 + 14 = 40 bytes. Mask 3 is front left and right, 4 is front centre.
    return fmt_body(65534, channels, bits) + le(std::uint16_t(22)) + le(bits) +
           le(std::uint32_t(channels == 2 ? 3 : 4)) + le(tag) + std::string(14, '\0');
}

// The size field counts "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the field itself.
std::string riff(const std::string& chunks) {
    return "RIFF" + le(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float v : values) out += le(v);
    return out;
}

// Owns one file descriptor and closes it on destruction, so pass it by reference rather than copy
// it. The counter gives each instance its own file name.
class StemFile {
public:
    explicit StemFile(const std::string& bytes) {
        static int n = 0;
        path_ = test_temp_dir("stem_file") / ("stem" + std::to_string(n++) + ".wav");
        // The temporary stream closes at the end of this statement, so all bytes are written out
        // before the file is opened for reading.
        std::ofstream(path_, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        fd_ = ::open(path_.c_str(), O_RDONLY);
    }
    ~StemFile() { ::close(fd_); }
    int fd() const { return fd_; }

    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    std::vector<PeakColumn> peaks(std::size_t columns) const {
        auto layout = read_stem_layout(fd_);
        EXPECT_TRUE(layout.has_value());
        auto peaks = stem_peaks(fd_, *layout, columns);
        EXPECT_TRUE(peaks.has_value());
        return *peaks;
    }

private:
    fs::path path_;
    int fd_ = -1;
};

using Columns = std::vector<std::pair<double, double>>;

// Turns columns into plain pairs, which compare exactly and print readably on failure.
Columns pairs(const std::vector<PeakColumn>& peaks) {
    Columns out;
    for (const PeakColumn& c : peaks) out.emplace_back(c.min, c.max);
    return out;
}

}  // namespace

// Samples scale to -1..1 by their width: 16-bit -16384 / 32768 = -0.5, 24-bit 0xC00000 is -4194304
// / 8388608 = -0.5, and 8-bit is centred on 128, so 0xA0 gives 32 / 128 = 0.25. A column spans all
// channels of its frames and always includes zero, hence {-0.5, 0.0} for a lone -0.5. Binary
// literals with zero bytes need their explicit length.
TEST(stem_StemFile, ReadsEverySampleWidthAsThePageDoes) {
    struct Case {
        const char* what;
        std::string file;
        Columns want;
    } cases[] = {
        {"stereo floats, two columns",
         riff(chunk("fmt ", fmt_body(3, 2, 32)) +
              chunk("data", floats({0.5f, -0.25f, 0.125f, 0.75f, -1.0f, 0.0f, 0.25f, 0.0f}))),
         {{-0.25, 0.75}, {-1.0, 0.25}}},
        {"16-bit mono",
         riff(chunk("fmt ", fmt_body(1, 1, 16)) +
              chunk("data", le(std::int16_t(-16384)) + le(std::int16_t(8192)))),
         {{-0.5, 0.0}, {0.0, 0.25}}},
        {"24-bit mono, a negative value sign-extended",
         riff(chunk("fmt ", fmt_body(1, 1, 24)) +
              chunk("data", std::string("\x00\x00\xc0", 3) + std::string("\x00\x00\x20", 3))),
         {{-0.5, 0.0}, {0.0, 0.25}}},
        {"32-bit integers (tag 1)",
         riff(chunk("fmt ", fmt_body(1, 1, 32)) +
              chunk("data", le(std::int32_t(-1073741824)) + le(std::int32_t(536870912)))),
         {{-0.5, 0.0}, {0.0, 0.25}}},
        {"extensible floats: the sub-format decides, not the tag 65534",
         riff(chunk("fmt ", extensible_body(3, 1, 32)) + chunk("data", floats({0.5f, -0.25f}))),
         {{0.0, 0.5}, {-0.25, 0.0}}},
        {"extensible 32-bit integers",
         riff(chunk("fmt ", extensible_body(1, 1, 32)) +
              chunk("data", le(std::int32_t(-1073741824)) + le(std::int32_t(536870912)))),
         {{-0.5, 0.0}, {0.0, 0.25}}},
        {"8-bit unsigned",
         riff(chunk("fmt ", fmt_body(1, 1, 8)) + chunk("data", std::string("\x40\xa0", 2))),
         {{-0.5, 0.0}, {0.0, 0.25}}},
        {"an odd LIST chunk before the data is padded",
         riff(chunk("fmt ", fmt_body(3, 1, 32)) + chunk("LIST", "abc") +
              chunk("data", floats({0.5f, -0.5f}))),
         {{0.0, 0.5}, {-0.5, 0.0}}},
        {"a later data chunk replaces an earlier one",
         riff(chunk("fmt ", fmt_body(3, 1, 32)) + chunk("data", floats({0.9f, 0.9f})) +
              chunk("data", floats({0.5f, -0.5f}))),
         {{0.0, 0.5}, {-0.5, 0.0}}},
        {"a data size past the end is cut at the end",
         riff(chunk("fmt ", fmt_body(3, 1, 32)) + chunk("data", floats({0.5f, -0.5f}), 1000)),
         {{0.0, 0.5}, {-0.5, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary StemFile lives until the end of this statement, so its descriptor is open
        // for the whole read.
        EXPECT_EQ(pairs(StemFile(c.file).peaks(2)), c.want);
    }
}

// With 3 frames in 5 columns, column c shows frame floor(c * 3 / 5): 0, 0, 1, 1, 2.
TEST(stem_StemFile, MoreColumnsThanFramesRepeatFramesAndLeaveNoneEmpty) {
    const StemFile file(
        riff(chunk("fmt ", fmt_body(3, 1, 32)) + chunk("data", floats({0.1f, 0.2f, 0.3f}))));
    // 0.1f widened to double differs from the double 0.1, so the expected values must be widened
    // the same way as the samples.
    const auto f = [](float v) { return double(v); };
    EXPECT_EQ(
        pairs(file.peaks(5)),
        (Columns{{0.0, f(0.1f)}, {0.0, f(0.1f)}, {0.0, f(0.2f)}, {0.0, f(0.2f)}, {0.0, f(0.3f)}}));
}

// A file that cannot be understood is not an error: the read succeeds and still gives the
// requested number of columns, all zero.
TEST(stem_StemFile, MalformedFilesGiveFlatColumns) {
    // A good data chunk with non-zero samples, so flat columns can only come from the defect under
    // test.
    const std::string data = chunk("data", floats({0.5f, -0.5f}));
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"not RIFF", "RIFX" + riff(chunk("fmt ", fmt_body(3, 1, 32)) + data).substr(4)},
        {"shorter than a header", riff(chunk("fmt ", "")).substr(0, 20)},
        {"no fmt chunk", riff(chunk("junk", std::string(40, 'x')) + data)},
        {"a fmt chunk under 16 bytes",
         riff(chunk("fmt ", fmt_body(3, 1, 32).substr(0, 14)) + data)},
        {"zero bits", riff(chunk("fmt ", fmt_body(3, 1, 0)) + data)},
        {"no data chunk", riff(chunk("fmt ", fmt_body(3, 1, 32)) + chunk("junk", "xxxxxxxxxxxx"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pairs(StemFile(c.file).peaks(3)), (Columns(3, {0.0, 0.0})));
    }
}

TEST(stem_StemFile, ColumnsWiderThanABlockAndAcrossBlocksSeeEverySample) {
    // 600,000 stereo float frames (4.8 MB): blocks of 1 MiB hold 131,072 frames.
    constexpr std::size_t frames = 600'000;
    std::string samples(frames * 8, '\0');
    // The index counts samples, not frames. The amplitude stays within 0.5, so the two planted
    // extremes stand out.
    const auto at = [](std::size_t i) { return float(std::sin(double(i) * 0.001) * 0.5); };
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const float v = at(i);
        std::memcpy(samples.data() + i * 4, &v, 4);
    }
    // The loudest samples sit in a block of their own and one frame before a block's end.
    const float low = -0.875f, high = 0.9375f;
    // The right channel of frame 131,071, the last in the first block, so dropping a block's final
    // sample would lose it.
    std::memcpy(samples.data() + 131'071 * 8 + 4, &low, 4);
    // The left channel of frame 400,000, the first frame of the last of three columns; a boundary
    // one frame late would put it in the middle column.
    std::memcpy(samples.data() + 400'000 * 8, &high, 4);
    const StemFile file(riff(chunk("fmt ", fmt_body(3, 2, 32)) + chunk("data", samples)));

    // A single column covers all five blocks, so its extremes must carry over from block to block.
    const auto one = file.peaks(1);
    EXPECT_EQ(one[0].min, double(low));
    EXPECT_EQ(one[0].max, double(high));

    const auto three = file.peaks(3);  // 200,000 frames each: every column spans blocks
    EXPECT_EQ(three[0].min, double(low));
    EXPECT_EQ(three[2].max, double(high));
    double max_middle = 0.0;
    // Frames 200,000 to 399,999, times two channels. Neither planted sample lies in this range, so
    // the formula still describes the file.
    for (std::size_t i = 200'000 * 2; i < 400'000 * 2; ++i)
        max_middle = std::max(max_middle, double(at(i)));
    EXPECT_EQ(three[1].max, max_middle);
}

TEST(stem_StemFile, LayoutNamesTheChunksAndTheExtensibleSubFormat) {
    std::string extensible = fmt_body(65534, 2, 32) + le(std::uint16_t(22)) +
                             le(std::uint16_t(32)) + le(std::uint32_t(3)) + le(std::uint16_t(3)) +
                             std::string(14, '\0');
    const StemFile file(riff(chunk("fmt ", extensible) + chunk("data", floats({0.5f, 0.5f}))));
    const auto layout = read_stem_layout(file.fd());
    ASSERT_TRUE(layout.has_value());
    EXPECT_TRUE(layout->riff_wave);
    // Stops the test here if a chunk is absent, since both are dereferenced below.
    ASSERT_TRUE(layout->fmt && layout->data);
    // A format chunk's position is that of its header, right after the 12-byte RIFF header,
    // whereas the data offset points past the data header to the first sample byte: 68.
    EXPECT_EQ(layout->fmt->at, 12u);
    EXPECT_EQ(layout->fmt->size, 40u);
    EXPECT_EQ(layout->fmt->tag, 65534);
    EXPECT_EQ(layout->fmt->sub_format, std::optional<std::uint16_t>(3));
    EXPECT_EQ(layout->data->offset, 12u + 8 + 40 + 8);
    EXPECT_EQ(layout->data->bytes, 8u);
    // Peaks are written as passed in: -0.5 occurs nowhere in the file.
    const auto json = stem_overview_json(*layout, {{-0.5, 0.5}});
    EXPECT_EQ(json.dump(),
              R"({"fileBytes":76,"riffWave":true,"fmt":{"at":12,"size":40,"tag":65534,)"
              R"("channels":2,"sampleRate":44100,"bitsPerSample":32,"subFormat":3},)"
              R"("data":{"offset":68,"bytes":8},"peaks":[[-0.5,0.5]]})");
}

// Pieces are plain byte ranges and need no WAV structure. A range running past the end is cut, so
// 100 bytes from offset 8 of 10 gives two, and one starting past the end gives an empty string
// rather than an error.
TEST(stem_StemFile, PiecesAreReadFromTheirOffsetAndEndWithTheFile) {
    const StemFile file(std::string("0123456789"));
    EXPECT_EQ(read_stem_piece(file.fd(), 2, 3), std::string("234"));
    EXPECT_EQ(read_stem_piece(file.fd(), 8, 100), std::string("89"));
    EXPECT_EQ(read_stem_piece(file.fd(), 50, 4), std::string());
}
