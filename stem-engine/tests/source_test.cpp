/*
 * Checks how a source location given by the caller becomes a path, a name to show and a length.
 * The first three tests feed literal strings to the decoding, normalising and naming functions and
 * touch no files. The last encodes short clips with ffmpeg and runs them through the probe, which
 * joins those steps, so a fault in decoding or naming can show up there too.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fixtures.hpp"
#include "stem_engine/location.hpp"
#include "stem_engine/probe_source.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

// Two hex digits after a percent sign become one byte, and a broken or cut-off escape stays as
// written. Decoded bytes that are not UTF-8 become U+FFFD, so "%ff" gives EF BF BD. A plus sign is
// not a space here.
TEST(stem_SourceLocation, PercentDecodingFollowsTheFileUrlRule) {
    struct {
        std::string in, out;
    } cases[] = {{"a%zzb", "a%zzb"},
                 {"a%4", "a%4"},
                 {"100%", "100%"},
                 {"%41", "A"},
                 {"%e2%82%ac", "\xE2\x82\xAC"},
                 {"%ff", "\xEF\xBF\xBD"},
                 {"a+b", "a+b"},
                 {"/home/ana/My%20Song.flac", "/home/ana/My Song.flac"},
                 {"%2", "%2"}};
    for (const auto& c : cases) EXPECT_EQ(decode_file_url_path(c.in), c.out) << c.in;
}

TEST(stem_SourceLocation, NormalisesFileUrlsAndRefusesContentUrls) {
    EXPECT_EQ(normalize_source_path("file:///tmp/a%20b.wav"), "/tmp/a b.wav");
    EXPECT_EQ(normalize_source_path("FILE:///tmp/a%20b.wav"), "FILE:///tmp/a%20b.wav");
    EXPECT_EQ(normalize_source_path("file://"), "");
    EXPECT_EQ(normalize_source_path("content:/x"), "content:/x");
    EXPECT_EQ(normalize_source_path("CONTENT://x"), "CONTENT://x");
    EXPECT_EQ(normalize_source_path("content://").error(), "Unsupported file location: content://");
    EXPECT_EQ(normalize_source_path("content://media/1").error(),
              "Unsupported file location: content://media/1");
}

// Both slash kinds separate components, and a trailing separator or "." is skipped. When nothing
// ordinary is left, as with "/" or "/a/..", the second argument is the name.
TEST(stem_SourceLocation, DisplayNamesUseTheLastOrdinaryComponent) {
    struct {
        std::string path, name;
    } cases[] = {{"D:\\Songs\\Mix\\", "Mix"},
                 {"D:\\Songs\\Mix\\.", "Mix"},
                 {"/a/b/song.flac", "song.flac"},
                 {"C:\\", "C:\\"},
                 {"", ""},
                 {"/", "/"},
                 {"/a/..", "/a/.."},
                 {"name\xff.wav", "name\xEF\xBF\xBD.wav"}};
    for (const auto& c : cases) EXPECT_EQ(source_display_name(c.path, c.path), c.name) << c.path;
    EXPECT_EQ(source_display_name("", "file://"), "file://");
    // The manifest name falls back to "unknown" instead, also for a name that is not UTF-8, which
    // the display name would repair.
    EXPECT_EQ(manifest_source_name("C:\\music\\a.flac"), "a.flac");
    EXPECT_EQ(manifest_source_name("/"), "unknown");
    EXPECT_EQ(manifest_source_name("/x/bad\xff.wav"), "unknown");
}

TEST(stem_ProbeSource, ReadsTheStatedLengthOrNone) {
    fs::path dir = test_temp_dir("probe");
    ASSERT_TRUE(run_ffmpeg("-f lavfi -i \"anullsrc=r=44100:cl=stereo\" -t 10 -c:a pcm_s16le \"" +
                           (dir / "My Song.wav").string() + "\""));
    ASSERT_TRUE(run_ffmpeg("-f lavfi -i \"anullsrc=r=48000:cl=stereo\" -t 2.5 -c:a flac \"" +
                           (dir / "b.flac").string() + "\""));
    // A WAV with a header but no samples, which must give no length rather than zero.
    ASSERT_TRUE(run_ffmpeg("-f lavfi -i \"anullsrc=r=44100:cl=stereo\" -t 0 -c:a pcm_s16le \"" +
                           (dir / "empty.wav").string() + "\""));
    std::ofstream(dir / "text.wav") << "not audio";

    auto song = probe_source("file://" + (dir / "My%20Song.wav").string());
    ASSERT_TRUE(song);
    EXPECT_EQ(song->name, "My Song.wav");
    EXPECT_EQ(song->duration_seconds, 10.0);
    auto json = prepared_source_json(*song);
    EXPECT_EQ(json.dump(), R"({"path":"file://)" + (dir / "My%20Song.wav").string() +
                               R"(","name":"My Song.wav","durationSeconds":10.0,"staged":false})");

    // A missing length becomes 0 and fails the comparison.
    EXPECT_NEAR(probe_source((dir / "b.flac").string())->duration_seconds.value_or(0), 2.5, 1e-9);
    // Lossy files: the length their decode gives, without the encoders' delay and padding
    // (MP3 states 2.0376 s at 44.1 kHz and 2.040 s at 48 kHz, Opus 2.0065 s).
    for (const char* lossy : {"c.mp3", "d.mp3", "e.opus", "f.ogg", "g.m4a"}) {
        const std::string name = lossy;
        const std::string rate = name == "c.mp3" ? "44100" : "48000";
        const std::string codec = name.ends_with("mp3")    ? "libmp3lame -b:a 32k"
                                  : name.ends_with("opus") ? "libopus"
                                  : name.ends_with("ogg")  ? "libvorbis"
                                                           : "aac";
        ASSERT_TRUE(run_ffmpeg("-f lavfi -i \"sine=r=" + rate + "\" -t 2 -c:a " + codec + " \"" +
                               (dir / name).string() + "\""));
        // One sample at 48 kHz lasts about 2.1e-5 s, so this tolerance rejects a length even one
        // sample off.
        EXPECT_NEAR(probe_source((dir / name).string())->duration_seconds.value_or(0), 2.0, 1e-9)
            << name;
    }
    // An empty name leaves the directory itself as the path. In each case the probe succeeds
    // without a length.
    for (const char* none : {"text.wav", "missing.wav", "empty.wav", ""}) {
        auto probed = probe_source((dir / none).string());
        ASSERT_TRUE(probed) << none;
        EXPECT_FALSE(probed->duration_seconds) << none;
        EXPECT_TRUE(prepared_source_json(*probed)["durationSeconds"].is_null());
    }
    auto bare = probe_source("file://");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "file://");
    EXPECT_FALSE(bare->duration_seconds);
    EXPECT_EQ(probe_source("content://x").error(), "Unsupported file location: content://x");
}
