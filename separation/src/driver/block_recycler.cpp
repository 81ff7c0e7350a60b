// Kept blocks by size, the latest few of each kind.
#include "block_recycler.hpp"

#include <algorithm>
#include <utility>

namespace separation {

namespace {

// Searches from the newest block to the oldest and moves the first fit out; taken is untouched
// when nothing fits. Callers hold the mutex.
template <class Block, class Fits>
bool take_kept(std::deque<Block>& kept, Fits fits, Block* taken) {
    const auto found = std::find_if(kept.rbegin(), kept.rend(), fits);
    if (found == kept.rend()) {
        return false;
    }
    *taken = std::move(*found);
    // A reverse iterator's base() lies one past its element, so it is advanced first. With three
    // blocks and the last one found, found.base() is end() and next(found).base() is index 2, the
    // block to erase.
    kept.erase(std::next(found).base());
    return true;
}

// Empty blocks are not worth a place; beyond most_kept the oldest is dropped.
template <class Block>
void keep(std::deque<Block>& kept, Block&& block) {
    if (block.size() == 0) {
        return;
    }
    kept.push_back(std::move(block));
    if (kept.size() > block_recycler::most_kept) {
        kept.pop_front();
    }
}

}  // namespace

// Only an exact match in size is reused, and it still holds its old values, so the caller must
// fill it before reading.
stem_block block_recycler::stems(Eigen::Index sources, Eigen::Index frames) {
    stem_block block;
    {
        const std::lock_guard lock(mutex_);
        if (take_kept(
                stems_,
                [&](const stem_block& b) {
                    return b.dimension(0) == sources && b.dimension(1) == 2 &&
                           b.dimension(2) == frames;
                },
                &block)) {
            return block;
        }
    }
    // Allocated after the lock is released, so other threads need not wait for it.
    return stem_block(sources, 2, frames);
}

stereo_block block_recycler::stereo(Eigen::Index frames) {
    stereo_block block;
    {
        const std::lock_guard lock(mutex_);
        if (take_kept(
                stereo_, [&](const stereo_block& b) { return b.rows() == 2 && b.cols() == frames; },
                &block)) {
            return block;
        }
    }
    return stereo_block(2, frames);
}

void block_recycler::give(stem_block&& block) {
    const std::lock_guard lock(mutex_);
    keep(stems_, std::move(block));
}

void block_recycler::give(stereo_block&& block) {
    const std::lock_guard lock(mutex_);
    keep(stereo_, std::move(block));
}

std::size_t block_recycler::kept() const {
    const std::lock_guard lock(mutex_);
    return stems_.size() + stereo_.size();
}

}  // namespace separation
