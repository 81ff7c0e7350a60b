#pragma once
// What the program's own readers make of a source's head before FFmpeg opens it, so the
// splitter takes or refuses a file as the page's audio input does: a PCM or float WAV is
// read by its own format chunk (the extensible form's sub-format and container width, which
// FFmpeg misreads when the valid bits are fewer than the container's), A-law and µ-law WAV,
// a WAV whose data chunk states no bytes, and µ-law or A-law AIFF-C are refused with the
// page's sentences, and contents that open no audio format are named as the page names them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace stem_engine {

// A PCM (format 1) or IEEE float (format 3) WAV as its own chunks state it.
struct PcmWavHead {
    std::uint16_t format = 1;  // the extensible form resolved to its sub-format
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t container_bits = 0;  // the width each sample takes in the file
    std::uint64_t data_offset = 0;
    std::uint64_t data_bytes = 0;  // the stated size, cut at the end of the file
};

struct SourceHead {
    // The first bytes open a container the page knows (WAV, AIFF, CAF, FLAC, Ogg, MPEG audio
    // or ADTS, ISO media, Matroska): when FFmpeg cannot read such a file its own reason is
    // told; otherwise the file is named as no audio at all.
    bool known_container = false;
    std::optional<PcmWavHead> pcm_wav;
};

// The page's sentence for contents that open no audio format this program reads.
std::string not_audio_text();

// Reads the head of the file open at `fd` (from its start, with pread), or the sentence a
// refused file is shown with.
std::expected<SourceHead, std::string> read_source_head(int fd);

}  // namespace stem_engine
