/*
 * Separates one long block on several threads. The block is cut into parts of equal length, the
 * last one possibly shorter, and the part inputs carry context from their neighbours;
 * infer_parallel runs a thread for each part, and merge_parts blends the overlapping stems by
 * position weights. Cutting, trimming and merging all derive their offsets from part_length, so
 * they must be given the same frames and parts. The ramp lookups and context copies rely on a
 * split that split_is_viable accepts.
 */
#include "parallel.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "block_recycler.hpp"
#include "host_callbacks.hpp"

namespace separation {

namespace {

using Eigen::Index;

// Joins every started worker on every way out of infer_parallel.
class worker_group {
public:
    // A std::thread destroyed while joinable ends the process, so the join also has to happen when
    // starting a later worker throws.
    ~worker_group() { join_all(); }

    template <typename Body>
    void start(Body body) {
        threads_.emplace_back(std::move(body));
    }

    void join_all() {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    std::vector<std::thread> threads_;
};

}  // namespace

// Length 4 gives 1, 2, 2, 1, which divided by the peak 2 becomes 0.5, 1, 1, 0.5. The length must
// be at least 1, since the peak is read without a check for an empty ramp.
std::vector<float> part_ramp(int32_t length) {
    std::vector<float> ramp(static_cast<std::size_t>(length));
    for (int32_t k = 0; k < length; ++k) {
        ramp[k] = static_cast<float>(std::min(length - k, k + 1));
    }
    const float largest = *std::max_element(ramp.begin(), ramp.end());
    for (float& value : ramp) {
        value /= largest;
    }
    return ramp;
}

float part_position_weight(const std::vector<float>& ramp, int32_t length, int32_t m) {
    if (m < part_overlap) {
        return ramp[m];
    }
    if (m < length) {
        return 1.0f;
    }
    // Reads the ramp backwards, from index 2 * part_overlap - 1 at m = length down to 0 at the
    // last column, so the ramp needs at least 2 * part_overlap entries.
    return ramp[2 * part_overlap + length - 1 - m];
}

int32_t part_length(int32_t frames, int32_t parts) {
    return static_cast<int32_t>(std::ceil(static_cast<float>(frames) / static_cast<float>(parts)));
}

// 200,000 frames in 3 parts pass: 66,667 each and 66,666 for the last. In 4 parts they would be
// 50,000 long, under smallest_part. The minimum for the last part lets the one before it take its
// full right context.
bool split_is_viable(int32_t frames, int32_t parts) {
    if (parts <= 1) {
        return true;
    }
    if (frames < parts) {
        return false;
    }
    const int32_t length = part_length(frames, parts);
    if (length < smallest_part) {
        return false;
    }
    const int32_t last = frames - (parts - 1) * length;
    return last >= smallest_last_part;
}

int32_t choose_thread_count(int32_t frames, int32_t requested) {
    const int32_t wanted = std::clamp(requested, 1, max_worker_threads);
    for (int32_t count = wanted; count >= 2; --count) {
        if (split_is_viable(frames, count)) {
            return count;
        }
    }
    return 1;
}

// Whole division: 8 threads over 3 parts give 2 each, so 1 spare, and the remainder is not handed
// out.
int32_t spare_threads_per_part(int32_t requested, int32_t parts) {
    return std::clamp(requested, 1, max_worker_threads) / std::max(parts, 1) - 1;
}

std::vector<stereo_block> build_part_inputs(stereo_view block, int32_t parts,
                                            block_recycler* recycler) {
    const Index frames = block.cols();
    const int32_t length = part_length(static_cast<int32_t>(frames), parts);
    std::vector<stereo_block> inputs;
    inputs.reserve(static_cast<std::size_t>(parts));
    for (int32_t j = 0; j < parts; ++j) {
        const Index start = static_cast<Index>(j) * length;
        const Index end = std::min<Index>(start + length, frames);
        const Index own = end - start;
        const Index columns = own + 2 * part_overlap;
        // A recycled block comes uninitialised, so the steps below have to write all of its
        // columns.
        stereo_block input =
            recycler != nullptr ? recycler->stereo(columns) : stereo_block(2, columns);
        if (j == 0) {
            input.leftCols(part_overlap).colwise() = block.col(0);
        } else {
            input.leftCols(part_overlap) = block.middleCols(start - part_overlap, part_overlap);
        }
        input.middleCols(part_overlap, own) = block.middleCols(start, own);
        const Index right =
            (j + 1 < parts) ? part_overlap : std::min<Index>(part_overlap, frames - end);
        input.middleCols(part_overlap + own, right) = block.middleCols(end, right);
        // Past the block's end: zeros.
        input.rightCols(part_overlap - right).setZero();
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// For 200,000 frames in 3 parts, part 2 starts at 133,334, so its column 99,741 would be frame
// 200,000, the first past the block; that is its end.
kept_columns part_kept_columns(int32_t frames, int32_t parts, int32_t part) {
    const Index length = part_length(frames, parts);
    const Index start = static_cast<Index>(part) * length;
    const Index own = std::min<Index>(start + length, frames) - start;
    // Column m of a part stands for frame start - overlap + m.
    return kept_columns{part == 0 ? part_overlap : 0,
                        std::min<Index>(own + 2 * part_overlap, frames - start + part_overlap)};
}

stem_block merge_parts(const std::vector<stem_block>& part_results, int32_t frames) {
    const int32_t parts = static_cast<int32_t>(part_results.size());
    const int32_t length = part_length(frames, parts);
    const Index sources = part_results.front().dimension(0);
    stem_block result(sources, 2, frames);
    result.setZero();
    std::vector<float> weight_sum(static_cast<std::size_t>(frames), 0.0f);
    const std::vector<float> ramp = part_ramp(length);

    for (int32_t j = 0; j < parts; ++j) {
        const stem_block& part = part_results[j];
        const Index first = static_cast<Index>(j) * length - part_overlap;
        for (int32_t m = 0; m < length + 2 * part_overlap; ++m) {
            const Index t = first + m;
            // Part 0 begins at frame -part_overlap, so its left context is skipped. At the other
            // end the test keeps m inside a last part that has fewer columns than the loop counts.
            if (t < 0 || t >= frames) {
                continue;
            }
            const float weight = part_position_weight(ramp, length, m);
            for (int c = 0; c < 2; ++c) {
                for (Index s = 0; s < sources; ++s) {
                    result(s, c, t) += weight * part(s, c, m);
                    weight_sum[t] += weight;
                }
            }
        }
    }
    // The weight was added once for each source and channel. With 4 sources and weights 1 and 0.5
    // on a frame, the sum is 12, and 12 / 8 gives the divisor 1.5.
    const float copies = static_cast<float>(2 * sources);
    for (Index t = 0; t < frames; ++t) {
        if (weight_sum[t] > 0.0f) {
            const float divisor = weight_sum[t] / copies;
            for (int c = 0; c < 2; ++c) {
                for (Index s = 0; s < sources; ++s) {
                    result(s, c, t) /= divisor;
                }
            }
        }
    }
    return result;
}

stem_block infer_parallel(const block_inference& inference, stereo_view block, int32_t parts,
                          const std::string& line_prefix) {
    std::vector<progress_fn> printers;
    for (int32_t i = 0; i < parts; ++i) {
        printers.emplace_back(thread_progress_printer(i, line_prefix));
    }
    const std::vector<stereo_block> inputs = build_part_inputs(block, parts);
    const int32_t frames = static_cast<int32_t>(block.cols());
    // Sized before a thread starts: a worker writes only the slots of its own index, so they need
    // no lock.
    std::vector<stem_block> results(static_cast<std::size_t>(parts));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));

    {
        worker_group workers;
        for (int32_t i = 0; i < parts; ++i) {
            workers.start([&, i] {
                try {
                    progress_fn progress = printers[i];
                    results[i] = infer_normalized(inference, inputs[i], progress,
                                                  part_kept_columns(frames, parts, i));
                } catch (...) {
                    // An exception leaving a thread's body would end the process, so it is stored
                    // and raised after the join.
                    failures[i] = std::current_exception();
                }
            });
        }
        workers.join_all();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return merge_parts(results, frames);
}

}  // namespace separation
