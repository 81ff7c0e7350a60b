#include "segment_driver.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "block_recycler.hpp"
#include "error_message.hpp"
#include "parallel.hpp"
#include "part_merger.hpp"
#include "part_pool.hpp"
#include "stem_wav.hpp"

namespace separation {

namespace {

SeparationStatus fail(const separation_request& request, SeparationStatus status,
                      const std::string& message) {
    copy_error_message(request.error_buffer, request.error_buffer_size, message);
    return status;
}

// Opens one stem file per source with a provisional header (data size 0).
// Answers the path that failed, or an empty text.
std::string open_stem_outputs(const std::string& output_dir, int stems,
                              std::vector<stem_output>& outputs) {
    outputs.resize(static_cast<std::size_t>(stems));
    for (int i = 0; i < stems; ++i) {
        const std::string path = (std::filesystem::path(output_dir) / stem_file_name(i)).string();
        stem_output& output = outputs[static_cast<std::size_t>(i)];
        output.stream.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!output.stream.is_open()) {
            return path;
        }
        output.frames_written = 0;
        write_float_wav_header(output.stream, 0);
        if (output.stream.fail()) {
            return path;
        }
    }
    return {};
}

// Rewrites every header with the true data size; false at the first failure.
bool finalise_stem_outputs(std::vector<stem_output>& outputs) {
    for (stem_output& output : outputs) {
        if (output.stream.fail()) {
            return false;
        }
        output.stream.seekp(0);
        write_float_wav_header(output.stream, static_cast<int32_t>(output.frames_written * 8));
        output.stream.flush();
        const bool failed = output.stream.fail();
        output.stream.close();
        if (failed) {
            return false;
        }
    }
    return true;
}

// Weight of column j of a segment window of n frames: a fade-in over the lead
// context, 1 over the segment itself, a fade-out over the trailing context.
float crossfade_weight(int32_t j, int32_t lead, int32_t core_end, int32_t tail, int32_t n) {
    if (j < lead && lead > 0) {
        return static_cast<float>(j) / static_cast<float>(lead);
    }
    if (j < core_end || tail <= 0) {
        return 1.0f;
    }
    return static_cast<float>(n - 1 - j) / static_cast<float>(tail);
}

}  // namespace

int32_t segment_frames(double segment_seconds, int32_t total_frames) {
    if (segment_seconds > 0.0) {
        return std::max(1, static_cast<int32_t>(segment_seconds * 44100.0));
    }
    return total_frames;
}

segment_job::segment_job(int32_t total_frames, int32_t pos, int32_t segment_end)
    : a(std::max(pos - segment_context, 0)),
      n(std::min(segment_end + segment_context, total_frames) - a),
      lead(pos - a),
      core_end(segment_end - a),
      tail(std::min(segment_end + segment_context, total_frames) - segment_end) {}

void segment_job::part_done(int32_t part, stem_block result, std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex);
        results[static_cast<std::size_t>(part)] = std::move(result);
        failures[static_cast<std::size_t>(part)] = std::move(failure);
        ended.push_back(part);
        --parts_left;
    }
    finished.notify_all();
}

void segment_job::part_progress(int32_t part, float fraction) {
    {
        const std::lock_guard lock(mutex);
        float& now = part_fractions[static_cast<std::size_t>(part)];
        // A part tells every stage of every chunk: the waiting thread wakes for each hundredth.
        if (!(fraction >= now + 0.01f)) {
            return;
        }
        now = std::min(fraction, 1.0f);
        moved = true;
    }
    finished.notify_all();
}

namespace {

// The part's progress told to its job, beside the worker's debug line.
progress_fn part_progress_of(segment_job* job, int32_t part, progress_fn printer) {
    return [job, part, printer = std::move(printer)](float fraction, const std::string& message) {
        if (printer) {
            printer(fraction, message);
        }
        job->part_progress(part, fraction);
    };
}

// Under the job's lock: the mean progress of its parts.
float mean_fraction(const segment_job& job) {
    if (job.part_fractions.empty()) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (const float f : job.part_fractions) {
        sum += f;
    }
    return sum / static_cast<float>(job.part_fractions.size());
}

}  // namespace

