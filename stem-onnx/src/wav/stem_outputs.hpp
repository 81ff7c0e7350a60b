#pragma once
// The four stem files of an ONNX job. Each is written under its name plus ".part", with
// its final header from the start, and gets its final name only when all four are
// complete; a set released before that deletes every stem file of the job.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "stem_engine/buffered_file.hpp"
#include "stem_models/stem_list.hpp"

namespace stem_onnx {

inline constexpr std::size_t kPendingCapacity = 32'768;
// An ONNX pack is a four-stem model: the first four of the shared stem list.
inline constexpr std::array<std::string_view, 4> kStemFileNames = {
    stem_models::kStemOrder[0].file_name, stem_models::kStemOrder[1].file_name,
    stem_models::kStemOrder[2].file_name, stem_models::kStemOrder[3].file_name};

// The stem file's path with ".part" appended after the whole file name.
std::filesystem::path part_path_for(const std::filesystem::path& path);

struct StemFileWriter {
    std::filesystem::path part_path;
    stem_engine::BufferedFileWriter file_writer;
    std::vector<unsigned char> pending;
    std::uint64_t expected_frames = 0;
    std::uint64_t written_frames = 0;
};

class StemWriterSet {
public:
    StemWriterSet() = default;
    StemWriterSet(StemWriterSet&&) = default;
    StemWriterSet& operator=(StemWriterSet&&) = delete;
    StemWriterSet(const StemWriterSet&) = delete;
    // Discards every stem file unless the set was committed.
    ~StemWriterSet();

    std::vector<StemFileWriter> writers;
    std::vector<std::filesystem::path> final_paths;
    bool committed = false;
};

std::expected<StemWriterSet, std::string> create_stem_outputs(
    const std::filesystem::path& job_folder, std::uint64_t total_frames);
// Hands the pending bytes to the file writer; they stay pending when that fails.
std::expected<void, std::string> flush_pending(StemFileWriter& writer);
// Checks the frame counts, writes everything out and gives the files their final names.
std::expected<void, std::string> finish_stem_outputs(StemWriterSet& set);

}  // namespace stem_onnx
