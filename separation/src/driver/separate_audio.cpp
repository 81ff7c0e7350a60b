#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "entry.hpp"
#include "error_message.hpp"
#include "host_callbacks.hpp"
#include "segment_driver.hpp"

namespace separation {

SeparationStatus validate_separation_args(const char* model_path, const char* output_dir,
                                          uint64_t total_frames, bool has_reader, int& threads,
                                          double segment_seconds, char* error_buffer,
                                          std::size_t error_buffer_size) {
    if (model_path == nullptr || output_dir == nullptr || total_frames == 0 || !has_reader) {
        copy_error_message(error_buffer, error_buffer_size, "invalid arguments");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    threads = std::clamp(threads, 1, 16);
    if (total_frames > max_total_frames) {
        copy_error_message(error_buffer, error_buffer_size,
                           "audio is too long to separate (15 minute maximum)");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    if (!std::isfinite(segment_seconds)) {
        copy_error_message(error_buffer, error_buffer_size,
                           "segment length must be a finite number");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    if (segment_seconds > 0.0 && (segment_seconds < 1.0 || segment_seconds > 60.0)) {
        copy_error_message(error_buffer, error_buffer_size,
                           "segment length must be between 1 and 60 seconds");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    return SEPARATION_OK;
}

SeparationStatus separate_audio_with(const engine_setup& setup, const char* model_path,
                                     ReadFramesCallback read_frames, void* read_user,
                                     uint64_t total_frames, const char* output_dir, int threads,
                                     double segment_seconds, ProgressCallback progress,
                                     void* progress_user, CancelCallback cancel, void* cancel_user,
                                     char* error_buffer, std::size_t error_buffer_size) noexcept {
    return status_of(
        [&] {
            const SeparationStatus checked = validate_separation_args(
                model_path, output_dir, total_frames, read_frames != nullptr, threads,
                segment_seconds, error_buffer, error_buffer_size);
            if (checked != SEPARATION_OK) {
                return checked;
            }
            std::vector<float> scratch;
            const frame_reader reader =
                host_frame_reader(read_frames, read_user, total_frames, scratch);
            const separation_request request{
                model_path,  reader,        static_cast<int32_t>(total_frames),
                output_dir,  threads,       segment_seconds,
                progress,    progress_user, cancel,
                cancel_user, error_buffer,  error_buffer_size};
            return run_separation(setup, request);
        },
        error_buffer, error_buffer_size);
}

}  // namespace separation

extern "C" SeparationStatus separate_audio(const char* model_path, ReadFramesCallback read_frames,
                                           void* read_user, uint64_t total_frames,
                                           const char* output_dir, int threads,
                                           double segment_seconds, ProgressCallback progress,
                                           void* progress_user, CancelCallback cancel,
                                           void* cancel_user, char* error_buffer,
                                           size_t error_buffer_size) {
    return separation::separate_audio_with(separation::demucs_engine_setup(), model_path,
                                           read_frames, read_user, total_frames, output_dir,
                                           threads, segment_seconds, progress, progress_user,
                                           cancel, cancel_user, error_buffer, error_buffer_size);
}
