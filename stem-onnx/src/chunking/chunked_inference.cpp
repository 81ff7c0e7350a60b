/*
 * Separates a track of arbitrary length with a model that takes a fixed number of frames. For each
 * segment, run_chunked_inference reads the samples, runs the model, adds the weighted output to
 * running sums, writes the frames that no later segment will touch, and shifts the rest to the
 * front for the next round. That order is fixed, because the sums carry state from one segment to
 * the next. Audio is planar in memory, one channel of one stem after another, and becomes
 * interleaved stereo only when it is appended to a stem's writer.
 */
#include "chunking/chunked_inference.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "wav_format/wav_format.hpp"

namespace stem_onnx {

namespace {

constexpr std::size_t kPlanes = kModelStems * kChannels;
constexpr std::size_t kSegment = kSegmentFrames;
// Maps 16-bit samples to the range from -1.0 up to just below 1.0: -32768 becomes -1.0 and 16384
// becomes 0.5.
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr float kWeightFloor = 1e-8f;
// In bytes, for each stem's pending buffer. A flush needs more than this, so an empty buffer is
// flushed after 4,096 frames of 8 bytes, at 32,768.
constexpr std::size_t kFlushThreshold = 32'767;

// The working buffers of one call, created once and reused for every segment.
struct Buffers {
    std::vector<float> weights = fade_weights();
    std::vector<float> accumulator = std::vector<float>(kPlanes * kSegment, 0.0f);
    std::vector<float> weight_sum = std::vector<float>(kSegment, 0.0f);
    std::vector<float> input = std::vector<float>(kChannels * kSegment, 0.0f);
    // Planes are packed at span.emit frames each, not at kSegment, so blend_segment and
    // write_finished must be given the same emit. With an emit of 42,015, plane 1 starts at
    // element 42,015.
    std::vector<float> finished = std::vector<float>(kPlanes * kSegment, 0.0f);
};

std::expected<void, std::string> read_segment(PreparedWavReader& wav, const SegmentSpan& span,
                                              std::vector<float>& input) {
    // A frame is 4 bytes, two 16-bit samples, so frame 257,985 lies 1,031,940 bytes into the data.
    // The explicit seek is needed because segments overlap and the next one starts before the end
    // of the last read.
    if (auto sought = wav.reader.seek(wav.data_offset + 4 * span.start); !sought)
        return std::unexpected("Failed to read input WAV: " + sought.error());
    wav.scratch.resize(4 * span.length);
    if (!wav.reader.read_exact(wav.scratch.data(), wav.scratch.size()))
        return std::unexpected("Truncated data chunk");
    float* left = input.data();
    float* right = input.data() + kSegment;
    for (std::size_t i = 0; i < span.length; ++i) {
        left[i] = static_cast<float>(wav_format::load_s16(&wav.scratch[4 * i])) * kSampleScale;
        right[i] = static_cast<float>(wav_format::load_s16(&wav.scratch[4 * i + 2])) * kSampleScale;
    }
    // A short segment is padded with silence, never with the audio that follows.
    std::fill(left + span.length, left + kSegment, 0.0f);
    std::fill(right + span.length, right + kSegment, 0.0f);
    return {};
}

// Adds one model output to the sums, then divides the first span.emit frames by the weight
// gathered there. The division restores full level where only one segment contributes: at the very
// start of the track the sample is multiplied by the smallest ramp weight and divided by it again.
// Padding beyond span.length is left out of both sums.
void blend_segment(std::span<const float> output, const SegmentSpan& span, Buffers& buffers) {
    for (std::size_t plane = 0; plane < kPlanes; ++plane) {
        const float* source = output.data() + plane * kSegment;
        float* target = buffers.accumulator.data() + plane * kSegment;
        for (std::size_t i = 0; i < span.length; ++i) target[i] += source[i] * buffers.weights[i];
    }
    for (std::size_t i = 0; i < span.length; ++i) buffers.weight_sum[i] += buffers.weights[i];
    for (std::size_t plane = 0; plane < kPlanes; ++plane) {
        const float* sums = buffers.accumulator.data() + plane * kSegment;
        float* finished = buffers.finished.data() + plane * span.emit;
        for (std::size_t i = 0; i < span.emit; ++i)
            finished[i] = sums[i] / std::max(buffers.weight_sum[i], kWeightFloor);
    }
}

// Stem files hold little-endian floats, which is this processor's own layout.
static_assert(std::endian::native == std::endian::little);

// Appends frames [first, first + count) of one stem to its writer's pending bytes.
void append_frames(std::vector<unsigned char>& pending, const float* left, const float* right,
                   std::size_t first, std::size_t count) {
    const std::size_t at = pending.size();
    // Resize before taking the pointer, since growing the vector may move its storage.
    pending.resize(at + 8 * count);
    unsigned char* out = pending.data() + at;
    for (std::size_t i = first; i < first + count; ++i, out += 8) {
        std::memcpy(out, &left[i], 4);
        std::memcpy(out + 4, &right[i], 4);
    }
}

std::expected<void, std::string> write_finished(const Buffers& buffers, std::uint64_t emit,
                                                StemWriterSet& outputs) {
    for (std::size_t stem = 0; stem < outputs.writers.size(); ++stem) {
        StemFileWriter& writer = outputs.writers[stem];
        // Checked before anything is appended, so a stem cannot receive more frames than its
        // writer expects.
        if (writer.written_frames + emit > writer.expected_frames)
            return std::unexpected("internal error: stem frames out of range");
        const float* left = buffers.finished.data() + (2 * stem) * emit;
        const float* right = buffers.finished.data() + (2 * stem + 1) * emit;
        // Frame by frame, the pending bytes are flushed as soon as they exceed the
        // threshold; the frames up to that point are appended in one go.
        for (std::size_t i = 0; i < emit;) {
            // The smallest number of 8-byte frames that takes the buffer over the threshold. With
            // 100 bytes pending it is 32,667 / 8 + 1 = 4,084, giving 32,772 bytes; one frame fewer
            // would stop at 32,764. The buffer must hold no more than the threshold here, or the
            // unsigned subtraction wraps around.
            const std::size_t until_flush = (kFlushThreshold - writer.pending.size()) / 8 + 1;
            const std::size_t count = std::min<std::size_t>(emit - i, until_flush);
            append_frames(writer.pending, left, right, i, count);
            i += count;
            if (writer.pending.size() > kFlushThreshold) {
                if (auto flushed = flush_pending(writer); !flushed) return flushed;
            }
        }
        writer.written_frames += emit;
    }
    return {};
}

// Keeps the overlap for the next segment: entry i then belongs to its position i.
void carry_overlap(Buffers& buffers) {
    constexpr std::size_t kOverlap = kSegment - kStrideFrames;
    for (std::size_t plane = 0; plane < kPlanes; ++plane) {
        float* values = buffers.accumulator.data() + plane * kSegment;
        // A forward copy within the same plane is valid because the destination begins before the
        // source range. The frames overwritten at the front have already been written out.
        std::copy(values + kStrideFrames, values + kSegment, values);
        // The tail must be cleared, because blend_segment adds to what is there and would
        // otherwise mix old audio into the next segment.
        std::fill(values + kOverlap, values + kSegment, 0.0f);
    }
    float* sums = buffers.weight_sum.data();
    std::copy(sums + kStrideFrames, sums + kSegment, sums);
    std::fill(sums + kOverlap, sums + kSegment, 0.0f);
}

}  // namespace

std::vector<float> fade_weights() {
    std::vector<float> weights(kSegment, 1.0f);
    constexpr float kRamp = static_cast<float>(kOverlapFrames - 1);
    for (std::size_t i = 0; i < kOverlapFrames; ++i) {
        // The lower bound affects only position 0, which gets 1/85,994 instead of 0. A zero weight
        // there would lose the first and last sample of a full-length segment, and with them the
        // first frame of the track.
        const float weight = std::max(static_cast<float>(i) / kRamp, 1.0f / kRamp);
        weights[i] = weight;
        weights[kSegment - 1 - i] = weight;
    }
    return weights;
}

std::uint64_t segment_count(std::uint64_t total_frames) {
    // Rounds up, with at least one segment: 257,985 frames give 1, and 257,986 give 2. Zero frames
    // also give 1, which is why run_chunked_inference rejects an empty track itself.
    return std::max<std::uint64_t>((total_frames + kStrideFrames - 1) / kStrideFrames, 1);
}

SegmentSpan segment_span(std::uint64_t index, std::uint64_t total_frames) {
    const std::uint64_t start = kStrideFrames * index;
    const std::uint64_t end = std::min(start + kSegmentFrames, total_frames);
    const std::uint64_t length = end > start ? end - start : 0;
    // A segment that is not the last emits one stride, because the next one still adds to
    // everything after that. The last emits all it has. For 300,000 frames the two segments emit
    // 257,985 and 42,015, which add up to the total.
    const bool last = index + 1 == segment_count(total_frames);
    return {start, length, last ? length : kStrideFrames};
}

std::expected<void, stem_engine::JobError> run_chunked_inference(
    std::uint64_t total_frames, PreparedWavReader& reader, OnnxModel& model, StemWriterSet& outputs,
    const std::atomic<bool>& cancel, const std::function<void(float)>& progress) {
    if (total_frames == 0)
        return std::unexpected(stem_engine::job_failed("Prepared input has no audio"));
    const std::uint64_t segments = segment_count(total_frames);
    Buffers buffers;
    std::uint64_t emitted = 0;

    for (std::uint64_t index = 0; index < segments; ++index) {
        // Relaxed order is enough, since the flag is only polled and no other data is read on the
        // strength of it.
        if (cancel.load(std::memory_order_relaxed))
            return std::unexpected(stem_engine::job_cancelled());
        const SegmentSpan span = segment_span(index, total_frames);
        // Guards the raw pointer writes in read_segment: the right channel starts at kSegment, so
        // the input must hold kSegment plus the span's length.
        if (span.start + span.length > reader.frame_count || span.length > kSegment ||
            buffers.input.size() < span.length + kSegment)
            return std::unexpected(
                stem_engine::job_failed("internal error: WAV span out of range"));
        if (auto read = read_segment(reader, span, buffers.input); !read)
            return std::unexpected(stem_engine::job_failed(read.error()));
        if (2 * model.segment_frames != buffers.input.size())
            return std::unexpected(
                stem_engine::job_failed("internal error: segment length mismatch"));

        {
            auto output = run_segment(model, buffers.input);
            if (!output) return std::unexpected(stem_engine::job_failed(output.error()));
            blend_segment(output->values(), span, buffers);
        }  // the runtime's output is released here

        if (auto written = write_finished(buffers, span.emit, outputs); !written)
            return std::unexpected(stem_engine::job_failed(written.error()));
        emitted += span.emit;
        // Skipped after the last segment, as nothing is left to blend with.
        if (index + 1 < segments) carry_overlap(buffers);
        if (progress) progress(static_cast<float>(index + 1) / static_cast<float>(segments));
    }
    // Bytes at or below the flush threshold may still be pending in the writers on return, so this
    // counts frames handed over, not frames flushed. The caller still has to finish the outputs.
    if (emitted != total_frames)
        return std::unexpected(stem_engine::job_failed("internal error: wrote " +
                                                       std::to_string(emitted) + " frames of " +
                                                       std::to_string(total_frames)));
    return {};
}

}  // namespace stem_onnx
