#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "fixtures.hpp"
#include "platform/system_info.hpp"
#include "resample/job_resampler.hpp"
#include "stem_engine/log.hpp"
#include "stem_engine/prepare_input.hpp"
#include "stem_engine/probe_source.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name);

// How each fixture is made; "%o" stands for the output path.
std::string recipe(const std::string& name) {
    auto sine = [](int rate, double seconds, const std::string& codec) {
        return "ffmpeg:-f lavfi -i \"sine=frequency=440:sample_rate=" + std::to_string(rate) +
               ":duration=" + std::to_string(seconds) + "\" -ac 2 " + codec + " %o";
    };
    if (name == "u8.wav") return sine(44100, 1, "-c:a pcm_u8");
    if (name == "s16.wav") return sine(44100, 5, "-c:a pcm_s16le");
    if (name == "s24.wav") return sine(44100, 1, "-c:a pcm_s24le");
    if (name == "s32.wav") return sine(44100, 1, "-c:a pcm_s32le");
    if (name == "f32.wav") return sine(44100, 1, "-c:a pcm_f32le");
    if (name == "s16.aiff") return sine(44100, 1, "-c:a pcm_s16be");
    if (name == "48k.flac") return sine(48000, 3, "-c:a flac");
    if (name == "22k.ogg") return sine(22050, 1, "-c:a libvorbis");
    if (name == "44k.ogg") return sine(44100, 1, "-c:a libvorbis");
    if (name == "48k.ogg") return sine(48000, 1, "-c:a libvorbis");
    // Vorbis of two seconds, over several pages.
    if (name == "2s-44k.ogg") return sine(44100, 2, "-c:a libvorbis");
    if (name == "2s-48k.ogg") return sine(48000, 2, "-c:a libvorbis");
    // AAC whose priming and padding only iTunes gapless data names (no edit list).
    if (name == "itunes.m4a")
        return sine(44100, 2,
                    "-c:a aac -b:a 128k -use_editlist 0 -movflags use_metadata_tags -metadata "
                    "'iTunSMPB= 00000000 00000400 00000378 0000000000015888'");
    if (name == "44k.m4a") return sine(44100, 1, "-c:a aac -b:a 128k");
    if (name == "opus.ogg") return sine(48000, 1, "-c:a libopus");
    if (name == "48k.opus") return sine(48000, 1, "-c:a libopus");
    if (name == "44k.mp3") return sine(44100, 1, "-c:a libmp3lame -b:a 128k");
    if (name == "48k.m4a") return sine(48000, 2, "-c:a aac -b:a 128k");
    if (name == "alaw.wav") return sine(8000, 1, "-c:a pcm_alaw");
    if (name == "mulaw.wav") return sine(8000, 1, "-c:a pcm_mulaw");
    if (name == "mulaw.aifc") return sine(8000, 1, "-c:a pcm_mulaw -f aiff");
    if (name == "g726.wav")
        return "ffmpeg:-f lavfi -i \"sine=frequency=440:sample_rate=8000:duration=1\" -c:a g726 "
               "%o";
    if (name == "cover.png") return "ffmpeg:-f lavfi -i color=c=red:s=16x16:d=1 -frames:v 1 %o";
    if (name == "cover.mp3")
        return "ffmpeg:-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" -i \"" +
               fixture("cover.png") +
               "\" -map 1 -map 0 -c:v png -disposition:v attached_pic -c:a libmp3lame "
               "-id3v2_version 3 %o";
    if (name == "mono.wav")
        return "ffmpeg:-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" -c:a "
               "pcm_s16le %o";
    if (name == "six.wav")
        return "ffmpeg:-f lavfi -i \"aevalsrc=0.1|0.2|0.3|0.4|0.5|0.6:s=44100:d=0.5\" -c:a "
               "pcm_s16le %o";
    if (name == "sox.wav") return "sox:-n -r 48000 -c 2 %o synth 1 sine 1000";
    // Vorbis streams shorter than one Ogg page: the first audio page is also the last.
    if (name == "page-44k-mono.ogg") return "sox:-n -r 44100 -c 1 %o synth 0.25 sine 440 vol -6dB";
    if (name == "page-44k-stereo.ogg") return sine(44100, 0.25, "-c:a libvorbis");
    if (name == "page-48k-mono.ogg") return "sox:-n -r 48000 -c 1 %o synth 0.1 sine 440 vol -6dB";
    if (name == "page-48k-stereo.ogg") return "sox:-n -r 48000 -c 2 %o synth 0.1 sine 440 vol -6dB";
    return {};
}

