// The command-line tool's WAV reader on well-formed and hostile headers.
#include "pcm_wav_input.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a WAV file in memory by appending fields through chained calls. No size is computed or
// corrected from what follows, so a test can make a header claim whatever it wants.
struct wav_bytes {
    std::string bytes;

    // Appends exactly four characters, without a terminator, as chunk names are stored.
    wav_bytes& text(const char* four) {
        bytes.append(four, 4);
        return *this;
    }
    // Lowest byte first, whatever the machine's own order: 28 is stored as 1C 00 00 00.
    wav_bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
        return *this;
    }
    wav_bytes& u16(uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xff));
        bytes.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    // RIFF header and a 16-byte fmt chunk for the given channel count.
    static wav_bytes header(uint16_t channels = 2, uint32_t fmt_size = 16) {
        // fmt_size changes only the claimed size; the 16 bytes of fields are written regardless.
        // For two channels the byte rate is 176400 and the block size 4. The RIFF size can stay 0
        // because the reader doesn't check it.
        wav_bytes w;
        w.text("RIFF").u32(0).text("WAVE").text("fmt ").u32(fmt_size);
        w.u16(1).u16(channels).u32(44100).u32(44100 * 2 * channels).u16(2 * channels).u16(16);
        return w;
    }
    std::string write(const std::string& name) const {
        // The process id keeps test processes running at the same time from overwriting each
        // other's files.
        const auto path = std::filesystem::temp_directory_path() /
                          ("wav_input_" + std::to_string(getpid()) + "_" + name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

struct hostile_case {
    const char* name;
    wav_bytes file;
    // A piece of the expected message, enough to tell which check refused the file.
    const char* error_part;
};

class HostileHeaders : public testing::TestWithParam<hostile_case> {};

TEST_P(HostileHeaders, AreRefusedWithTheirReason) {
    // A size taken from the file must never decide an allocation: with the
    // address space capped at 1 GiB a 4 GiB buffer would fail loudly.
    rlimit previous{};
    getrlimit(RLIMIT_AS, &previous);
    rlimit capped = previous;
    // The soft limit may not exceed the hard one, so a hard limit already below 1 GiB wins.
    capped.rlim_cur = std::min<rlim_t>(previous.rlim_max, rlim_t{1} << 30);
    const std::string path = GetParam().file.write(GetParam().name);
    // The cap covers just the constructor: the file is written before it, and the old limit is
    // back before the expectations run, so their own allocations are unaffected.
    setrlimit(RLIMIT_AS, &capped);
    const pcm_wav_input input(path);
    setrlimit(RLIMIT_AS, &previous);
    EXPECT_FALSE(input.ok());
    EXPECT_NE(input.error().find(GetParam().error_part), std::string::npos) << input.error();
    std::filesystem::remove(path);
}

// Each file is meant to fail at a different point. In huge_fmt, 20 bytes are consumed and 16
// remain when the claim is compared. short_fmt claims 8 bytes, which fit in the file but are fewer
// than the 16 needed. empty_data ends right after the size field, so the clamped size is 0. The
// names serve as test name suffixes and file names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    WavInput, HostileHeaders,
    testing::Values(
        // 36 bytes whose fmt chunk claims 0xFFFFFFF0 bytes.
        hostile_case{"huge_fmt",
                     wav_bytes()
                         .text("RIFF")
                         .u32(28)
                         .text("WAVE")
                         .text("fmt ")
                         .u32(0xFFFFFFF0)
                         .u16(1)
                         .u16(2)
                         .u32(44100)
                         .u32(176400)
                         .u16(4)
                         .u16(16),
                     "fmt  chunk claims 4294967280 bytes"},
        hostile_case{"huge_unknown", wav_bytes::header().text("LIST").u32(0x7FFFFFFF).u32(0),
                     "LIST chunk claims"},
        hostile_case{"short_fmt", wav_bytes::header(2, 8), "short fmt chunk"},
        hostile_case{"mono", wav_bytes::header(1).text("data").u32(4).u32(0),
                     "44,100 Hz 16-bit stereo"},
        hostile_case{"data_first",
                     wav_bytes().text("RIFF").u32(0).text("WAVE").text("data").u32(4).u32(0),
                     "data chunk before fmt chunk"},
        hostile_case{"empty_data", wav_bytes::header().text("data").u32(0xFFFFFFFF),
                     "holds no frames"},
        hostile_case{"not_riff", wav_bytes().text("RIFX").u32(0).text("WAVE"), "not a RIFF/WAVE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavInput, ReadsFramesAndBoundsADataSizeLargerThanTheFile) {
    wav_bytes file = wav_bytes::header().text("data").u32(0xFFFFFFFF);
    // Nine bytes follow the data header, so the clamp gives 8 bytes. As signed samples the values
    // are 16384, -16384, 1 and -32768, covering both signs and the lowest value.
    file.u16(0x4000).u16(0xC000).u16(0x0001).u16(0x8000);  // two frames, then a stray byte
    file.bytes.push_back('\x7f');
    const std::string path = file.write("clamped");
    pcm_wav_input input(path);
    ASSERT_TRUE(input.ok()) << input.error();
    EXPECT_EQ(input.frames(), 2u);
    // Filled with 9, a value no sample can convert to, so an element left unwritten would show.
    std::vector<float> out(4, 9.0f);
    ASSERT_EQ(pcm_wav_input::read(&input, 0, 2, out.data()), 1);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 1.0f / 32768.0f, -1.0f}));
    // Nothing past the frames the file holds is read.
    EXPECT_EQ(pcm_wav_input::read(&input, 1, 2, out.data()), 0);
    // A start beyond the end is refused even when no frames are asked for.
    EXPECT_EQ(pcm_wav_input::read(&input, 3, 0, out.data()), 0);
    std::filesystem::remove(path);
}

TEST(WavInput, SkipsOtherChunksIncludingAnOddSizedOne) {
    // The LIST body starts at byte 44 and its size is 3, so the reader must move to 44 + 3 + 1 =
    // 48 to land on the data header. Without counting the pad byte it would read a chunk name
    // starting with that zero.
    wav_bytes file = wav_bytes::header().text("LIST").u32(3);
    file.bytes += "abc";
    file.bytes.push_back('\0');  // pad byte
    file.text("data").u32(4).u16(0x0100).u16(0xFF00);
    const std::string path = file.write("skips");
    pcm_wav_input input(path);
    ASSERT_TRUE(input.ok()) << input.error();
    ASSERT_EQ(input.frames(), 1u);
    float out[2] = {};
    ASSERT_EQ(pcm_wav_input::read(&input, 0, 1, out), 1);
    EXPECT_EQ(out[0], 256.0f / 32768.0f);
    EXPECT_EQ(out[1], -256.0f / 32768.0f);
    std::filesystem::remove(path);
}

}  // namespace
