// The pieces between the host's C callbacks and the engine's callables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "blocks.hpp"
#include "separation.h"

namespace separation {

// Fills a stereo block (already sized 2 x count) with frames start ..
// start + count - 1; answers false when they could not be read.
using frame_reader = std::function<bool(int32_t start, int32_t count, stereo_block& block)>;

// The frame reader over the host's read callback. Reads land interleaved in
// `scratch`, which the caller owns for the whole separation and which every
// read reuses.
class host_frame_reader {
public:
    host_frame_reader(ReadFramesCallback read, void* user, uint64_t total_frames,
                      std::vector<float>& scratch);

    bool operator()(int32_t start, int32_t count, stereo_block& block) const;

private:
    ReadFramesCallback read_;
    void* user_;
    uint64_t total_frames_;
    std::vector<float>& scratch_;
};

// Progress of one worker of a split segment: one debug line per call in the
// engine's log, "[THREAD <index>] (<percent>%) <message>" behind the line
// prefix, the percentage with three decimals.
class thread_progress_printer {
public:
    thread_progress_printer(int index, std::string line_prefix);

    void operator()(float fraction, const std::string& message) const;

private:
    int index_;
    std::string line_prefix_;
};

// Progress of a block separated on the caller's thread: nothing is reported.
struct silent_progress {
    void operator()(float, const std::string&) const {}
};

// True when a cancel callback is set and answers nonzero.
bool poll_cancel(CancelCallback cancel, void* user);

}  // namespace separation
