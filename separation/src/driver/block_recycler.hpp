// The driver's blocks of one separation (segment reads, part inputs, part stems), kept
// for later blocks of the same size instead of made afresh.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "blocks.hpp"

namespace separation {

// The segments of a song repeat their sizes (the middle ones alike, the first like the
// last), and every fresh block is pages the system makes and clears, then takes back: the
// 60 s song's twenty parts made 132 MB of stems alone. A block handed back is kept (the
// latest few of each kind) and handed out again, uninitialised, for a block of its size.
// Safe from any thread.
class block_recycler {
public:
    // A sources x 2 x frames block: a kept one of that size, or a new one.
    stem_block stems(Eigen::Index sources, Eigen::Index frames);
    // A 2 x frames block, likewise.
    stereo_block stereo(Eigen::Index frames);

    // Keeps `block` for a later one of its size; the oldest kept one of its kind goes
    // when more than `most_kept` are kept.
    void give(stem_block&& block);
    void give(stereo_block&& block);

    // Blocks kept now, of both kinds.
    std::size_t kept() const;

    static constexpr std::size_t most_kept = 8;

private:
    mutable std::mutex mutex_;
    std::deque<stem_block> stems_;
    std::deque<stereo_block> stereo_;
};

}  // namespace separation
