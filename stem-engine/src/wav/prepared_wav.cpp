/*
 * Writes float stereo as a 44.1 kHz 16-bit WAV, and checks that an existing WAV has that same
 * form. create_prepared_input puts down a header with a data size of 0, write_prepared_frames
 * appends converted frames and counts them in the writer, and finalise_prepared_wav writes the
 * header again with the size that count gives. Frames must therefore go in between the other two
 * calls. check_prepared_wav walks the chunks of a file and hands back a reader standing at the
 * first sample, or the reason the file does not fit.
 */
#include "stem_engine/prepared_wav.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "wav_format/wav_format.hpp"

namespace stem_engine {
namespace {

using wav_format::load_u32;

std::expected<void, std::string> write_header(BufferedFileWriter& file, std::uint32_t data_size) {
    const auto header = wav_format::canonical_header(
        {.tag = wav_format::kPcm, .channels = 2, .sample_rate = kPreparedRate, .bits = 16},
        data_size);
    return file.write(header.data(), header.size());
}

std::string format_message(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    return "Prepared WAV must be 44.1 kHz 16-bit stereo (got " + std::to_string(rate) + " Hz, " +
           std::to_string(channels) + " ch, " + std::to_string(bits) + " bit)";
}

}  // namespace

std::int16_t to_pcm16(float sample) {
    // Written without branches so the batch loop below vectorises; NaN becomes 0.
    const float x = sample == sample ? sample : 0.0f;
    const float scaled = std::min(std::max(x, -1.0f), 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(
        std::min(std::max(scaled, -32768.0f), 32767.0f));  // truncates toward zero
}

// Rounds down to whole seconds and leaves the seconds out once there are hours: 125.9 gives "2 min
// 5 s", 3725 gives "1 h 2 min". Zero and negative lengths give "0 s".
std::string describe_length(double seconds) {
    const auto whole = static_cast<std::uint64_t>(std::max(0.0, std::floor(seconds)));
    const std::uint64_t hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    std::string text;
    if (hours > 0) text = std::to_string(hours) + " h";
    if (minutes > 0) text += (text.empty() ? "" : " ") + std::to_string(minutes) + " min";
    if (rest > 0 && hours == 0) text += (text.empty() ? "" : " ") + std::to_string(rest) + " s";
    return text.empty() ? "0 s" : text;
}

// seconds is empty when the full length is not known, as when the limit is met while frames are
// still arriving; the text then names the limit alone.
std::string too_long_to_prepare(std::optional<double> seconds, bool selection,
                                std::uint64_t max_frames) {
    const std::string limit =
        describe_length(static_cast<double>(max_frames) / static_cast<double>(kPreparedRate));
    const std::string what = selection ? "The selection" : "This audio";
    const std::string length =
        seconds ? " is " + describe_length(*seconds) + " long, and at most " + limit +
                      " of audio can be split at once."
                : " runs longer than " + limit + ", the most audio that can be split at once.";
    return what + length + " Select a part of up to " + limit +
           (selection ? "." : ", or cut the file into shorter parts first.");
}

std::expected<PreparedInputWriter, std::string> create_prepared_input(const std::string& path,
                                                                      std::uint64_t max_frames) {
    auto file = BufferedFileWriter::create(path);
    if (!file) return std::unexpected("Failed to create '" + path + "': " + file.error());
    PreparedInputWriter writer;
    writer.file_ = std::move(*file);
    // A caller can lower the limit but not raise it above kMaxPreparedFrames, the bound
    // finalise_prepared_wav checks before it narrows the data size to 32 bits.
    writer.max_frames_ = std::min(max_frames, kMaxPreparedFrames);
    if (auto header = write_header(writer.file_, 0); !header)
        return std::unexpected("Failed to write WAV header: " + header.error());
    return writer;
}

// left and right must each hold at least count samples. A call that would pass the limit writes
// none of its frames; a failed file write may leave some of them behind, and frames_ then keeps
// its old value.
std::expected<void, std::string> write_prepared_frames(PreparedInputWriter& writer,
                                                       std::span<const float> left,
                                                       std::span<const float> right,
                                                       std::size_t count) {
    // frames_ never exceeds max_frames_, so the difference cannot wrap, while adding a huge count
    // to frames_ could. With a limit of 100 and 90 written, 10 more pass and 11 are refused.
    if (count > writer.max_frames_ - writer.frames_) {
        writer.too_long_ = true;
        return std::unexpected(too_long_to_prepare(std::nullopt, false, writer.max_frames_));
    }
    // Converted a buffer's worth at a time; the bytes reach the file in the same order.
    constexpr std::size_t kFramesPerBatch = kFileBufferBytes / 4;
    // Left and right alternate at two bytes each, so a frame takes four bytes and a full batch
    // fits in bytes.
    std::int16_t samples[2 * kFramesPerBatch];
    unsigned char bytes[kFileBufferBytes];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kFramesPerBatch, count - done);
        for (std::size_t i = 0; i < n; ++i) {
            samples[2 * i] = to_pcm16(left[done + i]);
            samples[2 * i + 1] = to_pcm16(right[done + i]);
        }
        // On such a host the samples already lie in the little-endian order WAV uses and can be
        // copied whole; elsewhere they are stored one by one.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(bytes, samples, 4 * n);
        } else {
            for (std::size_t i = 0; i < 2 * n; ++i)
                wav_format::store_u16(bytes + 2 * i, static_cast<std::uint16_t>(samples[i]));
        }
        if (auto written = writer.file_.write(bytes, 4 * n); !written)
            return std::unexpected("Failed to write WAV data: " + written.error());
        done += n;
    }
    writer.frames_ += count;
    return {};
}

