// The whole separation behind the C entry point: model, stem files, segments
// with one second of context and cross-fades, progress and cancellation.
#pragma once

#include <cstdint>
#include <string>

#include "apply_model.hpp"
#include "chunk_network.hpp"
#include "host_callbacks.hpp"
#include "segment_window.hpp"
#include "separation.h"

namespace separation {

inline constexpr int segment_context = 44100;  // one second on each side

// Arguments of one separation, already checked by the entry point.
struct separation_request {
    std::string model_path;
    const frame_reader& reader;
    int32_t total_frames;
    std::string output_dir;
    int threads;  // 1 .. 16
    double segment_seconds;
    ProgressCallback progress;
    void* progress_user;
    CancelCallback cancel;
    void* cancel_user;
    char* error_buffer;
    std::size_t error_buffer_size;
};

// Runs the separation; writes the message of every status but 0. Exceptions
// pass to the caller.
SeparationStatus run_separation(const engine_setup& setup, const separation_request& request);

// The segment length in frames: segment_seconds x 44,100 (at least 1), or the
// whole input when segment_seconds is not positive.
int32_t segment_frames(double segment_seconds, int32_t total_frames);

// Separates the segment [pos, segment_end) with its context and cross-fades
// it into the window; false only when the read failed.
bool process_segment(const block_inference& inference, const frame_reader& reader,
                     int32_t total_frames, int32_t pos, int32_t segment_end, int threads,
                     segment_window& window);

}  // namespace separation
