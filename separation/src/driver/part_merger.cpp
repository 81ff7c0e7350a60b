/*
 * Blends the stems of a split block band by band, so that a stretch of frames needs only the
 * results of the one or two parts covering it. The constructor lays out the bands in frame order,
 * a part's own stretch alternating with the one it shares with the next part; merge_columns then
 * computes a run of columns within one band into values_.
 */
#include "part_merger.hpp"

#include <algorithm>
#include <stdexcept>

#include "parallel.hpp"

namespace separation {

using Eigen::Index;

part_merger::part_merger(int32_t frames, int32_t parts)
    : frames_(frames),
      length_(part_length(frames, parts)),
      ramp_(part_ramp(length_)),
      ended_(static_cast<std::size_t>(parts), 0),
      bands_left_(2 * parts - 1) {
    if (parts < 2 || !split_is_viable(frames, parts)) {
        throw std::logic_error("part_merger: not a viable split");
    }
    // Parts j - 1 and j share [jL - overlap, jL + overlap); a viable split's
    // parts are at least 2 x overlap long, so no column has three.
    for (int32_t j = 0; j < parts; ++j) {
        // 200,000 frames in 3 parts give the bands [0, 33592), [33592, 99742), [99742, 100259),
        // [100259, 166409) and [166409, 200000).
        if (j > 0) {
            bands_.push_back(
                band{j * length_ - part_overlap, j * length_ + part_overlap, j - 1, j});
        }
        const int32_t begin = j == 0 ? 0 : j * length_ + part_overlap;
        const int32_t end = j + 1 == parts ? frames : (j + 1) * length_ - part_overlap;
        bands_.push_back(band{begin, std::max(begin, end), j, j});
    }
}

// begin and end must lie within run, whose parts must already have their results, and values_ must
// have room for (end - begin) * sources * 2 floats.
void part_merger::merge_columns(const band& run, int32_t begin, int32_t end,
                                const std::vector<stem_block>& results) {
    const Index sources = results[static_cast<std::size_t>(run.first_part)].dimension(0);
    const float copies = static_cast<float>(2 * sources);
    for (int32_t t = begin; t < end; ++t) {
        // Offsets count from begin, not from the band's start; within a column the two channels of
        // a source lie side by side.
        float* const column = values_.data() + static_cast<std::size_t>(t - begin) * sources * 2;
        std::fill(column, column + sources * 2, 0.0f);
        float weight_sum = 0.0f;
        // The sums of merge_parts, term for term and in its order.
        for (int32_t j = run.first_part; j <= run.last_part; ++j) {
            const stem_block& part = results[static_cast<std::size_t>(j)];
            const int32_t m = t - (j * length_ - part_overlap);
            const float weight = part_position_weight(ramp_, length_, m);
            for (int c = 0; c < 2; ++c) {
                for (Index s = 0; s < sources; ++s) {
                    column[s * 2 + c] += weight * part(s, c, m);
                    weight_sum += weight;
                }
            }
        }
        if (weight_sum > 0.0f) {
            const float divisor = weight_sum / copies;
            for (Index k = 0; k < sources * 2; ++k) {
                column[k] /= divisor;
            }
        }
    }
}

}  // namespace separation