// Fixtures are made on first use and kept for later test processes; each is written
// under a temporary name and renamed, so tests running in parallel never see half a file.
std::string fixture(const std::string& name) {
    static const fs::path dir = [] {
        fs::path d = fs::path(TW_TEST_TEMP) / "decode_fixtures";
        fs::create_directories(d);
        std::ofstream(d / "text.wav") << "this is not audio at all, just words\n";
        fs::create_directories(d / "folder.wav");
        return d;
    }();
    fs::path path = dir / name;
    std::string how = recipe(name);
    if (!how.empty() && !fs::exists(path)) {
        // The temporary name keeps the extension, which tells the tools the format.
        fs::path part = dir / ("part" + std::to_string(::getpid()) + "-" + name);
        std::string args = how.substr(how.find(':') + 1);
        args.replace(args.find("%o"), 2, "\"" + part.string() + "\"");
        bool made = how.starts_with("sox") ? run_sox(args) : run_ffmpeg(args);
        EXPECT_TRUE(made) << name;
        fs::rename(part, path);
    }
    return path.string();
}

fs::path fixture_dir() {
    return fs::path(fixture("text.wav")).parent_path();
}

struct Prepared {
    std::expected<PreparedInput, JobError> result;
    fs::path wav;
    std::vector<std::pair<std::uint32_t, std::string>> events;
};

Prepared prepare(const std::string& source, std::optional<Selection> selection = std::nullopt,
                 bool cancelled = false) {
    static int counter = 0;
    Prepared p;
    p.wav =
        test_temp_dir("prepare_" + std::to_string(::getpid()) + "_" + std::to_string(++counter)) /
        "input.wav";
    std::atomic<bool> cancel{cancelled};
    JobProgress progress(
        [&p](std::string_view, const nlohmann::ordered_json& payload) {
            p.events.emplace_back(payload["pct"].get<std::uint32_t>(),
                                  payload["stage"].get<std::string>());
        },
        "job");
    progress.report("preparing", 0);
    p.result = prepare_job_input(source, selection, p.wav.string(), cancel, progress);
    return p;
}

std::string error_of(const Prepared& p) {
    return p.result ? "<prepared>" : p.result.error().text;
}

}  // namespace

TEST(stem_Decode, EveryFixtureBecomesA441kStereoWavOfTheRightLength) {
    struct Case {
        std::string name;
        std::uint32_t rate;
    } cases[] = {{"u8.wav", 44100},  {"s16.wav", 44100},   {"s24.wav", 44100},  {"s32.wav", 44100},
                 {"f32.wav", 44100}, {"s16.aiff", 44100},  {"48k.flac", 48000}, {"22k.ogg", 22050},
                 {"44k.m4a", 44100}, {"cover.mp3", 44100}, {"sox.wav", 48000},  {"opus.ogg", 48000},
                 {"48k.opus", 48000}};
    for (const auto& c : cases) {
        auto p = prepare(fixture(c.name));
        ASSERT_TRUE(p.result) << c.name << ": " << p.result.error();
        EXPECT_EQ(p.result->source_rate, c.rate) << c.name;
        EXPECT_EQ(p.result->frames, expected_output_frames(p.result->kept_frames, c.rate))
            << c.name;
        EXPECT_EQ(fs::file_size(p.wav), 44 + 4 * p.result->frames) << c.name;
        auto checked = check_prepared_wav(p.wav.string());
        ASSERT_TRUE(checked) << c.name;
        EXPECT_EQ(checked->frame_count, p.result->frames);
        // Roughly one second (or five) of a 440 Hz tone: loud somewhere, never clipped flat.
        auto samples = read_prepared_samples(p.wav);
        int peak = 0;
        for (auto s : samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 2000) << c.name;
    }
}

