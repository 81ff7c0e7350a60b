// The whole separation behind the C entry point: model, stem files, segments
// with one second of context and cross-fades, progress and cancellation.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apply_model.hpp"
#include "chunk_network.hpp"
#include "host_callbacks.hpp"
#include "part_pool.hpp"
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

// One segment [pos, segment_end) with its context: the block [a, a + n) of
// the input, its parts on the pool's threads and their results.
struct segment_job {
    segment_job(int32_t total_frames, int32_t pos, int32_t segment_end);

    int32_t a;
    int32_t n;
    int32_t lead;      // frames of context before the segment
    int32_t core_end;  // where the segment ends, counted from a
    int32_t tail;      // frames of context after it
    int32_t parts = 0;
    std::vector<stereo_block> inputs;

    std::mutex mutex;
    std::condition_variable finished;
    int32_t parts_left = 0;
    std::vector<stem_block> results;
    std::vector<std::exception_ptr> failures;
    std::vector<int32_t> ended;  // the parts in the order they ended
    // How far each part is (0 to 1), told from the parts' threads; `moved` until the waiting
    // thread has read it.
    std::vector<float> part_fractions;
    bool moved = false;

    void part_done(int32_t part, stem_block result, std::exception_ptr failure);
    // A part's own progress, from its thread: wakes the thread waiting for the segment.
    void part_progress(int32_t part, float fraction);
};

// The fraction of a segment its parts have done so far, told while it is waited for.
using segment_progress_fn = std::function<void(float)>;

// Reads the segment's block and queues its parts on the pool (as many parts
// as the pool has threads, where the block is long enough); null when the
// read failed. `inference` must outlive the job's parts.
std::unique_ptr<segment_job> start_segment(const block_inference& inference,
                                           const frame_reader& reader, int32_t total_frames,
                                           int32_t pos, int32_t segment_end, part_pool& pool);

// Waits for the segment's parts, merges them and cross-fades the result into
// the window (grown to the segment's end first). Columns are merged as soon as
// the parts covering them have ended, while the others still run; the sums
// are those of merge_parts, so the window holds the same bits. The first
// failure of a part (lowest index) is raised again here once all have ended.
// The segment's inputs and stems go to `recycler` (when not null) once read.
// While it waits, `progress` (when set) is called on this thread with the mean of the parts'
// own progress each time it moves.
void finish_segment(segment_job& job, int32_t total_frames, segment_window& window,
                    block_recycler* recycler = nullptr, const segment_progress_fn& progress = {});

}  // namespace separation
