/*
 * Queues decoded samples per channel until a whole chunk is ready, resamples it and passes the
 * result to the writer. Calls to push come first, then finish flushes the tail and tops the output
 * up to the expected count. Both store through write_resampled_frames and share delay_frames_, so
 * the latency is cut once over the whole stream and not once per chunk.
 */
#include "resample/job_resampler.hpp"

namespace stem_engine {

std::uint64_t expected_output_frames(std::uint64_t kept_frames, std::uint32_t source_rate) {
    if (source_rate == 0) return 0;
    // The product is taken in 128 bits because a large frame count times the rate can overflow 64.
    // Adding half the divisor rounds to nearest: 1000 frames at 48000 give (44100000 + 24000) /
    // 48000 = 919, where the exact value is 918.75.
    unsigned __int128 numerator =
        static_cast<unsigned __int128>(kept_frames) * kPreparedRate + source_rate / 2;
    return static_cast<std::uint64_t>(numerator / source_rate);
}

std::expected<void, std::string> write_resampled_frames(PreparedInputWriter& writer,
                                                        const StereoBlock& output,
                                                        std::uint64_t& delay_frames,
                                                        std::optional<std::uint64_t> cap) {
    const std::uint64_t length = output.frames();
    // The delay can be longer than one block, so the rest carries over to the next call. With 3000
    // to skip and blocks of 2000, the first block is dropped whole and the second loses 1000.
    const std::uint64_t skip = std::min(length, delay_frames);
    delay_frames -= skip;
    std::uint64_t count = length - skip;
    if (cap) {
        const std::uint64_t stored = writer.frames_written();
        // The cap counts what the writer already holds. The comparison comes before the
        // subtraction because an unsigned difference would wrap once the writer is past the cap.
        count = std::min(count, *cap > stored ? *cap - stored : 0);
    }
    if (count == 0) return {};
    return write_prepared_frames(writer, std::span(output.left).subspan(skip, count),
                                 std::span(output.right).subspan(skip, count), count);
}

// The delay is read from the member, as the parameter has been moved from by then. This relies on
// resampler_ being declared before delay_frames_.
JobResampler::JobResampler(FftFixedInResampler resampler)
    : resampler_(std::move(resampler)), delay_frames_(resampler_.output_delay()) {}

std::expected<JobResampler, std::string> JobResampler::create(std::uint32_t source_rate) {
    auto resampler = FftFixedInResampler::create(source_rate, kPreparedRate, RESAMPLE_CHUNK_FRAMES,
                                                 RESAMPLE_SUB_CHUNKS, 2);
    if (!resampler) return std::unexpected("Failed to create resampler: " + resampler.error());
    return JobResampler(std::move(*resampler));
}

std::expected<void, std::string> JobResampler::push(std::span<const float> left,
                                                    std::span<const float> right,
                                                    PreparedInputWriter& writer) {
    pending_left_.insert(pending_left_.end(), left.begin(), left.end());
    pending_right_.insert(pending_right_.end(), right.begin(), right.end());
    std::size_t consumed = 0;
    // Only the left queue is measured, so both channels must be pushed with equal lengths. With
    // 10000 frames queued, two chunks take 8192 and 1808 wait for the next packet.
    while (pending_left_.size() - consumed >= RESAMPLE_CHUNK_FRAMES) {
        auto output =
            resampler_.process(std::span(pending_left_).subspan(consumed, RESAMPLE_CHUNK_FRAMES),
                               std::span(pending_right_).subspan(consumed, RESAMPLE_CHUNK_FRAMES));
        if (!output) return std::unexpected("Resampling failed: " + output.error());
        // No cap here: the expected total is first worked out in finish.
        if (auto written = write_resampled_frames(writer, *output, delay_frames_, std::nullopt);
            !written)
            return written;
        consumed += RESAMPLE_CHUNK_FRAMES;
    }
    // The remainder moves to the front once per packet.
    pending_left_.erase(pending_left_.begin(),
                        pending_left_.begin() + static_cast<std::ptrdiff_t>(consumed));
    pending_right_.erase(pending_right_.begin(),
                         pending_right_.begin() + static_cast<std::ptrdiff_t>(consumed));
    return {};
}

std::expected<void, JobError> JobResampler::finish(PreparedInputWriter& writer,
                                                   std::uint64_t kept_frames,
                                                   std::uint32_t source_rate,
                                                   const std::atomic<bool>& cancel) {
    const std::uint64_t expected = expected_output_frames(kept_frames, source_rate);
    // Checked before flushing, since the cap can only hold back new frames, not take back stored
    // ones.
    if (writer.frames_written() > expected)
        return std::unexpected(
            job_failed("Resampling produced more frames than the selected source duration"));
    // After push, less than one chunk is left here.
    if (!pending_left_.empty()) {
        auto output = resampler_.process_partial(std::span<const float>(pending_left_),
                                                 std::span<const float>(pending_right_));
        if (!output) return std::unexpected(job_failed("Resampling failed: " + output.error()));
        pending_left_.clear();
        pending_right_.clear();
        if (auto written = write_resampled_frames(writer, *output, delay_frames_, expected);
            !written)
            return std::unexpected(job_failed(written.error()));
    }
    // Calls without input push out what the resampler still holds. A block may store nothing while
    // delay remains, so progress is judged by the writer's count, and the cap trims the last
    // block.
    while (writer.frames_written() < expected) {
        if (cancel.load()) return std::unexpected(job_cancelled());
        auto output = resampler_.process_partial(std::nullopt, std::nullopt);
        if (!output) return std::unexpected(job_failed("Resampling failed: " + output.error()));
        if (auto written = write_resampled_frames(writer, *output, delay_frames_, expected);
            !written)
            return std::unexpected(job_failed(written.error()));
    }
    return {};
}

}  // namespace stem_engine