// ffmpeg's own (gapless) decode of `source` at its rate, as interleaved 16-bit stereo.
static std::vector<std::int16_t> ffmpeg_gapless_decode(const std::string& source,
                                                       const std::string& name) {
    fs::path raw = test_temp_dir("gapless_" + std::to_string(::getpid())) / (name + ".raw");
    EXPECT_TRUE(run_ffmpeg("-i \"" + source + "\" -ac 2 -f s16le \"" + raw.string() + "\""));
    std::string bytes = read_file(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(stem_Decode, EncoderDelayAndPaddingAreLeftOut) {
    // Each source is a whole number of seconds of tone; MP3, AAC, Vorbis and Opus encoders add
    // silence before it and pad after it, which the files declare (LAME's header, the MP4 edit
    // list and track length, or iTunes gapless data; Ogg granule positions, Opus pre-skip).
    // The decode is exactly the source's frames. (ffmpeg's own decode keeps AAC's padding, and
    // the priming that only iTunes data names, so it is no reference for the length.)
    struct Case {
        std::string name;
        std::uint32_t rate;
        std::uint64_t frames;         // the source's
        std::size_t ffmpeg_lead = 0;  // frames ffmpeg's decode keeps before the song
    } cases[] = {{"44k.mp3", 44100, 44100},    {"44k.m4a", 44100, 44100},
                 {"2s-44k.ogg", 44100, 88200}, {"48k.m4a", 48000, 96000},
                 {"48k.opus", 48000, 48000},   {"opus.ogg", 48000, 48000},
                 {"2s-48k.ogg", 48000, 96000}, {"itunes.m4a", 44100, 88200, 1024}};
    for (const auto& c : cases) {
        auto p = prepare(fixture(c.name));
        ASSERT_TRUE(p.result) << c.name << ": " << p.result.error();
        EXPECT_EQ(p.result->source_rate, c.rate) << c.name;
        EXPECT_EQ(p.result->kept_frames, c.frames) << c.name;
        EXPECT_EQ(p.result->frames, expected_output_frames(p.result->kept_frames, c.rate))
            << c.name;
        // The probe reports the length the decode gives.
        const auto probed = probe_duration(fixture(c.name));
        ASSERT_TRUE(probed) << c.name;
        EXPECT_NEAR(*probed, double(c.frames) / c.rate, 1e-9) << c.name;
        const auto theirs = ffmpeg_gapless_decode(fixture(c.name), c.name);
        if (c.rate != 44100) continue;
        // At 44.1 kHz the input is the decode itself: it lines up with ffmpeg's sample for
        // sample (within the last bit of the two 16-bit roundings), where ffmpeg's goes on.
        auto ours = read_prepared_samples(p.wav);
        ASSERT_LE(ours.size() + 2 * c.ffmpeg_lead, theirs.size()) << c.name;
        for (std::size_t i = 0; i < 8192; ++i)
            ASSERT_LE(std::abs(int(ours[i]) - int(theirs[i + 2 * c.ffmpeg_lead])), 1)
                << c.name << " sample " << i;
    }
    // The tone starts at once: the first frames of the song are not the encoder's silence.
    auto samples = read_prepared_samples(prepare(fixture("44k.mp3")).wav);
    int early = 0;
    for (std::size_t i = 0; i < 2 * 64; ++i) early = std::max(early, std::abs(int(samples[i])));
    EXPECT_GT(early, 1000);
}

// sox's decode of `source` (libvorbisfile for Ogg Vorbis) as interleaved 16-bit stereo,
// undithered: a reader independent of FFmpeg's.
static std::vector<std::int16_t> sox_decode(const std::string& source, const std::string& name) {
    fs::path raw = test_temp_dir("sox_" + std::to_string(::getpid())) / (name + ".raw");
    EXPECT_TRUE(run_sox("-D \"" + source + "\" -b 16 -e signed-integer -c 2 -t raw \"" +
                        raw.string() + "\""));
    std::string bytes = read_file(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(stem_Decode, AVorbisStreamShorterThanOnePageIsReadWhole) {
    // FFmpeg's Ogg reader trims such a stream 128 frames short (or 64 long); it ends at its
    // last granule position, as libvorbisfile (sox) reads it.
    for (const std::string name :
         {"page-44k-mono.ogg", "page-44k-stereo.ogg", "page-48k-mono.ogg", "page-48k-stereo.ogg"}) {
        const auto theirs = sox_decode(fixture(name), name);
        const std::uint64_t frames = theirs.size() / 2;
        ASSERT_GT(frames, 4000u) << name;
        auto p = prepare(fixture(name));
        ASSERT_TRUE(p.result) << name << ": " << p.result.error();
        EXPECT_EQ(p.result->kept_frames, frames) << name;
        const auto probed = probe_duration(fixture(name));
        ASSERT_TRUE(probed) << name;
        EXPECT_NEAR(*probed, double(frames) / p.result->source_rate, 1e-9) << name;
        if (p.result->source_rate != 44100) continue;
        // At 44.1 kHz the input is the decode: every frame, the last ones too, is sox's
        // (within the rounding of two decoders to 16 bits).
        auto ours = read_prepared_samples(p.wav);
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worst, 2) << name;
    }
}

TEST(stem_Decode, LosslessSourcesAt441kArePassedThroughSampleForSample) {
    auto p16 = prepare(fixture("s16.wav"));
    ASSERT_TRUE(p16.result);
    EXPECT_EQ(p16.result->frames, 5u * 44100u);
    std::string source = read_file(fixture("s16.wav"));
    auto samples = read_prepared_samples(p16.wav);
    // The 16-bit source goes through float and back; ±1 from the 32,767 scale at most.
    std::size_t data = source.find("data") + 8;
    for (std::size_t i = 0; i < 2000; ++i) {
        std::int16_t want;
        std::memcpy(&want, source.data() + data + 2 * i, 2);
        EXPECT_LE(std::abs(samples[i] - want), 1) << i;
    }
}

TEST(stem_Decode, MonoIsCopiedAndExtraChannelsAreDropped) {
    auto mono = prepare(fixture("mono.wav"));
    ASSERT_TRUE(mono.result);
    auto samples = read_prepared_samples(mono.wav);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]);

    auto six = prepare(fixture("six.wav"));
    ASSERT_TRUE(six.result);
    samples = read_prepared_samples(six.wav);
    ASSERT_GT(samples.size(), 2u);
    EXPECT_NEAR(samples[0], 0.1 * 32767, 2);
    EXPECT_NEAR(samples[1], 0.2 * 32767, 2);
}

TEST(stem_Decode, SelectionsAreCutAtTheSourceRate) {
    struct Case {
        double start, end;
        std::uint64_t frames;
    } cases[] = {{1.5, 3.2, 74970}, {0.1, 1.1, 44101}, {4.0, 9.0, 44100}};
    for (auto c : cases) {
        auto p = prepare(fixture("s16.wav"), Selection{c.start, c.end});
        ASSERT_TRUE(p.result) << c.start;
        EXPECT_EQ(p.result->frames, c.frames) << c.start << ".." << c.end;
    }
    // At 48 kHz the selection is taken in source frames, then resampled to length.
    auto p = prepare(fixture("48k.flac"), Selection{0.5, 2.5});
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.result->kept_frames, 96000u);
    EXPECT_EQ(p.result->frames, 88200u);

    auto beyond = prepare(fixture("s16.wav"), Selection{6.0, 8.0});
    EXPECT_EQ(error_of(beyond), "No audio could be decoded from the file");
    EXPECT_EQ(fs::file_size(beyond.wav), 44u);  // finalised, empty
}

