#pragma once
// input.wav of a job: 44.1 kHz, 16-bit, stereo PCM behind a 44-byte header, streamed as
// frames arrive; the header sizes are patched once at the end.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "stem_engine/buffered_file.hpp"

namespace stem_engine {

inline constexpr std::uint32_t kPreparedRate = 44100;
// The most frames a WAV file's 32-bit sizes can describe: data bytes + 36 fit in 32 bits.
inline constexpr std::uint64_t kMaxPreparedFrames = (0xFFFFFFFFull - 36) / 4;

// "15 min", "6 h 45 min", "20 min 3 s": a length for the user, whole seconds.
std::string describe_length(double seconds);
// The refusal of audio longer than `max_frames` prepared frames, naming the limit;
// `seconds` is its length when known, `selection` says whether it is the user's selection.
std::string too_long_to_prepare(std::optional<double> seconds, bool selection,
                                std::uint64_t max_frames);

class PreparedInputWriter {
public:
    std::uint64_t frames_written() const { return frames_; }
    // Whether a write was refused because the frames would pass the limit.
    bool refused_as_too_long() const { return too_long_; }

private:
    friend std::expected<PreparedInputWriter, std::string> create_prepared_input(
        const std::string& path, std::uint64_t max_frames);
    friend std::expected<void, std::string> write_prepared_frames(PreparedInputWriter&,
                                                                  std::span<const float>,
                                                                  std::span<const float>,
                                                                  std::size_t);
    friend std::expected<std::uint64_t, std::string> finalise_prepared_wav(PreparedInputWriter&&);
    BufferedFileWriter file_;
    std::uint64_t frames_ = 0;
    std::uint64_t max_frames_ = kMaxPreparedFrames;
    bool too_long_ = false;
};

// One float sample to 16-bit: clamp to ±1, scale by 32,767, truncate toward zero; NaN -> 0.
std::int16_t to_pcm16(float sample);

// Frames past `max_frames` are refused before a byte of them is written, so audio longer
// than it declared never grows the file past the limit.
std::expected<PreparedInputWriter, std::string> create_prepared_input(
    const std::string& path, std::uint64_t max_frames = kMaxPreparedFrames);
std::expected<void, std::string> write_prepared_frames(PreparedInputWriter& writer,
                                                       std::span<const float> left,
                                                       std::span<const float> right,
                                                       std::size_t count);
// Patches the header and closes the file; gives the frame count.
std::expected<std::uint64_t, std::string> finalise_prepared_wav(PreparedInputWriter&& writer);

struct PreparedWav {
    BufferedFileReader reader;
    std::uint64_t data_offset = 0;
    std::uint64_t frame_count = 0;
};

std::expected<PreparedWav, std::string> check_prepared_wav(const std::string& path);

}  // namespace stem_engine
