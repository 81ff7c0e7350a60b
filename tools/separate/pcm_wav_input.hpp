// A 44,100 Hz 16-bit stereo PCM WAV file as the engine's input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class pcm_wav_input {
public:
    // Opens and checks the file; error() tells why when it is not usable.
    explicit pcm_wav_input(const std::string& path);
    ~pcm_wav_input();
    pcm_wav_input(const pcm_wav_input&) = delete;
    pcm_wav_input& operator=(const pcm_wav_input&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    uint64_t frames() const { return data_bytes_ / 4; }

    // The engine's read callback: frames as floats, each sample x 2^-15.
    static int read(void* user, uint64_t start_frame, uint64_t frame_count, float* out);

private:
    std::FILE* file_ = nullptr;
    uint64_t data_offset_ = 0;
    uint64_t data_bytes_ = 0;
    std::string error_;
};
