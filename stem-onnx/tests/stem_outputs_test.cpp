// The four stem files: ".part" names while written, final names only when all four are
// complete, and nothing left behind by a set that does not finish.
#include "wav/stem_outputs.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stem_onnx {
namespace {

using testing::folder_listing;

// Fills the writer's buffer directly and keeps its frame count in step, because finishing compares
// that count with the expected one. A frame is two floats, so 3 frames add 24 bytes.
void append_frames(StemFileWriter& writer, std::uint64_t frames, float value) {
    for (std::uint64_t i = 0; i < 2 * frames; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        writer.pending.insert(writer.pending.end(), bytes, bytes + 4);
    }
    writer.written_frames += frames;
}

TEST(StemOutputs, PartPathAppendsAfterTheWholeName) {
    // The suffix is added to the full name and does not replace ".wav".
    EXPECT_EQ(part_path_for("/jobs/a/target_0_drums.wav"), "/jobs/a/target_0_drums.wav.part");
}

TEST(StemOutputs, FinishedSetHasTheFourFilesUnderFinalNamesWithFinalHeaders) {
    const auto folder = testing::fresh_folder("stem-outputs-finish");
    {
        // The inner block releases the set before the final listing, so the test also covers that
        // releasing a finished set leaves its files alone.
        auto set = create_stem_outputs(folder, 3);
        ASSERT_TRUE(set) << set.error();
        EXPECT_EQ(
            folder_listing(folder),
            (std::vector<std::string>{"target_0_drums.wav.part", "target_1_bass.wav.part",
                                      "target_2_other.wav.part", "target_3_vocals.wav.part"}));
        // Each stem gets its own number as sample value, so swapped files would show: stem 2 must
        // read back as 2.0.
        for (std::size_t k = 0; k < set->writers.size(); ++k)
            append_frames(set->writers[k], 3, static_cast<float>(k));
        auto finished = finish_stem_outputs(*set);
        ASSERT_TRUE(finished) << finished.error();
    }
    EXPECT_EQ(folder_listing(folder),
              (std::vector<std::string>{"target_0_drums.wav", "target_1_bass.wav",
                                        "target_2_other.wav", "target_3_vocals.wav"}));
    const auto file = testing::read_stem_file(folder / "target_2_other.wav");
    // Sizes for 3 frames of 8 bytes: 24 in the data chunk and 36 + 24 = 60 in the RIFF header. The
    // byte rate is 44'100 * 8 = 352'800, stored as 20 62 05 00.
    const std::vector<unsigned char> expected_header = {
        'R',  'I', 'F', 'F', 60, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
        ' ',  16,  0,   0,   0,  3, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x20, 0x62,
        0x05, 0,   8,   0,   32, 0, 'd', 'a', 't', 'a',  24,   0,   0,   0};
    EXPECT_EQ(file.header, expected_header);
    EXPECT_EQ(file.samples, std::vector<float>(6, 2.0f));
}

TEST(StemOutputs, ASetReleasedUnfinishedDeletesEveryStemFileUnderEitherName) {
    const auto folder = testing::fresh_folder("stem-outputs-discard");
    testing::write_bytes(folder / "target_1_bass.wav", {1, 2, 3});  // left by an earlier run
    testing::write_bytes(folder / "input.wav", {1});
    {
        auto set = create_stem_outputs(folder, 2);
        ASSERT_TRUE(set) << set.error();
        // One stem has frames and three have none, and the set is never finished; leaving the
        // block must clean up on its own.
        append_frames(set->writers[0], 2, 1.0f);
    }
    // The old bass file is gone although this run never renamed anything to that name; a file that
    // is not a stem stays.
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"input.wav"});
}

TEST(StemOutputs, AFileThatCannotBeCreatedRemovesTheOnesBeforeIt) {
    const auto folder = testing::fresh_folder("stem-outputs-create");
    // A folder in the place of the third part file makes opening it fail after two files have
    // already been created.
    std::filesystem::create_directory(folder / "target_2_other.wav.part");
    auto set = create_stem_outputs(folder, 2);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), "Failed to create " + (folder / "target_2_other.wav.part").string() +
                               ": Is a directory (os error 21)");
    EXPECT_EQ(folder_listing(folder), std::vector<std::string>{"target_2_other.wav.part"});
}

TEST(StemOutputs, ARenameThatFailsLeavesNoStemUnderEitherName) {
    const auto folder = testing::fresh_folder("stem-outputs-rename");
    {
        auto set = create_stem_outputs(folder, 1);
        ASSERT_TRUE(set) << set.error();
        // All four writers are complete, so the failure below can only come from putting the files
        // under their final names.
        for (auto& writer : set->writers) append_frames(writer, 1, 0.5f);
        // A non-empty folder under the third final name cannot be replaced by a file.
        std::filesystem::create_directories(folder / "target_2_other.wav" / "keep");
        auto finished = finish_stem_outputs(*set);
        ASSERT_FALSE(finished);
        // Only the start is compared, which leaves the system's reason for the failed rename open.
        EXPECT_TRUE(finished.error().starts_with("Failed to write " +
                                                 (folder / "target_2_other.wav").string() + ": "))
            << finished.error();
        // An uncommitted set still deletes its files on release, including stems that already had
        // their final names.
        EXPECT_FALSE(set->committed);
    }
    EXPECT_EQ(folder_listing(folder),
              std::vector<std::string>{"target_2_other.wav"});  // only the folder
    EXPECT_TRUE(std::filesystem::is_directory(folder / "target_2_other.wav"));
}

TEST(StemOutputs, AWriterShortOfFramesIsAnInternalError) {
    const auto folder = testing::fresh_folder("stem-outputs-short");
    {
        auto set = create_stem_outputs(folder, 5);
        ASSERT_TRUE(set) << set.error();
        for (auto& writer : set->writers) append_frames(writer, 5, 0.0f);
        // All the bytes for five frames are there; lowering just the counter shows that the check
        // goes by the count and names the writer that falls short.
        set->writers[1].written_frames = 4;
        auto finished = finish_stem_outputs(*set);
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error(),
                  "internal error: " + (folder / "target_1_bass.wav.part").string() +
                      " holds 4 of 5 frames");
    }
    // Checked after the block, because the files are removed when the set is released.
    EXPECT_TRUE(folder_listing(folder).empty());
}

}  // namespace
}  // namespace stem_onnx
