/*
 * Checks a caller's separation request and hands it to the engine, reporting failure through a
 * status and a text in the caller's buffer. The C entry point passes the Demucs setup to
 * separate_audio_with, which builds the reader and the request only after validation has accepted
 * the parameters. Callers can start from separation_default_params, but must still supply the
 * paths, the frame count and the read callback.
 */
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
    // An out-of-range thread count is corrected in the caller's variable, not refused: 0 becomes 1
    // and 64 becomes 16.
    threads = std::clamp(threads, 1, 16);
    if (total_frames > max_total_frames) {
        copy_error_message(error_buffer, error_buffer_size,
                           "audio is too long to separate (15 minute maximum)");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    // Has to be tested separately: NaN would slip through the range check below, where its
    // comparisons are false.
    if (!std::isfinite(segment_seconds)) {
        copy_error_message(error_buffer, error_buffer_size,
                           "segment length must be a finite number");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    // Zero and negative lengths skip this check and are accepted, 0.0 being the default. So 0.5 is
    // refused, while 0.0 and 1.0 pass.
    if (segment_seconds > 0.0 && (segment_seconds < 1.0 || segment_seconds > 60.0)) {
        copy_error_message(error_buffer, error_buffer_size,
                           "segment length must be between 1 and 60 seconds");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    return SEPARATION_OK;
}

SeparationStatus separate_audio_with(const engine_setup& setup, const SeparationParams* params,
                                     char* error_buffer, std::size_t error_buffer_size) noexcept {
    // This function is noexcept, so an exception that got past status_of would end the process.
    return status_of(
        [&]() -> SeparationStatus {
            if (params == nullptr) {
                copy_error_message(error_buffer, error_buffer_size, "invalid arguments");
                return SEPARATION_INVALID_ARGUMENTS;
            }
            const SeparationParams& p = *params;
            // A local copy, because validation clamps it in place and params is const.
            int threads = p.threads;
            const SeparationStatus checked = validate_separation_args(
                p.model_path, p.output_dir, p.total_frames, p.read_frames != nullptr, threads,
                p.segment_seconds, error_buffer, error_buffer_size);
            if (checked != SEPARATION_OK) {
                return checked;
            }
            // Declared outside the reader that is built with it, so that it lives until
            // run_separation returns.
            std::vector<float> scratch;
            const frame_reader reader =
                host_frame_reader(p.read_frames, p.read_user, p.total_frames, scratch);
            // Filled by position, so the order must follow the members of separation_request.
            // total_frames is narrowed only after the length limit was checked.
            const separation_request request{
                p.model_path,  reader,          static_cast<int32_t>(p.total_frames),
                p.output_dir,  threads,         p.segment_seconds,
                p.progress,    p.progress_user, p.cancel,
                p.cancel_user, error_buffer,    error_buffer_size};
            return run_separation(setup, request);
        },
        error_buffer, error_buffer_size);
}

}  // namespace separation

extern "C" SeparationParams separation_default_params(void) {
    SeparationParams params{};
    params.threads = 1;
    params.segment_seconds = 0.0;
    return params;
}

extern "C" SeparationStatus separate_audio(const SeparationParams* params, char* error_buffer,
                                           size_t error_buffer_size) {
    return separation::separate_audio_with(separation::demucs_engine_setup(), params, error_buffer,
                                           error_buffer_size);
}
