#include "apply_model.hpp"

#include <algorithm>
#include <cmath>

#include "separation/log.hpp"

namespace separation {

namespace {

using Eigen::Index;

// One chunk through the network: zero-padded to the network's length, the
// result cut back to the chunk's own columns.
stem_block apply_model_padded(chunk_session& session, int sources, stereo_view chunk,
                              const progress_fn& progress, float progress_base,
                              float progress_span) {
    const Index n = chunk.cols();
    const int left =
        pad_centered(session.mix(), chunk, chunk_samples_in_use - static_cast<int>(n)).first;
    session.run(progress, progress_base, progress_span);
    const Eigen::array<Index, 3> offsets{0, 0, left};
    const Eigen::array<Index, 3> extents{sources, 2, n};
    return session.targets().slice(offsets, extents);
}

void scale_back(stem_block& stems, float std_dev, float mean) {
    Eigen::Map<Eigen::ArrayXf> values(stems.data(), stems.size());
    values = values * std_dev + mean;
}

}  // namespace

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

stem_block apply_model_split(const chunk_network& network, stereo_view mix,
                             const progress_fn& progress, kept_columns kept, int spare_threads) {
    const std::unique_ptr<chunk_session> session = network.open_session(spare_threads);
    const int sources = network.source_count();
    const Index frames = mix.cols();
    stem_block result(sources, 2, frames);
    result.setZero();
    const std::vector<float> weight = make_chunk_weight();
    std::vector<float> weight_sum(static_cast<std::size_t>(frames), 0.0f);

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
        const stem_block chunk =
            apply_model_padded(*session, sources, mix.middleCols(offset, n), progress, base, span);
        for (Index l = 0; l < n; ++l) {
            for (int c = 0; c < 2; ++c) {
                for (int s = 0; s < sources; ++s) {
                    result(s, c, offset + l) += chunk(s, c, l) * weight[l];
                }
            }
            weight_sum[offset + l] += weight[l];
        }
        base += span;
    }
    for (Index t = 0; t < frames; ++t) {
        if (weight_sum[t] == 0.0f) {
            continue;  // only columns of skipped chunks; they stay zero
        }
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < sources; ++s) {
                result(s, c, t) /= weight_sum[t];
            }
        }
    }
    return result;
}

stem_block apply_model_shift(const block_inference& inference, stereo_view mix,
                             const progress_fn& progress, kept_columns kept) {
    const Index frames = mix.cols();
    Eigen::MatrixXf padded(2, frames + 2 * max_shift);
    pad_centered(padded, mix, 2 * max_shift);
    const int offset = inference.draw_shift();
    log_format(log_level::info, "1., apply model w/ shift, offset: %d", offset);
    // The window ends where the mix ends: a lead of 22,050 - offset zeros, then the mix.
    const Index lead = max_shift - offset;
    const kept_columns kept_in_window{lead + std::clamp<Index>(kept.begin, 0, frames),
                                      lead + std::clamp<Index>(kept.end, 0, frames)};
    const stem_block shifted =
        apply_model_split(inference.network, padded.middleCols(offset, frames + lead), progress,
                          kept_in_window, inference.spare_threads);
    const Eigen::array<Index, 3> offsets{0, 0, lead};
    const Eigen::array<Index, 3> extents{shifted.dimension(0), 2, frames};
    return shifted.slice(offsets, extents);
}

stem_block infer_normalized(const block_inference& inference, stereo_view block,
                            progress_fn progress, kept_columns kept) {
    Eigen::MatrixXf copy = block;
    const Index n = copy.cols();
    const Eigen::ArrayXf reference =
        (copy.colwise().sum().array() / static_cast<float>(copy.rows())).transpose();
    const float mean = reference.sum() / static_cast<float>(n);
    const float deviation = (reference - mean).square().sum();
    float std_dev = std::sqrt(deviation / static_cast<float>(n - 1));
    if (!(std_dev > 1e-8f) || std::isinf(std_dev)) {
        std_dev = 1.0f;
    }
    copy = (copy.array() - mean) / std_dev;
    stem_block result = apply_model_shift(inference, copy, progress, kept);
    scale_back(result, std_dev, mean);
    return result;
}

}  // namespace separation