std::unique_ptr<segment_job> start_segment(const block_inference& inference,
                                           const frame_reader& reader, int32_t total_frames,
                                           int32_t pos, int32_t segment_end, part_pool& pool) {
    auto job = std::make_unique<segment_job>(total_frames, pos, segment_end);
    if (job->n <= 0) {
        return job;
    }
    stereo_block block = inference.recycler != nullptr ? inference.recycler->stereo(job->n)
                                                       : stereo_block(2, job->n);
    if (!reader(job->a, job->n, block)) {
        return nullptr;
    }
    const int threads = pool.slots();
    const int32_t parts = choose_thread_count(job->n, threads);
    job->parts = parts;
    job->parts_left = parts;
    job->results.resize(static_cast<std::size_t>(parts));
    job->failures.resize(static_cast<std::size_t>(parts));
    job->part_fractions.assign(static_cast<std::size_t>(parts), 0.0f);
    // A block too short to split over every thread asked for leaves some
    // idle; each part's chunks may use them when every part gets one.
    const int spare = spare_threads_per_part(threads, parts);
    segment_job* const target = job.get();
    if (parts == 1) {
        job->inputs.push_back(std::move(block));
        pool.submit(1 + spare, [&inference, target, spare] {
            stem_block result;
            std::exception_ptr failure;
            try {
                block_inference with_spares = inference;
                with_spares.spare_threads = spare;
                result = infer_normalized(with_spares, target->inputs[0],
                                          part_progress_of(target, 0, {}));
            } catch (...) {
                failure = std::current_exception();
            }
            target->part_done(0, std::move(result), std::move(failure));
        });
        return job;
    }
    job->inputs = build_part_inputs(block, parts, inference.recycler);
    if (inference.recycler != nullptr) {
        inference.recycler->give(std::move(block));
    }
    for (int32_t i = 0; i < parts; ++i) {
        pool.submit(1 + spare, [&inference, target, spare, i] {
            stem_block result;
            std::exception_ptr failure;
            try {
                block_inference with_spares = inference;
                with_spares.spare_threads = spare;
                const progress_fn progress =
                    part_progress_of(target, i, thread_progress_printer(i, std::string()));
                result = infer_normalized(with_spares, target->inputs[static_cast<std::size_t>(i)],
                                          progress, part_kept_columns(target->n, target->parts, i));
            } catch (...) {
                failure = std::current_exception();
            }
            target->part_done(i, std::move(result), std::move(failure));
        });
    }
    return job;
}