std::expected<std::uint64_t, std::string> finalise_prepared_wav(PreparedInputWriter&& writer_in) {
    PreparedInputWriter writer = std::move(writer_in);  // consumed: closed on every way out
    if (writer.frames_ > kMaxPreparedFrames)
        return std::unexpected("Audio too long for a WAV file (over 4 GB)");
    // Samples still in the buffer must land at the end of the file before the position moves;
    // flushed after the seek, they would overwrite its start.
    if (auto flushed = writer.file_.flush(); !flushed)
        return std::unexpected("Failed to seek in WAV file: " + flushed.error());
    if (auto sought = writer.file_.seek_to_start(); !sought)
        return std::unexpected("Failed to seek in WAV file: " + sought.error());
    // A frame is 4 bytes, so 44100 frames state a data size of 176400.
    if (auto patched = write_header(writer.file_, static_cast<std::uint32_t>(writer.frames_ * 4));
        !patched)
        return std::unexpected("Failed to patch WAV header: " + patched.error());
    // The new header is still in the buffer at this point, and close drops what was not flushed.
    if (auto flushed = writer.file_.flush(); !flushed)
        return std::unexpected("Failed to flush WAV file: " + flushed.error());
    writer.file_.close();
    return writer.frames_;
}

std::expected<PreparedWav, std::string> check_prepared_wav(const std::string& path) {
    auto opened = BufferedFileReader::open(path);
    if (!opened) return std::unexpected("Failed to open input WAV: " + opened.error());
    // The reader lives in the result from the start, so success hands the caller the open
    // descriptor with its position, and every failing return closes it.
    PreparedWav result{std::move(*opened), 0, 0};
    BufferedFileReader& reader = result.reader;
    unsigned char head[12];
    if (!reader.read_exact(head, 12)) return std::unexpected("Input WAV is too short");
    if (!wav_format::is_riff_wave(head))
        return std::unexpected("Input WAV is not a RIFF/WAVE file");
    // These stay 0 until a fmt chunk is read, so a data chunk that comes first is refused as 0 Hz,
    // 0 ch, 0 bit.
    std::uint16_t channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::uint64_t position = 12;
    auto suitable = [&] { return channels == 2 && bits == 16 && rate == kPreparedRate; };
    while (true) {
        // Each round seeks to an absolute position, so it does not matter how much of the previous
        // chunk was read.
        if (auto sought = reader.seek(position); !sought)
            return std::unexpected("Failed to seek WAV: " + sought.error());
        unsigned char chunk[8];
        if (!reader.read_exact(chunk, 8))
            return std::unexpected(suitable() ? std::string("Input WAV has no data chunk")
                                              : format_message(rate, channels, bits));
        position += 8;
        std::uint32_t size = load_u32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return std::unexpected("Malformed fmt chunk");
            unsigned char body[16];
            if (!reader.read_exact(body, 16)) return std::unexpected("Malformed fmt chunk");
            // The rest of the body must be there too.
            for (std::uint32_t rest = size - 16; rest > 0;) {
                unsigned char skip[256];
                std::uint32_t n = std::min<std::uint32_t>(rest, sizeof skip);
                if (!reader.read_exact(skip, n)) return std::unexpected("Malformed fmt chunk");
                rest -= n;
            }
            const wav_format::Format format = wav_format::read_format(body);
            if (format.tag != wav_format::kPcm) return std::unexpected("Input WAV is not PCM");
            channels = format.channels;
            rate = format.sample_rate;
            bits = format.bits;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!suitable()) return std::unexpected(format_message(rate, channels, bits));
            result.data_offset = position;
            // Taken from the size the chunk declares, with a partial last frame left out: 4002
            // bytes give 1000 frames.
            result.frame_count = size / 4;
            if (auto sought = reader.seek(position); !sought)
                return std::unexpected("Failed to seek WAV: " + sought.error());
            return result;
        }
        position += size + (size & 1u);
    }
}

}  // namespace stem_engine
