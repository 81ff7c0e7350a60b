#include "decode/media_input.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>

#include "decode/source_head.hpp"
#include "stem_engine/buffered_file.hpp"
#include "stem_engine/location.hpp"
#include "stem_engine/log.hpp"

namespace stem_engine {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// The most FFmpeg may allocate at once. Reading audio never needs more than a few MiB in one
// block, but its demuxers size some blocks from what a file declares (a WAV's LIST/INFO entry
// of 1.8 GB in a 1 KB file asked for 1.6 GB): such a file is refused instead.
constexpr std::size_t kMaxFfmpegBlock = 256u * 1024 * 1024;
// FFmpeg demuxer names: WAV, AIFF, CAF, FLAC, MPEG audio, ADTS AAC, ISO media, Ogg, Matroska/WebM.
constexpr const char* kFormatWhitelist = "wav,aiff,caf,flac,mp3,aac,mov,ogg,matroska";
// Decoders stream-info reading may open.
constexpr const char* kCodecWhitelist =
    "pcm_s8,pcm_u8,pcm_s16le,pcm_s16be,pcm_u16le,pcm_u16be,pcm_s24le,pcm_s24be,pcm_u24le,pcm_u24be,"
    "pcm_s32le,pcm_s32be,pcm_u32le,pcm_u32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be,pcm_alaw,pcm_"
    "mulaw,"
    "pcm_s16le_planar,pcm_s24le_planar,pcm_s32le_planar,pcm_s8_planar,adpcm_ms,adpcm_ima_wav,adpcm_"
    "ima_qt,"
    "mp1,mp1float,mp2,mp2float,mp3,mp3float,aac,aac_fixed,alac,flac,vorbis,opus";

int read_packet(void* opaque, std::uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    while (true) {
        ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        return static_cast<int>(n);
    }
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    off_t result = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return result < 0 ? AVERROR(errno) : result;
}

// FFmpeg's own warnings and errors go to our log as debug lines instead of stderr.
void forward_ffmpeg_log(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    int print_prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &print_prefix);
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty()) log_line(LogLevel::debug, kEngineTarget, text);
}

// The codec of a PCM or float WAV by the width its samples take in the file.
AVCodecID pcm_codec(const PcmWavHead& wav) {
    if (wav.format == 3) {
        if (wav.container_bits == 32) return AV_CODEC_ID_PCM_F32LE;
        if (wav.container_bits == 64) return AV_CODEC_ID_PCM_F64LE;
        return AV_CODEC_ID_NONE;
    }
    switch (wav.container_bits) {
        case 8:
            return AV_CODEC_ID_PCM_U8;
        case 16:
            return AV_CODEC_ID_PCM_S16LE;
        case 24:
            return AV_CODEC_ID_PCM_S24LE;
        case 32:
            return AV_CODEC_ID_PCM_S32LE;
        default:
            return AV_CODEC_ID_NONE;
    }
}

// FFmpeg's WAV reader takes an extensible file's valid bits for its width: 24 valid bits in
// 32-bit containers became a 24-bit float codec and a length a third too long. The format
// chunk's own container width and sub-format decide here.
void correct_pcm_wav(AVStream& stream, const PcmWavHead& wav) {
    const AVCodecID codec = pcm_codec(wav);
    if (codec == AV_CODEC_ID_NONE || wav.sample_rate == 0) return;
    AVCodecParameters& params = *stream.codecpar;
    if (params.codec_type != AVMEDIA_TYPE_AUDIO) return;
    const int bytes = wav.container_bits / 8;
    params.codec_id = codec;
    params.bits_per_coded_sample = wav.container_bits;
    params.block_align = bytes * wav.channels;
    params.bit_rate = std::int64_t(wav.sample_rate) * params.block_align * 8;
    const auto frames = std::int64_t(wav.data_bytes / std::uint64_t(params.block_align));
    stream.duration = av_rescale_q(frames, AVRational{1, int(wav.sample_rate)}, stream.time_base);
}

int refuse_io_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string extension_hint(const std::string& path) {
    std::size_t name_start = path.find_last_of("/\\");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name_start) return {};
    return path.substr(dot + 1);
}

struct MediaInput::State {
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    ~State() {
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) ::close(fd);
    }
};