TEST(stem_Decode, ProgressCoversTheFirstFivePercentWithASelection) {
    auto p = prepare(fixture("s16.wav"), Selection{1.0, 3.0});
    ASSERT_TRUE(p.result);
    ASSERT_FALSE(p.events.empty());
    std::uint32_t last = 0;
    for (const auto& [pct, stage] : p.events) {
        EXPECT_EQ(stage, "preparing");
        EXPECT_GE(pct, last);
        EXPECT_LE(pct, 5u);
        last = pct;
    }
    EXPECT_EQ(last, 5u);
}

TEST(stem_Decode, FailuresCarryTheirTexts) {
    const std::string missing = (fixture_dir() / "missing.flac").string();
    EXPECT_EQ(error_of(prepare(missing)),
              "Failed to open '" + missing + "': No such file or directory (os error 2)");
    std::string with_nul = fixture("s16.wav");
    with_nul.insert(with_nul.size() - 4, std::string(1, '\0'));
    EXPECT_EQ(error_of(prepare(with_nul)).rfind("Failed to open '", 0), 0u);
    EXPECT_NE(error_of(prepare(with_nul)).find("No such file or directory"), std::string::npos);
    EXPECT_EQ(error_of(prepare(fixture("folder.wav"))),
              "Failed to open '" + fixture("folder.wav") + "': Is a directory (os error 21)");
    EXPECT_EQ(
        error_of(prepare(fixture("text.wav"))).rfind("Unsupported or unreadable audio file: ", 0),
        0u);

    // A codec the decoder list leaves out (G.726 in a WAV) fails before "input.wav" exists.
    auto g726 = prepare(fixture("g726.wav"));
    EXPECT_EQ(error_of(g726), "Failed to create audio decoder: unsupported codec adpcm_g726");
    EXPECT_FALSE(fs::exists(g726.wav));

    auto cancelled = prepare(fixture("s16.wav"), std::nullopt, true);
    EXPECT_EQ(error_of(cancelled), "cancelled");
    ASSERT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.result.error().kind, JobErrorKind::cancelled);
}

