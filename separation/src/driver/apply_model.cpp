#include "apply_model.hpp"

#include <algorithm>
#include <cmath>

#include "block_recycler.hpp"
#include "separation/log.hpp"

namespace separation {

namespace {

using Eigen::Index;

void scale_back(stem_block& stems, float std_dev, float mean) {
    Eigen::Map<Eigen::ArrayXf> values(stems.data(), stems.size());
    values = values * std_dev + mean;
}

// Cuts `mix` into chunks, runs each through the session's network and blends
// them into the result, whose column c stands for column c + skip of the mix:
// the mix's first `skip` columns are separated but not kept. The result is made
// by `make_result` (sources x 2 x (frames - skip)) once the first chunk has run:
// a block made while the chunk runs would hold memory the chunk does not need,
// and in the driver the stems an earlier part handed back meanwhile serve instead.
// `weight_sum` is work space. The chunks' stems are read where the network left them.
template <class MakeResult>
stem_block split_into(chunk_session& session, int sources, stereo_view mix, Index skip,
                      const progress_fn& progress, kept_columns kept,
                      std::vector<float>& weight_sum, MakeResult&& make_result) {
    const Index frames = mix.cols();
    const std::vector<float>& weight = chunk_weight();
    weight_sum.assign(static_cast<std::size_t>(frames), 0.0f);
    stem_block result;
    const auto made = [&]() -> stem_block& {
        if (result.size() == 0) {
            result = make_result();
            result.setZero();
        }
        return result;
    };

    const int chunk_count =
        static_cast<int>(std::ceil(static_cast<float>(frames) / static_cast<float>(chunk_stride)));
    const float span = 1.0f / static_cast<float>(chunk_count);
    float base = 0.0f;
    for (Index offset = 0; offset < frames; offset += chunk_stride) {
        const Index n = std::min<Index>(frames - offset, chunk_samples_in_use);
        if (offset + n <= kept.begin || offset >= kept.end) {
            // Every column of this chunk is dropped by the caller; a frame's
            // stems depend only on the chunks that cover it, so the kept
            // columns come out the same without it.
            base += span;
            continue;
        }
        log_format(log_level::info,
                   "2., apply model w/ split, offset: %lld, chunk shape: (2, %lld)",
                   static_cast<long long>(offset), static_cast<long long>(n));
        // Zero-padded to the network's length; the stems of the chunk's own
        // columns start at the left pad.
        const int left = pad_centered(session.mix(), mix.middleCols(offset, n),
                                      chunk_samples_in_use - static_cast<int>(n))
                             .first;
        session.run(progress, base, span);
        const stem_block& chunk = session.targets();
        made();
        for (Index l = 0; l < n; ++l) {
            weight_sum[offset + l] += weight[l];
            const Index column = offset + l - skip;
            if (column < 0) {
                continue;
            }
            for (int c = 0; c < 2; ++c) {
                for (int s = 0; s < sources; ++s) {
                    result(s, c, column) += chunk(s, c, left + l) * weight[l];
                }
            }
        }
        base += span;
    }
    made();
    for (Index t = skip; t < frames; ++t) {
        if (weight_sum[t] == 0.0f) {
            continue;  // only columns of skipped chunks; they stay zero
        }
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < sources; ++s) {
                result(s, c, t - skip) /= weight_sum[t];
            }
        }
    }
    return result;
}

// The workspace a block runs in: lent by the separation's shelf, or its own.
class lent_workspace {
public:
    lent_workspace(workspace_shelf* shelf, const chunk_network& network, int spare_threads)
        : shelf_(shelf),
          workspace_(shelf != nullptr ? shelf->take(spare_threads)
                                      : std::make_unique<block_workspace>()) {
        if (!workspace_->session || workspace_->session_spares != spare_threads) {
            workspace_->session.reset();  // its buffers go before the new ones come
            workspace_->session = network.open_session(spare_threads);
            workspace_->session_spares = spare_threads;
        }
    }
    ~lent_workspace() {
        if (shelf_ != nullptr) {
            shelf_->put(std::move(workspace_));
        }
    }
    lent_workspace(const lent_workspace&) = delete;
    lent_workspace& operator=(const lent_workspace&) = delete;

    block_workspace& operator*() const { return *workspace_; }

private:
    workspace_shelf* const shelf_;
    std::unique_ptr<block_workspace> workspace_;
};

// The shifted block: `lead` zero columns, then `mix` as (value - mean) / std_dev
// (a true division), in the workspace's window.
Eigen::Map<Eigen::MatrixXf> shifted_window(block_workspace& workspace, stereo_view mix, Index lead,
                                           float mean, float std_dev) {
    const Index frames = mix.cols();
    workspace.window.resize(static_cast<std::size_t>(2 * (frames + lead)));
    Eigen::Map<Eigen::MatrixXf> window(workspace.window.data(), 2, frames + lead);
    window.leftCols(lead).setZero();
    window.rightCols(frames) = (mix.array() - mean) / std_dev;
    return window;
}

