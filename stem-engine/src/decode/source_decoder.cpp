#include "decode/source_decoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "decode/media_input.hpp"
#include "decode/ogg_pages.hpp"
#include "decode/sample_convert.hpp"
#include "decode/stated_length.hpp"
#include "stem_engine/log.hpp"

namespace stem_engine {
namespace {

bool allowed_codec(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_PCM_S8:
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S16BE:
        case AV_CODEC_ID_PCM_U16LE:
        case AV_CODEC_ID_PCM_U16BE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S24BE:
        case AV_CODEC_ID_PCM_U24LE:
        case AV_CODEC_ID_PCM_U24BE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_S32BE:
        case AV_CODEC_ID_PCM_U32LE:
        case AV_CODEC_ID_PCM_U32BE:
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64LE:
        case AV_CODEC_ID_PCM_F64BE:
        case AV_CODEC_ID_PCM_ALAW:
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_PCM_S16LE_PLANAR:
        case AV_CODEC_ID_PCM_S24LE_PLANAR:
        case AV_CODEC_ID_PCM_S32LE_PLANAR:
        case AV_CODEC_ID_PCM_S8_PLANAR:
        case AV_CODEC_ID_ADPCM_MS:
        case AV_CODEC_ID_ADPCM_IMA_WAV:
        case AV_CODEC_ID_ADPCM_IMA_QT:
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_ALAC:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_VORBIS:
        case AV_CODEC_ID_OPUS:
            return true;
        default:
            return false;
    }
}

std::uint64_t saturate(double frames) {
    if (std::isnan(frames) || frames < 0.0) return 0;
    if (frames >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

}  // namespace

std::uint64_t selection_start_frame(double seconds, std::uint32_t rate) {
    return saturate(std::floor(seconds * static_cast<double>(rate)));
}
std::uint64_t selection_end_frame(double seconds, std::uint32_t rate) {
    return saturate(std::ceil(seconds * static_cast<double>(rate)));
}

struct SourceDecoder::State {
    MediaInput input;
    AVStream* stream = nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    std::uint32_t rate = 0;
    std::optional<std::uint64_t> declared_frames;
    std::uint64_t start_frame = 0;
    std::optional<std::uint64_t> end_frame;
    // The last frame of the stream when the decoder would go on past it (AAC's padding).
    std::optional<std::uint64_t> stream_end;
    // The decoder hands the skip-samples side data on instead of applying it: the start skip
    // is taken here and the stream ends at `stream_end` (Vorbis, below).
    bool manual_skip = false;
    // Frames at the start the decoder gives that the audio does not hold; counted down.
    std::uint64_t lead_in = 0;
    std::vector<float> left, right;  // one converted block, reused

    // Per run
    std::uint64_t cursor = 0;
    std::uint64_t kept = 0;
    float span = 0.0f;
    bool report_progress = false;
    bool reached_end = false;

    explicit State(MediaInput in) : input(std::move(in)) {}

    std::expected<void, std::string> take_frame(const AVFrame& frame,
                                                const SourceDecoder::ProgressSink& progress,
                                                const SourceDecoder::BlockSink& sink);
    // Receives every frame the decoder has ready; false when the loop should stop early.
    std::expected<void, std::string> drain(AVFrame* frame,
                                           const SourceDecoder::ProgressSink& progress,
                                           const SourceDecoder::BlockSink& sink);
};

SourceDecoder::SourceDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
SourceDecoder::~SourceDecoder() = default;
SourceDecoder::SourceDecoder(SourceDecoder&&) noexcept = default;
SourceDecoder& SourceDecoder::operator=(SourceDecoder&&) noexcept = default;

std::uint32_t SourceDecoder::source_rate() const {
    return state_->rate;
}

std::expected<SourceDecoder, std::string> SourceDecoder::open(const std::string& path,
                                                              std::optional<Selection> selection) {
    auto input = MediaInput::open(path, true);
    if (!input) {
        if (input.error().kind == MediaOpenFailure::Kind::cannot_open)
            return std::unexpected("Failed to open '" + path + "': " + input.error().text);
        if (input.error().kind == MediaOpenFailure::Kind::refused)
            return std::unexpected(input.error().text);
        return std::unexpected("Unsupported or unreadable audio file: " + input.error().text);
    }
    auto state = std::make_unique<State>(std::move(*input));
    state->stream = state->input.first_audio_stream();
    if (!state->stream) return std::unexpected("No audio track found in file");
    const AVCodecParameters* params = state->stream->codecpar;
    if (params->sample_rate <= 0)
        return std::unexpected("Audio file does not declare a sample rate");
    // A hostile header could declare any rate; refuse before anything is sized from it.
    if (params->sample_rate < static_cast<int>(kMinSourceRate) ||
        params->sample_rate > static_cast<int>(kMaxSourceRate))
        return std::unexpected("Unsupported or unreadable audio file: sample rate " +
                               std::to_string(params->sample_rate) +
                               " Hz is outside 1000-768000 Hz");
    state->rate = static_cast<std::uint32_t>(params->sample_rate);
    // Frames from the stream's length in its time base, less the encoder delay and padding.
    if (const auto stated =
            stated_decode_length(path, *state->stream, state->input.format()->metadata)) {
        state->declared_frames = stated->frames;
        state->lead_in = stated->lead_in;
    }
    // AAC in MP4 states its length exactly (the edit list, else the track's duration), but
    // FFmpeg's decoder leaves the encoder's padding after it: the stream ends there.
    const std::string_view demuxer = state->input.format()->iformat->name;
    if (params->codec_id == AV_CODEC_ID_AAC && demuxer.starts_with("mov"))
        state->stream_end = state->declared_frames;
    // A Vorbis stream ends at its last page's granule position, which the stated length is.
    // FFmpeg's Ogg reader makes the end trim from the packets' durations and counts one for
    // the first audio packet, which gives no audio; a later page's granule puts that right,
    // but when the first audio page is also the last (a stream shorter than one page) the
    // trim is one short block too long: the stream loses its last 128 frames (or keeps 64
    // too many). Then the decoder hands its trims on, and the stream is cut here.
    if (params->codec_id == AV_CODEC_ID_VORBIS && state->declared_frames &&
        vorbis_audio_is_one_page(path)) {
        state->stream_end = state->declared_frames;
        state->manual_skip = true;
    }
    if (selection) {
        state->start_frame = selection_start_frame(selection->start_seconds, state->rate);
        state->end_frame = selection_end_frame(selection->end_seconds, state->rate);
    }

    // Opus is decoded by FFmpeg's own decoder (never an external library's).
    const AVCodec* decoder = !allowed_codec(params->codec_id) ? nullptr
                             : params->codec_id == AV_CODEC_ID_OPUS
                                 ? avcodec_find_decoder_by_name("opus")
                                 : avcodec_find_decoder(params->codec_id);
    if (!decoder) {
        const char* name = avcodec_get_name(params->codec_id);
        return std::unexpected(std::string("Failed to create audio decoder: unsupported codec ") +
                               (name ? name : "unknown"));
    }
    state->codec.reset(avcodec_alloc_context3(decoder));
    if (!state->codec)
        return std::unexpected("Failed to create audio decoder: " + av_error_text(AVERROR(ENOMEM)));
    int rc = avcodec_parameters_to_context(state->codec.get(), params);
    if (rc >= 0) {
        // The decoder removes the encoder delay and padding the file declares (the packets'
        // skip-samples side data, the stream's initial padding), so the decoded audio lines
        // up sample for sample with a gapless decode of the song.
        state->codec->pkt_timebase = state->stream->time_base;
        if (state->manual_skip) state->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        rc = avcodec_open2(state->codec.get(), decoder, nullptr);
    }
    if (rc < 0) return std::unexpected("Failed to create audio decoder: " + av_error_text(rc));
    return SourceDecoder(std::move(state));
}

std::expected<void, std::string> SourceDecoder::State::take_frame(
    const AVFrame& frame, const SourceDecoder::ProgressSink& progress,
    const SourceDecoder::BlockSink& sink) {
    if (frame.ch_layout.nb_channels <= 0 || frame.nb_samples <= 0) return {};
    // FFmpeg follows a chained stream's new parameters itself; a new rate is the one change
    // the rest of the job cannot follow.
    if (frame.sample_rate > 0 && static_cast<std::uint32_t>(frame.sample_rate) != rate)
        return std::unexpected("The audio changes sample rate part-way through (" +
                               std::to_string(rate) + " Hz to " +
                               std::to_string(frame.sample_rate) + " Hz), which is not supported");
    if (!frame_to_stereo(frame, left, right))
        return std::unexpected("Failed to decode audio: unsupported sample format");
    if (manual_skip) {
        // Only the frames to skip at the start are taken; the end is `stream_end`.
        if (const AVFrameSideData* skip =
                av_frame_get_side_data(&frame, AV_FRAME_DATA_SKIP_SAMPLES);
            skip && skip->size >= 4)
            lead_in += AV_RL32(skip->data);
    }
    const std::uint64_t lead = std::min<std::uint64_t>(lead_in, left.size());
    lead_in -= lead;
    std::uint64_t n = left.size() - lead;
    if (n == 0) return {};
    const std::uint64_t c = cursor;
    if (stream_end) {
        n = std::min(n, *stream_end - std::min(*stream_end, c));
        if (c + n >= *stream_end) reached_end = true;
        if (n == 0) return {};
    }
    const std::uint64_t from = std::max(start_frame, c);
    const std::uint64_t to = end_frame ? std::min(*end_frame, c + n) : c + n;
    cursor = c + n;
    if (from < to) {
        const std::size_t offset = static_cast<std::size_t>(lead + from - c);
        const std::size_t count = static_cast<std::size_t>(to - from);
        kept += count;
        if (auto handed = sink(std::span<const float>(left).subspan(offset, count),
                               std::span<const float>(right).subspan(offset, count));
            !handed)
            return handed;
    }
    if (report_progress) {
        const float done = cursor > start_frame ? static_cast<float>(cursor - start_frame) : 0.0f;
        progress(std::min(done / span * 100.0f, 100.0f) * 0.05f);
    }
    if (end_frame && cursor >= *end_frame) reached_end = true;
    return {};
}

std::expected<void, std::string> SourceDecoder::State::drain(
    AVFrame* frame, const SourceDecoder::ProgressSink& progress,
    const SourceDecoder::BlockSink& sink) {
    while (!reached_end) {
        int rc = avcodec_receive_frame(codec.get(), frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc == AVERROR_INVALIDDATA) {
            log_line(LogLevel::warn, kEngineTarget,
                     "Skipping corrupt audio packet: " + av_error_text(rc));
            continue;
        }
        if (rc < 0) return std::unexpected("Failed to decode audio: " + av_error_text(rc));
        auto taken = take_frame(*frame, progress, sink);
        av_frame_unref(frame);
        if (!taken) return taken;
    }
    return {};
}

std::expected<std::uint64_t, JobError> SourceDecoder::run(const std::atomic<bool>& cancel,
                                                          const ProgressSink& progress,
                                                          const BlockSink& sink) {
    State& s = *state_;
    const std::uint64_t end_value = s.end_frame ? *s.end_frame : s.declared_frames.value_or(0);
    s.span = static_cast<float>(s.end_frame ? *s.end_frame - std::min(*s.end_frame, s.start_frame)
                                            : s.declared_frames.value_or(0));
    s.report_progress = end_value > s.start_frame;
    s.cursor = s.kept = 0;
    s.reached_end = false;

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return std::unexpected(
            job_failed("Failed to decode audio: " + av_error_text(AVERROR(ENOMEM))));
    const int stream_index = s.stream->index;
    while (!s.reached_end) {
        if (cancel.load()) return std::unexpected(job_cancelled());
        int rc = av_read_frame(s.input.format(), packet.get());
        if (rc == AVERROR_EOF) break;
        if (rc < 0)
            return std::unexpected(job_failed("Failed to read audio packet: " + av_error_text(rc)));
        if (packet->stream_index != stream_index) {
            av_packet_unref(packet.get());
            continue;
        }
        rc = avcodec_send_packet(s.codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc == AVERROR_INVALIDDATA) {
            log_line(LogLevel::warn, kEngineTarget,
                     "Skipping corrupt audio packet: " + av_error_text(rc));
            continue;
        }
        if (rc < 0 && rc != AVERROR(EAGAIN))
            return std::unexpected(job_failed("Failed to decode audio: " + av_error_text(rc)));
        if (auto drained = s.drain(frame.get(), progress, sink); !drained)
            return std::unexpected(job_failed(drained.error()));
    }
    if (!s.reached_end) {
        // The decoder still holds the last frames of MP3, AAC and Vorbis streams.
        int rc = avcodec_send_packet(s.codec.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF)
            return std::unexpected(job_failed("Failed to decode audio: " + av_error_text(rc)));
        if (auto drained = s.drain(frame.get(), progress, sink); !drained)
            return std::unexpected(job_failed(drained.error()));
    }
    return s.kept;
}

}  // namespace stem_engine
