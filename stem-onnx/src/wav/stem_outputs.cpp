/*
 * Writes the stems of a job as float WAV files under temporary names, then renames them together.
 * create_stem_outputs opens the files and writes their headers, callers fill each writer's pending
 * bytes and frame count, flush_pending hands the bytes on, and finish_stem_outputs must come last.
 * Until that sets committed, destroying the set deletes the files, so an early error return needs
 * no cleanup of its own.
 */
#include "wav/stem_outputs.hpp"

#include <unistd.h>

#include <system_error>

#include "wav_format/wav_format.hpp"

namespace stem_onnx {

namespace {

// The 44-byte header of a stem file: IEEE float, 2 channels, 44.1 kHz, with its final
// sizes.
wav_format::Header stem_header(std::uint64_t total_frames) {
    // A frame takes 8 bytes, two channels of 4, so 1,000 frames declare 8,000 data bytes. The
    // product must fit the header's 32-bit size.
    return wav_format::canonical_header(
        {.tag = wav_format::kIeeeFloat, .channels = 2, .sample_rate = 44'100, .bits = 32},
        static_cast<std::uint32_t>(total_frames * 8));
}

// Deletes a file, never a folder; failures (a missing file among them) are ignored.
void remove_quietly(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

}  // namespace

std::filesystem::path part_path_for(const std::filesystem::path& path) {
    std::filesystem::path part = path;
    part += ".part";
    return part;
}

StemWriterSet::~StemWriterSet() {
    // A moved-from set also gets here uncommitted, but its path list is empty, so it deletes
    // nothing.
    if (committed) return;
    // Closing writes out what the file writers buffered; every failure is ignored, since
    // the files are deleted right after.
    writers.clear();
    for (const auto& path : final_paths) {
        remove_quietly(part_path_for(path));
        // The final name goes too, because finish_stem_outputs may have renamed some stems before
        // a later rename failed.
        remove_quietly(path);
    }
}

std::expected<StemWriterSet, std::string> create_stem_outputs(
    const std::filesystem::path& job_folder, std::uint64_t total_frames) {
    StemWriterSet set;
    const auto header = stem_header(total_frames);
    for (const std::string_view name : kStemFileNames) {
        const auto final_path = job_folder / name;
        const auto part_path = part_path_for(final_path);
        // Recorded before the file is opened, so a failure below still removes this part file and
        // the earlier ones.
        set.final_paths.push_back(final_path);
        auto file = stem_engine::BufferedFileWriter::create(part_path.string());
        if (!file)
            return std::unexpected("Failed to create " + part_path.string() + ": " + file.error());
        if (auto written = file->write(header.data(), header.size()); !written)
            return std::unexpected("Failed to write " + part_path.string() + ": " +
                                   written.error());
        StemFileWriter writer{.part_path = part_path,
                              .file_writer = std::move(*file),
                              .pending = {},
                              .expected_frames = total_frames,
                              .written_frames = 0};
        writer.pending.reserve(kPendingCapacity);
        set.writers.push_back(std::move(writer));
    }
    return set;
}

std::expected<void, std::string> flush_pending(StemFileWriter& writer) {
    if (auto written = writer.file_writer.write(writer.pending.data(), writer.pending.size());
        !written)
        return std::unexpected("Failed to write " + writer.part_path.string() + ": " +
                               written.error());
    writer.pending.clear();
    return {};
}

std::expected<void, std::string> finish_stem_outputs(StemWriterSet& set) {
    for (auto& writer : set.writers) {
        // The header already promises expected_frames, so any other count would leave a file that
        // contradicts it.
        if (writer.written_frames != writer.expected_frames)
            return std::unexpected("internal error: " + writer.part_path.string() + " holds " +
                                   std::to_string(writer.written_frames) + " of " +
                                   std::to_string(writer.expected_frames) + " frames");
        // Pending bytes must enter the file writer before its own buffer is flushed.
        if (auto flushed = flush_pending(writer); !flushed) return flushed;
        if (auto flushed = writer.file_writer.flush(); !flushed)
            return std::unexpected("Failed to flush " + writer.part_path.string() + ": " +
                                   flushed.error());
        writer.file_writer.close();
    }
    // Renaming waits until every file is flushed and closed, so a write error leaves no stem under
    // its final name.
    for (const auto& final_path : set.final_paths) {
        std::error_code error;
        std::filesystem::rename(part_path_for(final_path), final_path, error);
        if (error)
            return std::unexpected("Failed to write " + final_path.string() + ": " +
                                   stem_engine::system_error_text(error.value()));
    }
    set.committed = true;
    return {};
}

}  // namespace stem_onnx
