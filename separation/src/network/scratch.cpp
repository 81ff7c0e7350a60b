#include "scratch.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "separation/kernel_team.hpp"
#include "stage_tensor.hpp"

namespace separation {
namespace {

thread_local scratch_pool* current_pool = nullptr;

constexpr int64_t largest_kept_block = int64_t{1} << 22;  // floats (16 MiB)

size_t bytes_of(int64_t count) {
    return (static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(float) + 63) / 64 * 64;
}

}  // namespace

void scratch_pool::free_deleter::operator()(float* p) const {
    std::free(p);
}

scratch_scope::scratch_scope(scratch_pool* pool) : previous_(current_pool) {
    current_pool = pool;
}

scratch_scope::~scratch_scope() {
    current_pool = previous_;
}

work_buffer::work_buffer(int64_t count) : pool_(current_pool), block_{nullptr, count} {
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
    // 64-byte aligned, like the library's own tensors, so that vectorised
    // element-wise code takes the same path whichever block it gets.
    const size_t bytes = bytes_of(count);
    if (count > largest_kept_block) {
        // A block of a whole stage: one the job's keeper holds, if any fits.
        if (const std::optional<block_keeper::block> kept = stage_block_keeper().take(bytes)) {
            block_.data.reset(static_cast<float*>(kept->data));
            block_.size = static_cast<int64_t>(kept->bytes / sizeof(float));
            return;
        }
    }
    void* memory = std::aligned_alloc(64, bytes);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    block_.data.reset(static_cast<float*>(memory));
    advise_large_pages(block_.data.get(), count);
}

work_buffer::~work_buffer() {
    // Blocks of a whole stage (tens of MiB, one or two per layer) go to the
    // stage keeper, within the job's budget for all workers (outside a job
    // back to the system): kept in the pool, they would pile up beside the
    // stage tensors and set the chunk's peak. The many smaller blocks of the
    // inner loops are kept in the pool.
    if (block_.data != nullptr && block_.size > largest_kept_block) {
        stage_block_keeper().give({block_.data.release(), bytes_of(block_.size)});
        return;
    }
    if (pool_ != nullptr && block_.size <= largest_kept_block) {
        try {
            pool_->free_blocks.push_back(std::move(block_));
        } catch (...) {
            // The block is simply released when it cannot be kept.
        }
    }
}

namespace {

// The part of a block one member of a kernel team makes ready at a time: one
// huge page, its slices aligned to them, so that no two members make the
// same page and a block of a few megabytes still gives every member a share
// (with 4 MiB slices an 8 MiB block kept half of a team of four waiting).
constexpr uintptr_t populate_slice = uintptr_t{1} << 21;

}  // namespace

void advise_large_pages(const float* data, int64_t count) {
    constexpr uintptr_t huge_page = uintptr_t{1} << 21;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + static_cast<uintptr_t>(count) * sizeof(float);
    const uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const uintptr_t last = end & ~(huge_page - 1);
    if (count > 0 && last > first) {
        // Only advice: where huge pages are unavailable the block simply
        // stays in small pages, so the result is not checked.
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        // The block is about to be written whole: its pages are made in one
        // call, not by a fault per small page at its unaligned ends (every
        // fault is a trip through the system, dearer still under a
        // hypervisor). An older system ignores the request.
        // On a kernel team the pages are made by every member, a slice each,
        // as the team would have made them by writing the block.
        constexpr uintptr_t page = 4096;
        const uintptr_t from = begin & ~(page - 1);
        const uintptr_t to = (end + page - 1) & ~(page - 1);
        const uintptr_t base = from & ~(populate_slice - 1);
        const int64_t slices =
            static_cast<int64_t>((to - base + populate_slice - 1) / populate_slice);
        for_each_task(slices, [base, from, to](int64_t i) {
            const uintptr_t slice = base + static_cast<uintptr_t>(i) * populate_slice;
            const uintptr_t start = std::max(slice, from);
            const uintptr_t stop = std::min(slice + populate_slice, to);
            madvise(reinterpret_cast<void*>(start), stop - start, MADV_POPULATE_WRITE);
        });
    }
}

}  // namespace separation