void finish_segment(segment_job& job, int32_t total_frames, segment_window& window,
                    block_recycler* recycler, const segment_progress_fn& progress) {
    // Waits under `lock` until `done()`, telling the parts' progress on this thread as it moves.
    const auto wait_telling = [&job, &progress](std::unique_lock<std::mutex>& lock,
                                                const auto& done) {
        while (true) {
            job.finished.wait(lock, [&] { return done() || (job.moved && progress); });
            if (done()) {
                return;
            }
            job.moved = false;
            const float fraction = mean_fraction(job);
            lock.unlock();
            progress(fraction);
            lock.lock();
        }
    };
    // The inputs and stems of the segment, once read, go back for the next segments' blocks.
    const auto give_back = [recycler](auto& blocks) {
        for (auto& block : blocks) {
            if (recycler != nullptr) {
                recycler->give(std::move(block));
            }
        }
        blocks.clear();
    };
    window.grow(job.a + job.n - window.start());
    if (job.n <= 0) {
        return;
    }
    const auto add_frame = [&job, total_frames](int32_t j, auto&& add) {
        const int32_t frame = job.a + j;
        if (frame < 0 || frame >= total_frames) {
            return;
        }
        const float weight = crossfade_weight(j, job.lead, job.core_end, job.tail, job.n);
        if (weight > 0.0f) {
            add(frame, weight);
        }
    };
    if (job.parts == 1) {
        {
            std::unique_lock lock(job.mutex);
            wait_telling(lock, [&job] { return job.parts_left == 0; });
        }
        if (job.failures.front()) {
            std::rethrow_exception(job.failures.front());
        }
        give_back(job.inputs);
        const stem_block& result = job.results.front();
        const int32_t h = static_cast<int32_t>(std::min<Eigen::Index>(result.dimension(2), job.n));
        for (int32_t j = 0; j < h; ++j) {
            add_frame(j,
                      [&](int32_t frame, float weight) { window.add(frame, weight, result, j); });
        }
        give_back(job.results);
        return;
    }
    part_merger merger(job.n, job.parts);
    std::size_t column_floats = 0;
    const auto add_merged = [&](int32_t first, int32_t count, const float* values) {
        for (int32_t k = 0; k < count; ++k) {
            add_frame(first + k, [&](int32_t frame, float weight) {
                window.add_column(frame, weight,
                                  values + static_cast<std::size_t>(k) * column_floats);
            });
        }
    };
    // Each part is merged on this thread as it ends, beside the parts still
    // running; after a failure the rest are only waited for.
    bool failed = false;
    std::size_t seen = 0;
    std::unique_lock lock(job.mutex);
    while (seen < static_cast<std::size_t>(job.parts)) {
        wait_telling(lock, [&job, seen] { return job.ended.size() > seen; });
        const std::vector<int32_t> newly(job.ended.begin() + static_cast<std::ptrdiff_t>(seen),
                                         job.ended.end());
        seen = job.ended.size();
        lock.unlock();
        for (const int32_t part : newly) {
            if (job.failures[static_cast<std::size_t>(part)]) {
                failed = true;
            }
            if (!failed) {
                column_floats = static_cast<std::size_t>(
                                    job.results[static_cast<std::size_t>(part)].dimension(0)) *
                                2;
                merger.part_ended(part, job.results, add_merged, [recycler](stem_block&& done) {
                    if (recycler != nullptr) {
                        recycler->give(std::move(done));
                    }
                });
            }
        }
        lock.lock();
    }
    lock.unlock();
    for (const std::exception_ptr& failure : job.failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    give_back(job.inputs);
    job.results.clear();
}

SeparationStatus run_separation(const engine_setup& setup, const separation_request& request) {
    if (poll_cancel(request.cancel, request.cancel_user)) {
        return fail(request, SEPARATION_CANCELLED, "cancelled");
    }
    const std::shared_ptr<const chunk_network> network = setup.load_network(request.model_path);
    if (!network) {
        return fail(request, SEPARATION_MODEL_LOAD_FAILED, "failed to load model");
    }
    const int stems = network->source_count();
    const int32_t total = request.total_frames;
    const int32_t segment = segment_frames(request.segment_seconds, total);

    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(request.output_dir), ignored);

    std::vector<stem_output> outputs;
    const std::string failed_path = open_stem_outputs(request.output_dir, stems, outputs);
    if (!failed_path.empty()) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to open output " + failed_path);
    }

    const int32_t segment_count = (total - 1 + segment) / segment;
    segment_window window(stems);
    // A window never holds more than a segment with its context on both sides.
    window.reserve(static_cast<int32_t>(
        std::min<int64_t>(int64_t{segment} + 2 * int64_t{segment_context}, total)));
    int32_t done = 0;
    // Reports only what moved on by a hundredth since the last report, never going back;
    // a segment's own share stops short of its end, which the segment's completion tells.
    float reported = 0.0f;
    const auto report_within = [&](float within) {
        if (request.progress == nullptr || segment_count <= 0) {
            return;
        }
        const float value = (static_cast<float>(done) + std::clamp(within, 0.0f, 1.0f)) /
                            static_cast<float>(segment_count);
        const float segment_end = static_cast<float>(done + 1) / static_cast<float>(segment_count);
        if (value >= segment_end || value < reported + 0.01f) {
            return;
        }
        reported = value;
        request.progress(request.progress_user, value);
    };
    // One segment is read and its parts queued before the one ahead of it is
    // waited for: threads that finish their part early start on the next
    // segment instead of idling until the slowest part of this one is done.
    // Both jobs are declared before the pool, so the pool's threads are gone
    // before the parts they may still work on are released.
    std::unique_ptr<segment_job> in_flight;
    std::unique_ptr<segment_job> job;
    int32_t in_flight_next = 0;
    const int workers = std::clamp(request.threads, 1, max_worker_threads);
    // The parts' workspaces pass from segment to segment (declared before the
    // pool, so they outlive its threads): each session keeps the blocks its
    // chunks' plan lays out, so a part's later chunks touch no fresh pages.
    workspace_shelf workspaces;
    block_recycler blocks;
    const block_inference inference{*network, setup.draw_shift, 0, &workspaces, &blocks};
    part_pool pool(workers);
    // Finishes the segment in flight: merged, cross-faded, flushed, reported.
    const auto complete_in_flight = [&]() -> bool {
        if (!in_flight) {
            return true;
        }
        finish_segment(*in_flight, total, window, &blocks, report_within);
        in_flight.reset();
        if (!window.flush(std::min(std::max(in_flight_next - segment_context, 0), total),
                          outputs)) {
            return false;
        }
        ++done;
        if (request.progress != nullptr && segment_count > 0) {
            reported = static_cast<float>(done) / static_cast<float>(segment_count);
            request.progress(request.progress_user, reported);
        }
        return true;
    };
    for (int32_t pos = 0; pos < total;) {
        if (poll_cancel(request.cancel, request.cancel_user)) {
            // The segment already under way is finished and written first.
            if (!complete_in_flight()) {
                return fail(request, SEPARATION_OUTPUT_FAILED, "failed to write stem output");
            }
            return fail(request, SEPARATION_CANCELLED, "cancelled");
        }
        const int32_t segment_end = std::min(pos + segment, total);
        const int32_t next = pos + segment;
        job = start_segment(inference, request.reader, total, pos, segment_end, pool);
        if (!complete_in_flight()) {
            return fail(request, SEPARATION_OUTPUT_FAILED, "failed to write stem output");
        }
        if (!job) {
            return fail(request, SEPARATION_INPUT_OR_EXCEPTION, "failed to read input audio");
        }
        in_flight = std::move(job);
        in_flight_next = next;
        pos = next;
    }
    if (!complete_in_flight()) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to write stem output");
    }
    if (poll_cancel(request.cancel, request.cancel_user)) {
        return fail(request, SEPARATION_CANCELLED, "cancelled");
    }
    if (!window.flush(total, outputs)) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to write stem output");
    }
    if (!finalise_stem_outputs(outputs)) {
        return fail(request, SEPARATION_OUTPUT_FAILED, "failed to finalise stem output");
    }
    if (request.progress != nullptr) {
        request.progress(request.progress_user, 1.0f);
    }
    return SEPARATION_OK;
}

}  // namespace separation
