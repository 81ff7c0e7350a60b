// Blending a segment's parts back as they end: each run of columns is merged
// as soon as every part covering it has ended, with the sums of merge_parts.
#pragma once

#include <cstdint>
#include <vector>

#include "blocks.hpp"

namespace separation {

class part_merger {
public:
    // `frames` columns split over `parts` parts (a viable split of two or more).
    part_merger(int32_t frames, int32_t parts);

    // Receives `count` merged columns from column `first` on; column k's stem s,
    // channel c is values[(k * sources + s) * 2 + c]. A part's stems, once no band
    // left to merge reads them, are handed to `release` (moved out of `results`).
    template <typename Sink, typename Release = void (*)(stem_block&&)>
    void part_ended(
        int32_t part, std::vector<stem_block>& results, Sink&& sink,
        Release&& release = [](stem_block&&) {});

    bool all_merged() const { return bands_left_ == 0; }

private:
    struct band {
        int32_t begin;
        int32_t end;
        int32_t first_part;  // the parts covering it: first_part .. last_part
        int32_t last_part;
        bool merged = false;
    };

    // Merges columns [begin, end) of a band whose parts have all ended into values_.
    void merge_columns(const band& run, int32_t begin, int32_t end,
                       const std::vector<stem_block>& results);

    int32_t frames_;
    int32_t length_;
    std::vector<float> ramp_;
    std::vector<band> bands_;  // own0, shared1, own1, shared2, ..., own(parts - 1)
    std::vector<char> ended_;
    std::vector<float> values_;
    int32_t bands_left_;
};

// Columns merged per call of the sink, so the merger's buffer stays small.
inline constexpr int32_t merged_columns_per_call = 4096;

template <typename Sink, typename Release>
void part_merger::part_ended(int32_t part, std::vector<stem_block>& results, Sink&& sink,
                             Release&& release) {
    ended_[static_cast<std::size_t>(part)] = 1;
    const auto sources = static_cast<int32_t>(results[static_cast<std::size_t>(part)].dimension(0));
    // Part j touches bands 2j - 1, 2j and 2j + 1.
    const int32_t low = std::max(2 * part - 1, 0);
    const int32_t high = std::min(2 * part + 1, static_cast<int32_t>(bands_.size()) - 1);
    for (int32_t b = low; b <= high; ++b) {
        band& run = bands_[static_cast<std::size_t>(b)];
        if (run.merged || !ended_[static_cast<std::size_t>(run.first_part)] ||
            !ended_[static_cast<std::size_t>(run.last_part)]) {
            continue;
        }
        values_.resize(static_cast<std::size_t>(merged_columns_per_call) * sources * 2);
        for (int32_t begin = run.begin; begin < run.end; begin += merged_columns_per_call) {
            const int32_t end = std::min(begin + merged_columns_per_call, run.end);
            merge_columns(run, begin, end, results);
            sink(begin, end - begin, static_cast<const float*>(values_.data()));
        }
        run.merged = true;
        --bands_left_;
    }
    // A part whose bands are all merged is no longer read: its memory goes.
    for (int32_t j = std::max(part - 1, 0);
         j <= std::min(part + 1, static_cast<int32_t>(ended_.size()) - 1); ++j) {
        const int32_t first = std::max(2 * j - 1, 0);
        const int32_t last = std::min(2 * j + 1, static_cast<int32_t>(bands_.size()) - 1);
        bool done = true;
        for (int32_t b = first; b <= last; ++b) {
            done = done && bands_[static_cast<std::size_t>(b)].merged;
        }
        if (done && results[static_cast<std::size_t>(j)].size() > 0) {
            release(std::move(results[static_cast<std::size_t>(j)]));
            results[static_cast<std::size_t>(j)] = stem_block();
        }
    }
}

}  // namespace separation
