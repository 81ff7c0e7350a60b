#include "segment_driver.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "error_message.hpp"
#include "parallel.hpp"
#include "stem_wav.hpp"

namespace separation {

namespace {

SeparationStatus fail(const separation_request& request, SeparationStatus status,
                      const std::string& message) {
    copy_error_message(request.error_buffer, request.error_buffer_size, message);
    return status;
}

// Opens one stem file per source with a provisional header (data size 0).
// Answers the path that failed, or an empty text.
std::string open_stem_outputs(const std::string& output_dir, int stems,
                              std::vector<stem_output>& outputs) {
    outputs.resize(static_cast<std::size_t>(stems));
    for (int i = 0; i < stems; ++i) {
        const std::string path = (std::filesystem::path(output_dir) / stem_file_name(i)).string();
        stem_output& output = outputs[static_cast<std::size_t>(i)];
        output.stream.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!output.stream.is_open()) {
            return path;
        }
        output.frames_written = 0;
        write_float_wav_header(output.stream, 0);
        if (output.stream.fail()) {
            return path;
        }
    }
    return {};
}

// Rewrites every header with the true data size; false at the first failure.
bool finalise_stem_outputs(std::vector<stem_output>& outputs) {
    for (stem_output& output : outputs) {
        if (output.stream.fail()) {
            return false;
        }
        output.stream.seekp(0);
        write_float_wav_header(output.stream, static_cast<int32_t>(output.frames_written * 8));
        output.stream.flush();
        const bool failed = output.stream.fail();
        output.stream.close();
        if (failed) {
            return false;
        }
    }
    return true;
}

// Weight of column j of a segment window of n frames: a fade-in over the lead
// context, 1 over the segment itself, a fade-out over the trailing context.
float crossfade_weight(int32_t j, int32_t lead, int32_t core_end, int32_t tail, int32_t n) {
    if (j < lead && lead > 0) {
        return static_cast<float>(j) / static_cast<float>(lead);
    }
    if (j < core_end || tail <= 0) {
        return 1.0f;
    }
    return static_cast<float>(n - 1 - j) / static_cast<float>(tail);
}

}  // namespace

int32_t segment_frames(double segment_seconds, int32_t total_frames) {
    if (segment_seconds > 0.0) {
        return std::max(1, static_cast<int32_t>(segment_seconds * 44100.0));
    }
    return total_frames;
}

bool process_segment(const block_inference& inference, const frame_reader& reader,
                     int32_t total_frames, int32_t pos, int32_t segment_end, int threads,
                     segment_window& window) {
    const int32_t a = std::max(pos - segment_context, 0);
    const int32_t b = std::min(segment_end + segment_context, total_frames);
    const int32_t n = b - a;
    if (n <= 0) {
        return true;
    }
    stem_block result;
    {
        stereo_block block(2, n);
        if (!reader(a, n, block)) {
            return false;
        }
        const int32_t parts = choose_thread_count(n, std::max(threads, 1));
        // A block too short to split over every thread asked for leaves some
        // idle; each part's chunks may use them when every part gets one.
        block_inference with_spares = inference;
        with_spares.spare_threads = spare_threads_per_part(threads, parts);
        result = parts > 1 ? infer_parallel(with_spares, block, parts, std::string())
                           : infer_normalized(with_spares, block, silent_progress{});
    }
    const int32_t h = static_cast<int32_t>(std::min<Eigen::Index>(result.dimension(2), n));
    const int32_t lead = pos - a;
    const int32_t core_end = segment_end - a;
    const int32_t tail = b - segment_end;
    for (int32_t j = 0; j < h; ++j) {
        const int32_t frame = a + j;
        if (frame < 0 || frame >= total_frames) {
            continue;
        }
        const float weight = crossfade_weight(j, lead, core_end, tail, n);
        if (weight > 0.0f) {
            window.add(frame, weight, result, j);
        }
    }
    return true;
}

SeparationStatus run_separation(const engine_setup& setup, const separation_request& request) {
    if (poll_cancel(request.cancel, request.cancel_user)) {
        return fail(request, SEPARATION_CANCELLED, "cancelled");
    }
    const std::shared_ptr<const chunk_network> network = setup.load_network(request.model_path);
    if (!network) {
        return fail(request, SEPARATION_MODEL_LOAD_FAILED, "failed to load model");
    }
    const int stems = network->source_count();
    const int32_t total = request.total_frames;
    const int32_t segment = segment_frames(request.segment_seconds, total);

    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(request.output_dir), ignored);

    std::vector<stem_output> outputs;
    const std::string failed_path = open_stem_outputs(request.output_dir, stems, outputs);
    if (!failed_path.empty()) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to open output " + failed_path);
    }

    const block_inference inference{*network, setup.draw_shift};
    const int32_t segment_count = (total - 1 + segment) / segment;
    segment_window window(stems);
    int32_t done = 0;
    for (int32_t pos = 0; pos < total;) {
        if (poll_cancel(request.cancel, request.cancel_user)) {
            return fail(request, SEPARATION_CANCELLED, "cancelled");
        }
        const int32_t segment_end = std::min(pos + segment, total);
        const int32_t next = pos + segment;
        window.grow(std::min(segment_end + segment_context, total) - window.start());
        if (!process_segment(inference, request.reader, total, pos, segment_end, request.threads,
                             window)) {
            return fail(request, SEPARATION_INPUT_OR_EXCEPTION, "failed to read input audio");
        }
        if (!window.flush(std::min(std::max(next - segment_context, 0), total), outputs)) {
            return fail(request, SEPARATION_OUTPUT_FAILED, "failed to write stem output");
        }
        pos = next;
        ++done;
        if (request.progress != nullptr && segment_count > 0) {
            request.progress(request.progress_user,
                             static_cast<float>(done) / static_cast<float>(segment_count));
        }
    }
    if (poll_cancel(request.cancel, request.cancel_user)) {
        return fail(request, SEPARATION_CANCELLED, "cancelled");
    }
    if (!window.flush(total, outputs)) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to write stem output");
    }
    if (!finalise_stem_outputs(outputs)) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to finalise stem output");
    }
    if (request.progress != nullptr) {
        request.progress(request.progress_user, 1.0f);
    }
    return SEPARATION_OK;
}

}  // namespace separation
