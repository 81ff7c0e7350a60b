#include "scratch.hpp"

#include <algorithm>

namespace separation {
namespace {

thread_local scratch_pool* current_pool = nullptr;

}  // namespace

scratch_scope::scratch_scope(scratch_pool* pool) : previous_(current_pool) { current_pool = pool; }

scratch_scope::~scratch_scope() { current_pool = previous_; }

work_buffer::work_buffer(int64_t count) : pool_(current_pool), block_{nullptr, count}
{
    if (pool_ != nullptr) {
        // Best fit among the free blocks; a new block when none is large enough.
        auto& blocks = pool_->free_blocks;
        auto best = blocks.end();
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if (it->size >= count && (best == blocks.end() || it->size < best->size)) {
                best = it;
            }
        }
        if (best != blocks.end()) {
            block_ = std::move(*best);
            blocks.erase(best);
            return;
        }
    }
    block_.data.reset(new float[static_cast<size_t>(std::max<int64_t>(count, 1))]);
}

work_buffer::~work_buffer()
{
    if (pool_ != nullptr) {
        try {
            pool_->free_blocks.push_back(std::move(block_));
        } catch (...) {
            // The block is simply released when it cannot be kept.
        }
    }
}

}  // namespace separation
