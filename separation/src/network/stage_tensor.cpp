// Stage tensors over kept or fresh blocks, and the process's keeper of them.
#include "stage_tensor.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "scratch.hpp"
#include "separation/stage_blocks.hpp"

namespace separation {
namespace {

void free_stage_block(void* data) {
    std::free(data);
}

}  // namespace

block_keeper& stage_block_keeper() {
    // Built on the first call, once even when several threads make it together, and handed the
    // function that frees its blocks with std::free, the counterpart of the std::aligned_alloc in
    // resize.
    static block_keeper keeper(stage_block_budget, free_stage_block);
    return keeper;
}

// One worker gets 512 MiB, two get 256 MiB, and from four on the quotient no longer exceeds the
// 128 MiB floor. A count of zero or less is taken as one, so the division is always defined.
size_t stage_block_budget_for(int workers) {
    return std::max(stage_block_budget,
                    stage_block_budget_of_four / static_cast<size_t>(std::max(workers, 1)));
}

keep_stage_blocks::keep_stage_blocks(int workers) {
    stage_block_keeper().begin_job(stage_block_budget_for(workers));
}

keep_stage_blocks::~keep_stage_blocks() {
    stage_block_keeper().end_job();
}

stage_tensor stage_tensor::copy_of(const tensor3d& t) {
    return copy_values(t.data(), t.dimension(0), t.dimension(1), t.dimension(2));
}

stage_tensor stage_tensor::copy_of(const stage_tensor& t) {
    return copy_values(t.data(), t.dimension(0), t.dimension(1), t.dimension(2));
}

stage_tensor stage_tensor::copy_values(const float* values, int64_t d0, int64_t d1, int64_t d2) {
    stage_tensor copy(d0, d1, d2);
    std::copy_n(values, copy.size(), copy.data());
    return copy;
}

void stage_tensor::resize(int64_t d0, int64_t d1, int64_t d2) {
    const int64_t count = d0 * d1 * d2;
    // A tensor without a block also has size zero, so the null check makes a request for zero
    // floats still get a block.
    if (count == size() && data_ != nullptr) {
        dims_ = {d0, d1, d2};
        return;
    }
    // Releasing first lets the old block serve this very request, and leaves an empty tensor if an
    // allocation below throws.
    release();
    if (scratch_pool* const pool = current_scratch_pool()) {
        if (count >= smallest_arena_block) {
            data_ = pool->arena.take(count);
            bytes_ = static_cast<size_t>(count) * sizeof(float);
            in_arena_ = true;
        } else {
            std::optional<scratch_pool::block> kept = pool->take(count);
            scratch_pool::block b = kept ? std::move(*kept) : fresh_block(count);
            // The block's own size is noted, not the count asked for, because release hands this
            // figure back to the pool.
            bytes_ = static_cast<size_t>(b.size) * sizeof(float);
            data_ = b.data.release();
        }
        pool_ = pool;
        dims_ = {d0, d1, d2};
        return;
    }
    // 64-byte aligned like the library's own tensors, so that vectorised
    // element-wise code takes the same path whichever block it gets.
    const size_t bytes =
        (static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(float) + 63) / 64 * 64;
    // The size is rounded up to whole 64-byte steps, as std::aligned_alloc expects: 17 floats are
    // 68 bytes and take 128.
    if (bytes >= smallest_kept_stage_block) {
        if (const std::optional<block_keeper::block> kept = stage_block_keeper().take(bytes)) {
            data_ = static_cast<float*>(kept->data);
            bytes_ = kept->bytes;
            dims_ = {d0, d1, d2};
            return;
        }
    }
    void* memory = std::aligned_alloc(64, bytes);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<float*>(memory);
    bytes_ = bytes;
    dims_ = {d0, d1, d2};
    // Only a fresh block needs its pages made; a kept one has them.
    make_block_pages(data_, count);
}

void stage_tensor::release() {
    if (data_ == nullptr) {
        return;
    }
    // The block's route back follows the pool noted when it was taken, not the thread's current
    // one.
    if (pool_ != nullptr) {
        pool_->release(data_, static_cast<int64_t>(bytes_ / sizeof(float)), in_arena_);
    } else if (bytes_ >= smallest_kept_stage_block) {
        stage_block_keeper().give({data_, bytes_});
    } else {
        std::free(data_);
    }
    // With the pointer cleared, a second release, such as the destructor's, does nothing.
    data_ = nullptr;
    bytes_ = 0;
    pool_ = nullptr;
    in_arena_ = false;
    dims_ = {0, 0, 0};
}

}  // namespace separation