// Shift and split of a block already normalised by (mean, std_dev) when the
// window is filled (0 and 1: the block as it is).
stem_block shift_and_split(const block_inference& inference, stereo_view mix, float mean,
                           float std_dev, const progress_fn& progress, kept_columns kept) {
    const Index frames = mix.cols();
    const int offset = inference.draw_shift();
    log_format(log_level::info, "1., apply model w/ shift, offset: %d", offset);
    // The window ends where the mix ends: a lead of 22,050 - offset zeros, then the mix.
    const Index lead = max_shift - offset;
    const kept_columns kept_in_window{lead + std::clamp<Index>(kept.begin, 0, frames),
                                      lead + std::clamp<Index>(kept.end, 0, frames)};
    const lent_workspace workspace(inference.shelf, inference.network, inference.spare_threads);
    const Eigen::Map<Eigen::MatrixXf> window = shifted_window(*workspace, mix, lead, mean, std_dev);
    const int sources = inference.network.source_count();
    return split_into(*(*workspace).session, sources, window, lead, progress, kept_in_window,
                      (*workspace).weight_sum, [&] {
                          return inference.recycler != nullptr
                                     ? inference.recycler->stems(sources, frames)
                                     : stem_block(sources, 2, frames);
                      });
}

}  // namespace

std::unique_ptr<block_workspace> workspace_shelf::take(int spare_threads) {
    const std::lock_guard lock(mutex_);
    if (idle_.empty()) {
        return std::make_unique<block_workspace>();
    }
    // One whose session already has the helper threads asked for, else any.
    auto found = std::find_if(idle_.begin(), idle_.end(), [&](const auto& workspace) {
        return workspace->session_spares == spare_threads;
    });
    if (found == idle_.end()) {
        found = idle_.begin();
    }
    std::unique_ptr<block_workspace> workspace = std::move(*found);
    idle_.erase(found);
    return workspace;
}

void workspace_shelf::put(std::unique_ptr<block_workspace> workspace) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(workspace));
}

std::size_t workspace_shelf::idle_count() const {
    const std::lock_guard lock(mutex_);
    return idle_.size();
}

std::pair<int, int> pad_centered(Eigen::MatrixXf& padded, stereo_view source, int total_pad) {
    const int left = static_cast<int>(std::floor(static_cast<float>(total_pad) * 0.5f));
    const int right = total_pad - left;
    const Index n = source.cols();
    padded.leftCols(left).setZero();
    padded.middleCols(left, n) = source;
    padded.middleCols(left + n, right).setZero();
    return {left, right};
}

std::vector<float> make_chunk_weight() {
    std::vector<float> weight(chunk_samples_in_use);
    for (int k = 0; k < weight_ramp; ++k) {
        weight[k] = static_cast<float>(k + 1);
    }
    std::reverse_copy(weight.begin(), weight.begin() + weight_ramp, weight.begin() + weight_ramp);
    const float largest = static_cast<float>(weight_ramp);
    for (float& value : weight) {
        value /= largest;
    }
    return weight;
}

const std::vector<float>& chunk_weight() {
    static const std::vector<float> weight = make_chunk_weight();
    return weight;
}

stem_block apply_model_split(const chunk_network& network, stereo_view mix,
                             const progress_fn& progress, kept_columns kept, int spare_threads) {
    const std::unique_ptr<chunk_session> session = network.open_session(spare_threads);
    const int sources = network.source_count();
    std::vector<float> weight_sum;
    return split_into(*session, sources, mix, 0, progress, kept, weight_sum,
                      [&] { return stem_block(sources, 2, mix.cols()); });
}

stem_block apply_model_shift(const block_inference& inference, stereo_view mix,
                             const progress_fn& progress, kept_columns kept) {
    return shift_and_split(inference, mix, 0.0f, 1.0f, progress, kept);
}

stem_block infer_normalized(const block_inference& inference, stereo_view block,
                            progress_fn progress, kept_columns kept) {
    const Index n = block.cols();
    const Eigen::ArrayXf reference =
        (block.colwise().sum().array() / static_cast<float>(block.rows())).transpose();
    const float mean = reference.sum() / static_cast<float>(n);
    const float deviation = (reference - mean).square().sum();
    float std_dev = std::sqrt(deviation / static_cast<float>(n - 1));
    if (!(std_dev > 1e-8f) || std::isinf(std_dev)) {
        std_dev = 1.0f;
    }
    stem_block result = shift_and_split(inference, block, mean, std_dev, progress, kept);
    scale_back(result, std_dev, mean);
    return result;
}

}  // namespace separation