namespace {

template <typename T>
std::string le_bytes(T value) {
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// A RIFF/WAVE file of a format chunk body and data bytes; `data_size` states the data size.
std::string wav_file(const std::string& fmt, const std::string& data,
                     std::optional<std::uint32_t> data_size = std::nullopt) {
    const std::string chunks = "fmt " + le_bytes(std::uint32_t(fmt.size())) + fmt + "data" +
                               le_bytes(data_size.value_or(std::uint32_t(data.size()))) + data;
    return "RIFF" + le_bytes(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// The extensible format chunk: `container` bits a sample, `valid` of them used, sub-format
// `format` (1 PCM, 3 float) in the KSDATAFORMAT GUID.
std::string extensible_fmt(std::uint16_t format, std::uint16_t channels, std::uint16_t container,
                           std::uint16_t valid, std::uint32_t rate = 44100) {
    const std::uint16_t align = std::uint16_t(channels * container / 8);
    return le_bytes(std::uint16_t(65534)) + le_bytes(channels) + le_bytes(rate) +
           le_bytes(rate * align) + le_bytes(align) + le_bytes(container) +
           le_bytes(std::uint16_t(22)) + le_bytes(valid) + le_bytes(std::uint32_t(3)) +
           le_bytes(format) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
}

std::string write_source(const std::string& name, const std::string& bytes) {
    static const fs::path dir = test_temp_dir("decode_own_reader");
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
}

}  // namespace

TEST(stem_Decode, ExtensibleWavsAreReadByTheirOwnContainerWidth) {
    // Two seconds of stereo, 24 valid bits in 32-bit containers: FFmpeg's WAV reader takes
    // the valid bits for the width (a "pcm_f24le" stream of 2.667 s).
    constexpr std::uint32_t kFrames = 88200;
    std::string data;
    std::vector<std::int32_t> values;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const auto v = std::int32_t(std::lround(std::sin(i * 0.0627) * 0.5 * 8388607.0));
        values.push_back(v);
        data += le_bytes(std::int32_t(v * 256)) + le_bytes(std::int32_t(-v * 256));
    }
    const std::string path =
        write_source("pcm24in32.wav", wav_file(extensible_fmt(1, 2, 32, 24), data));
    const auto probed = probe_duration(path);
    ASSERT_TRUE(probed);
    EXPECT_DOUBLE_EQ(*probed, 2.0);
    auto p = prepare(path);
    ASSERT_TRUE(p.result) << error_of(p);
    EXPECT_EQ(p.result->kept_frames, kFrames);
    const auto samples = read_prepared_samples(p.wav);
    ASSERT_EQ(samples.size(), 2u * kFrames);
    int worst = 0;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const int want = int(std::lround(values[i] / 256.0));
        worst =
            std::max({worst, std::abs(samples[2 * i] - want), std::abs(samples[2 * i + 1] + want)});
    }
    EXPECT_LE(worst, 1);

    // Float samples named by the sub-format read as floats.
    std::string floats;
    for (float f : {0.5f, -0.5f, 0.25f, -0.25f}) floats += le_bytes(f);
    auto f = prepare(
        write_source("float-extensible.wav", wav_file(extensible_fmt(3, 1, 32, 32), floats)));
    ASSERT_TRUE(f.result) << error_of(f);
    EXPECT_EQ(f.result->kept_frames, 4u);
    EXPECT_NEAR(read_prepared_samples(f.wav)[0], 16384, 1);
}

TEST(stem_Decode, FilesThePageRefusesAreRefusedInItsWords) {
    std::string s16 = read_file(fixture("s16.wav"));
    const std::size_t data_at = s16.find("data");
    std::string zero_size = s16;
    std::memset(&zero_size[data_at + 4], 0, 4);
    const std::string not_audio =
        "Unsupported or unreadable audio file: Its contents are not audio in any format this "
        "program reads (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC)): the file may be "
        "damaged, or not an audio file despite its name.";
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {fixture("alaw.wav"),
         "This WAV is compressed (format code 6), which this program does not read. Save it "
         "again as PCM WAV."},
        {fixture("mulaw.wav"),
         "This WAV is compressed (format code 7), which this program does not read. Save it "
         "again as PCM WAV."},
        {fixture("mulaw.aifc"),
         "This AIFF could not be read (unsupported AIFF-C compression type 'ulaw'). Save it "
         "again as WAV."},
        {write_source("zero-size.wav", zero_size),
         "The WAV header is damaged, or the file holds no audio data."},
        {write_source("archive.flac", std::string("PK\x03\x04", 4) + std::string(200, 'z')),
         not_audio},
        {fixture("text.wav"), not_audio},
        {write_source("words.mp3", std::string(300, 'w')), not_audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto p = prepare(c.path);
        EXPECT_EQ(error_of(p), c.text);
        EXPECT_FALSE(fs::exists(p.wav));
    }
}

TEST(stem_Decode, TruncatedAndHostileFilesAreRefusedOrCut) {
    fs::path dir = test_temp_dir("decode_hostile");
    std::string wav = read_file(fixture("s16.wav"));
    // Cut inside the header: nothing recognisable is left.
    std::ofstream(dir / "head.wav", std::ios::binary).write(wav.data(), 20);
    EXPECT_EQ(error_of(prepare((dir / "head.wav").string()))
                  .rfind("Unsupported or unreadable audio file: ", 0),
              0u);
    // Cut inside the samples: what is there is prepared.
    const auto data = static_cast<std::streamsize>(wav.find("data") + 8);
    std::ofstream(dir / "body.wav", std::ios::binary).write(wav.data(), data + 4 * 1000 + 2);
    auto body = prepare((dir / "body.wav").string());
    ASSERT_TRUE(body.result) << error_of(body);
    EXPECT_GE(body.result->frames, 1000u);
    EXPECT_LE(body.result->frames, 1001u);

    // Declared rates outside what any source uses are refused before anything is sized.
    auto with_rate = [&](std::uint32_t rate) {
        std::string bytes = wav;
        std::size_t fmt = bytes.find("fmt ") + 8;
        std::memcpy(&bytes[fmt + 4], &rate, 4);
        fs::path path = dir / ("rate" + std::to_string(rate) + ".wav");
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return error_of(prepare(path.string()));
    };
    EXPECT_EQ(
        with_rate(2000000),
        "Unsupported or unreadable audio file: sample rate 2000000 Hz is outside 1000-768000 Hz");
    EXPECT_EQ(with_rate(500),
              "Unsupported or unreadable audio file: sample rate 500 Hz is outside 1000-768000 Hz");
    std::string zero = with_rate(0);
    EXPECT_TRUE(zero == "Audio file does not declare a sample rate" ||
                zero.rfind("Unsupported or unreadable audio file: ", 0) == 0)
        << zero;
}

TEST(stem_Decode, AFileCannotMakeTheDecoderAllocateWhatItDeclares) {
    // A 100-byte WAV whose LIST/INFO entry declares 1.6 GB: FFmpeg's WAV reader sizes the
    // entry's buffer from that declaration. The probe and the preparation stay within their
    // own memory (each block FFmpeg asks for is capped), whatever they answer.
    auto le32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string fmt = le32(16) + std::string("\x01\x00\x01\x00", 4) + le32(22050) + le32(44100) +
                      std::string("\x02\x00\x10\x00", 4);
    std::string list = "INFO" + std::string("IART") + le32(0x60000000u) + std::string(32, 'a');
    std::string body = "WAVE" + std::string("fmt ") + fmt + "LIST" + le32(0x7fff0000u) + list;
    fs::path path = test_temp_dir("decode_declared") / "declared.wav";
    std::ofstream(path, std::ios::binary) << "RIFF" << le32(0x7fffff00u) << body;
    const std::uint64_t before = peak_resident_bytes();
    (void)probe_source(path.string());
    (void)prepare(path.string());
    EXPECT_LT(peak_resident_bytes() - before, 300ull * 1024 * 1024);
}

TEST(stem_Decode, JoinedStreamsDecodeAcrossTheSeamUnlessTheRateChanges) {
    fs::path dir = test_temp_dir("decode_chained");
    auto join = [&](const std::string& first, const std::string& second, const std::string& name) {
        std::ofstream out(dir / name, std::ios::binary);
        out << read_file(fixture(first)) << read_file(fixture(second));
        return (dir / name).string();
    };
    auto same = prepare(join("44k.ogg", "44k.ogg", "same.ogg"));
    ASSERT_TRUE(same.result) << error_of(same);
    EXPECT_GT(same.result->frames, 2u * 44100u - 2048u);  // both parts, not just the first

    auto changed = prepare(join("44k.ogg", "48k.ogg", "changed.ogg"));
    EXPECT_EQ(error_of(changed),
              "The audio changes sample rate part-way through (44100 Hz to 48000 Hz), which is not "
              "supported");
}

TEST(stem_Decode, CorruptPacketsAreSkippedWithAWarning) {
    std::string bytes = read_file(fixture("48k.flac"));
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 400; ++i)
        bytes[i] = static_cast<char>(i * 37);
    fs::path path = test_temp_dir("decode_corrupt") / "corrupt.flac";
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::vector<std::string> warnings;
    set_log_sink([&](LogLevel level, std::string_view target, std::string_view message) {
        if (level == LogLevel::warn && target == "velloran_stem_engine")
            warnings.emplace_back(message);
    });
    auto p = prepare(path.string());
    set_log_sink({});
    ASSERT_TRUE(p.result) << error_of(p);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0].rfind("Skipping corrupt audio packet: ", 0), 0u);
    // The damaged frames leave a gap; everything else is kept.
    EXPECT_LT(p.result->kept_frames, 3u * 48000u);
    EXPECT_GT(p.result->kept_frames, 2u * 48000u);
}
