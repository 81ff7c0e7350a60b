#include "pcm_wav_input.hpp"

#include <array>
#include <cstring>
#include <vector>

namespace {

uint32_t le32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t le16(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

pcm_wav_input::pcm_wav_input(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ == nullptr) {
        error_ = "cannot open " + path;
        return;
    }
    std::array<unsigned char, 12> riff{};
    if (std::fread(riff.data(), 1, riff.size(), file_) != riff.size() ||
        std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        error_ = "not a RIFF/WAVE file";
        return;
    }
    bool have_format = false;
    std::array<unsigned char, 8> chunk{};
    while (std::fread(chunk.data(), 1, chunk.size(), file_) == chunk.size()) {
        const uint32_t size = le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            std::vector<unsigned char> format(size);
            if (size < 16 || std::fread(format.data(), 1, size, file_) != size) {
                error_ = "short fmt chunk";
                return;
            }
            if (le16(&format[0]) != 1 || le16(&format[2]) != 2 || le32(&format[4]) != 44100 ||
                le16(&format[14]) != 16) {
                error_ = "the input must be 44,100 Hz 16-bit stereo PCM";
                return;
            }
            have_format = true;
            if (size % 2 != 0) {
                std::fseek(file_, 1, SEEK_CUR);
            }
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            if (!have_format) {
                error_ = "data chunk before fmt chunk";
                return;
            }
            data_offset_ = static_cast<uint64_t>(std::ftell(file_));
            data_bytes_ = size;
            return;
        } else if (std::fseek(file_, static_cast<long>(size + size % 2), SEEK_CUR) != 0) {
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
    if (std::fseek(input->file_, static_cast<long>(input->data_offset_ + start_frame * 4),
                   SEEK_SET) != 0) {
        return 0;
    }
    std::vector<unsigned char> bytes(frame_count * 4);
    if (std::fread(bytes.data(), 1, bytes.size(), input->file_) != bytes.size()) {
        return 0;
    }
    for (uint64_t i = 0; i < frame_count * 2; ++i) {
        out[i] = static_cast<float>(static_cast<int16_t>(le16(&bytes[2 * i]))) * (1.0f / 32768.0f);
    }
    return 1;
}
