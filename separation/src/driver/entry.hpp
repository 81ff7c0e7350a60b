// The C entry point's body, with the network and the shift source chosen by
// the caller: separate_audio passes the Demucs ones, tests pass stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunk_network.hpp"
#include "separation.h"

namespace separation {

inline constexpr uint64_t max_total_frames = 39690000;  // 15 minutes at 44,100 Hz

// Checks the arguments in order; 0 to go on, or 1 with the message written.
// threads is clamped to 1 .. 16 in place.
SeparationStatus validate_separation_args(const char* model_path, const char* output_dir,
                                          uint64_t total_frames, bool has_reader, int& threads,
                                          double segment_seconds, char* error_buffer,
                                          std::size_t error_buffer_size);

// The whole call: null params, then validate_separation_args, then the run, every exception
// turned into a status and message.
SeparationStatus separate_audio_with(const engine_setup& setup, const SeparationParams* params,
                                     char* error_buffer, std::size_t error_buffer_size) noexcept;

}  // namespace separation
