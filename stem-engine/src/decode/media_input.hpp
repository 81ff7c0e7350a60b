#pragma once
// Opens an audio file for FFmpeg without letting FFmpeg touch the file system: we open
// the file, FFmpeg reads it through our I/O callbacks, only the listed containers are
// probed, and any attempt to open another file or URL (playlists, references) is refused.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVStream;

namespace stem_engine {

struct MediaOpenFailure {
    // refused: the program's own readers refuse the file as the page does; the text is the
    // whole sentence shown.
    enum class Kind { cannot_open, unrecognised, refused } kind;
    std::string text;  // the system's or FFmpeg's description, or the page's sentence
};

// The extension FFmpeg gets as a format hint: after the last dot of the file name, unless
// that dot starts the name. Empty when there is none.
std::string extension_hint(const std::string& path);

// FFmpeg's description of an error code.
std::string av_error_text(int code);

class MediaInput {
public:
    ~MediaInput();
    MediaInput(MediaInput&&) noexcept;
    MediaInput& operator=(MediaInput&&) noexcept;

    // read_stream_info fills codec parameters the container header leaves out (ADTS AAC,
    // MPEG audio); the probe for a duration does without it. A PCM or float WAV's stream
    // takes its codec, width and length from the file's own format chunk (source_head.hpp).
    static std::expected<MediaInput, MediaOpenFailure> open(const std::string& path,
                                                            bool read_stream_info);

    AVFormatContext* format() const;
    // The first audio stream (cover art comes as a video stream), or null.
    AVStream* first_audio_stream() const;

private:
    struct State;
    explicit MediaInput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace stem_engine
