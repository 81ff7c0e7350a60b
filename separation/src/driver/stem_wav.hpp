// The stem files: 32-bit float, stereo, 44,100 Hz, a 44-byte header.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace separation {

// Writes the 44-byte header for `data_bytes` bytes of samples at the stream's position.
void write_float_wav_header(std::ostream& stream, int32_t data_bytes);

// The key of stem `index` in the shared stem list ("drums", ...); "unknown" past its end.
std::string stem_name(int index);

// "target_<index>_<stem name>.wav"
std::string stem_file_name(int index);

}  // namespace separation
