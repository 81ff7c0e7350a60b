/*
 * Reads a 44,100 Hz 16-bit stereo WAV file on demand, without holding its samples in memory. The
 * constructor walks the chunks until it finds the samples and notes where they start and how many
 * bytes are usable; a refusal leaves a message in error_, and an empty error_ is what marks the
 * object usable. After that, read turns any frame range inside those bounds into floats, seeking
 * afresh on each call.
 */
#include "pcm_wav_input.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "wav_format/wav_format.hpp"

using wav_format::load_u16;
using wav_format::load_u32;

pcm_wav_input::pcm_wav_input(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ == nullptr) {
        error_ = "cannot open " + path;
        return;
    }
    // Every size in the file is checked against what the file really holds
    // before it is used, so a header that claims gigabytes costs nothing.
    struct stat info {};
    if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = "not a regular file: " + path;
        return;
    }
    // The sizes below are unsigned 64-bit, so adding a 32-bit chunk size to a position cannot
    // wrap.
    const uint64_t file_size = static_cast<uint64_t>(info.st_size);
    std::array<unsigned char, 12> riff{};
    if (std::fread(riff.data(), 1, riff.size(), file_) != riff.size() ||
        !wav_format::is_riff_wave(riff.data())) {
        error_ = "not a RIFF/WAVE file";
        return;
    }
    uint64_t position = riff.size();
    bool have_format = false;
    std::array<unsigned char, 8> chunk{};
    // Each pass starts at a chunk header: four bytes of name, then a 32-bit size. Fewer than eight
    // bytes left ends the walk, which then reports that no data chunk was found.
    while (std::fread(chunk.data(), 1, chunk.size(), file_) == chunk.size()) {
        position += chunk.size();
        const uint64_t size = load_u32(chunk.data() + 4);
        const uint64_t remaining = file_size - position;
        if (std::memcmp(chunk.data(), "data", 4) == 0) {
            if (!have_format) {
                error_ = "data chunk before fmt chunk";
                return;
            }
            // A recorder that was stopped early leaves a size larger than
            // the file: only the frames really present are read.
            data_offset_ = position;
            // Rounds down to whole 4-byte frames: a claim of 5000 bytes with 1003 present gives
            // 1000 bytes, or 250 frames.
            data_bytes_ = std::min(size, remaining) / 4 * 4;
            if (data_bytes_ == 0) {
                error_ = "the data chunk holds no frames";
            }
            return;
        }
        if (size > remaining) {
            error_ = "the " + std::string(reinterpret_cast<const char*>(chunk.data()), 4) +
                     " chunk claims " + std::to_string(size) + " bytes but the file has " +
                     std::to_string(remaining) + " left";
            return;
        }
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            std::array<unsigned char, 16> format{};
            // Longer fmt chunks are accepted; only their first 16 bytes are read, and the seek
            // below passes over the rest.
            if (size < format.size() ||
                std::fread(format.data(), 1, format.size(), file_) != format.size()) {
                error_ = "short fmt chunk";
                return;
            }
            if (load_u16(&format[0]) != 1 || load_u16(&format[2]) != 2 ||
                load_u32(&format[4]) != 44100 || load_u16(&format[14]) != 16) {
                error_ = "the input must be 44,100 Hz 16-bit stereo PCM";
                return;
            }
            have_format = true;
        }
        // Chunks are padded to an even size; the pad byte may be missing at
        // the very end of the file.
        position = std::min(file_size, position + size + size % 2);
        if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
            break;
        }
    }
    error_ = "no data chunk";
}

pcm_wav_input::~pcm_wav_input() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

int pcm_wav_input::read(void* user, uint64_t start_frame, uint64_t frame_count, float* out) {
    auto* input = static_cast<pcm_wav_input*>(user);
    // Compares by subtraction because start_frame + frame_count could wrap. With 10 frames, start
    // 8 and count 3, 3 exceeds the 2 left and the call is refused.
    if (start_frame > input->frames() || frame_count > input->frames() - start_frame) {
        return 0;
    }
    // Calls share one file position, so calls on the same object must not overlap in time.
    if (std::fseek(input->file_, static_cast<long>(input->data_offset_ + start_frame * 4),
                   SEEK_SET) != 0) {
        return 0;
    }
    std::vector<unsigned char> bytes(frame_count * 4);
    if (std::fread(bytes.data(), 1, bytes.size(), input->file_) != bytes.size()) {
        return 0;
    }
    for (uint64_t i = 0; i < frame_count * 2; ++i) {
        // The cast to int16_t restores the sign: 0xFFFF becomes -1, then -1/32768. Left and right
        // stay interleaved in out, which needs room for two floats per frame.
        out[i] =
            static_cast<float>(static_cast<int16_t>(load_u16(&bytes[2 * i]))) * (1.0f / 32768.0f);
    }
    return 1;
}