MediaInput::MediaInput(std::unique_ptr<State> state) : state_(std::move(state)) {}
MediaInput::~MediaInput() = default;
MediaInput::MediaInput(MediaInput&&) noexcept = default;
MediaInput& MediaInput::operator=(MediaInput&&) noexcept = default;

AVFormatContext* MediaInput::format() const {
    return state_->format;
}

AVStream* MediaInput::first_audio_stream() const {
    for (unsigned i = 0; i < state_->format->nb_streams; ++i)
        if (state_->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return state_->format->streams[i];
    return nullptr;
}

std::expected<MediaInput, MediaOpenFailure> MediaInput::open(const std::string& path,
                                                             bool read_stream_info) {
    using Kind = MediaOpenFailure::Kind;
    static std::once_flag log_routed;
    std::call_once(log_routed, [] {
        av_log_set_callback(forward_ffmpeg_log);
        av_max_alloc(kMaxFfmpegBlock);
    });
    auto state = std::make_unique<State>();
    // A NUL inside the path (a decoded "%00") names no file.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(MediaOpenFailure{Kind::cannot_open, system_error_text(ENOENT)});
    state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (state->fd < 0)
        return std::unexpected(MediaOpenFailure{Kind::cannot_open, system_error_text(errno)});
    struct stat st {};
    if (::fstat(state->fd, &st) != 0)
        return std::unexpected(MediaOpenFailure{Kind::cannot_open, system_error_text(errno)});
    if (S_ISDIR(st.st_mode))
        return std::unexpected(MediaOpenFailure{Kind::cannot_open, system_error_text(EISDIR)});

    auto head = read_source_head(state->fd);
    if (!head) return std::unexpected(MediaOpenFailure{Kind::refused, head.error()});

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return std::unexpected(
            MediaOpenFailure{Kind::unrecognised, av_error_text(AVERROR(ENOMEM))});
    state->io =
        avio_alloc_context(buffer, kIoBufferBytes, 0, &state->fd, read_packet, nullptr, seek);
    if (!state->io) {
        av_free(buffer);
        return std::unexpected(
            MediaOpenFailure{Kind::unrecognised, av_error_text(AVERROR(ENOMEM))});
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return std::unexpected(
            MediaOpenFailure{Kind::unrecognised, av_error_text(AVERROR(ENOMEM))});
    format->pb = state->io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = refuse_io_open;
    format->format_whitelist = av_strdup(kFormatWhitelist);
    format->codec_whitelist = av_strdup(kCodecWhitelist);
    format->protocol_whitelist = av_strdup("none");

    // Only the extension reaches FFmpeg, as a probe hint; never the path itself.
    std::string ext = extension_hint(path);
    if (utf8_lossy(ext) != ext) ext.clear();  // only a hint that is valid text
    std::string hint = ext.empty() ? std::string() : "source." + ext;
    // Contents of no known container are named as the page names them, whatever FFmpeg's
    // probe made of them.
    const auto unrecognised = [&](int rc) {
        return MediaOpenFailure{Kind::unrecognised,
                                head->known_container ? av_error_text(rc) : not_audio_text()};
    };
    int rc = avformat_open_input(&format, hint.c_str(), nullptr, nullptr);
    if (rc < 0) return std::unexpected(unrecognised(rc));  // format freed
    state->format = format;
    if (read_stream_info) {
        rc = avformat_find_stream_info(format, nullptr);
        if (rc < 0) return std::unexpected(unrecognised(rc));
    }
    MediaInput input(std::move(state));
    if (AVStream* stream = input.first_audio_stream()) {
        if (head->pcm_wav && std::string_view(format->iformat->name) == "wav")
            correct_pcm_wav(*stream, *head->pcm_wav);
        // A file FFmpeg opened only by its name's hint (a ZIP named ".flac") is no audio.
        if (!head->known_container && stream->codecpar->sample_rate <= 0)
            return std::unexpected(MediaOpenFailure{Kind::unrecognised, not_audio_text()});
    } else if (!head->known_container) {
        return std::unexpected(MediaOpenFailure{Kind::unrecognised, not_audio_text()});
    }
    return input;
}

}  // namespace stem_engine
