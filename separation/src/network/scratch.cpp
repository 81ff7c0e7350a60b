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
thread_local foreign_releases* holding = nullptr;

constexpr int64_t largest_kept_block = int64_t{1} << 22;  // floats (16 MiB)

size_t bytes_of(int64_t count) {
    return (static_cast<size_t>(std::max<int64_t>(count, 1)) * sizeof(float) + 63) / 64 * 64;
}

}  // namespace

void scratch_pool::free_deleter::operator()(float* p) const {
    std::free(p);
}

std::optional<scratch_pool::block> scratch_pool::take(int64_t count) {
    const std::lock_guard lock(mutex);
    // Best fit among the free blocks.
    auto best = free_blocks.end();
    for (auto it = free_blocks.begin(); it != free_blocks.end(); ++it) {
        if (it->size >= count && (best == free_blocks.end() || it->size < best->size)) {
            best = it;
        }
    }
    if (best == free_blocks.end()) {
        return std::nullopt;
    }
    block found = std::move(*best);
    free_blocks.erase(best);
    return found;
}

void scratch_pool::give(block b) {
    const std::lock_guard lock(mutex);
    try {
        free_blocks.push_back(std::move(b));
    } catch (...) {
        // The block is simply released when it cannot be kept.
    }
}

void scratch_pool::release(float* data, int64_t size, bool in_arena) {
    if (holding != nullptr && this != current_pool) {
        try {
            holding->held_.push_back({this, data, size, in_arena});
            return;
        } catch (...) {
            // No room to note it: given back at once, which costs at most the plan.
        }
    }
    if (in_arena) {
        arena.give(data);
    } else {
        give({std::unique_ptr<float, free_deleter>(data), size});
    }
}

scratch_pool* current_scratch_pool() {
    return current_pool;
}

foreign_releases::~foreign_releases() {
    give_back();
}

void foreign_releases::give_back() {
    // Taken out first: a pool's release below must not come back into this list.
    std::vector<held> now;
    now.swap(held_);
    for (const held& h : now) {
        if (h.in_arena) {
            h.pool->arena.give(h.data);
        } else {
            h.pool->give({std::unique_ptr<float, scratch_pool::free_deleter>(h.data), h.size});
        }
    }
}

hold_foreign_releases::hold_foreign_releases(foreign_releases& held) : previous_(holding) {
    holding = &held;
}

hold_foreign_releases::~hold_foreign_releases() {
    holding = previous_;
}

scratch_pool::block fresh_block(int64_t count) {
    // 64-byte aligned, like the library's own tensors, so that vectorised
    // element-wise code takes the same path whichever block it gets.
    void* memory = std::aligned_alloc(64, bytes_of(count));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    scratch_pool::block made{
        std::unique_ptr<float, scratch_pool::free_deleter>(static_cast<float*>(memory)), count};
    make_block_pages(made.data.get(), count);
    return made;
}

scratch_scope::scratch_scope(scratch_pool* pool) : previous_(current_pool) {
    current_pool = pool;
}

scratch_scope::~scratch_scope() {
    current_pool = previous_;
}

work_buffer::work_buffer(int64_t count) : pool_(current_pool), size_(count) {
    if (pool_ != nullptr) {
        if (count >= smallest_arena_block) {
            data_ = pool_->arena.take(count);
            origin_ = origin::arena;
            return;
        }
        scratch_pool::block b = [&] {
            std::optional<scratch_pool::block> kept = pool_->take(count);
            return kept ? std::move(*kept) : fresh_block(count);
        }();
        size_ = b.size;
        data_ = b.data.release();
        origin_ = origin::pool;
        return;
    }
    if (count > largest_kept_block) {
        // Outside a chunk's pool, a block of a whole stage: one the job's
        // keeper holds, if any fits.
        if (const std::optional<block_keeper::block> kept =
                stage_block_keeper().take(bytes_of(count))) {
            data_ = static_cast<float*>(kept->data);
            size_ = static_cast<int64_t>(kept->bytes / sizeof(float));
            origin_ = origin::system;
            return;
        }
    }
    data_ = fresh_block(count).data.release();
    origin_ = origin::system;
}

work_buffer::~work_buffer() {
    switch (origin_) {
        case origin::none:
            return;
        case origin::arena:
        case origin::pool:
            pool_->release(data_, size_, origin_ == origin::arena);
            return;
        case origin::system:
            // Outside a pool, blocks of a whole stage go to the stage keeper,
            // within the job's budget for all workers (outside a job back to
            // the system).
            if (size_ > largest_kept_block) {
                stage_block_keeper().give({data_, bytes_of(size_)});
            } else {
                std::free(data_);
            }
            return;
    }
}

namespace {

// The part of a block one member of a kernel team makes ready at a time:
// 2 MiB, its slices aligned to them, so that no two members make the
// same page and a block of a few megabytes still gives every member a share
// (with 4 MiB slices an 8 MiB block kept half of a team of four waiting).
constexpr uintptr_t populate_slice = uintptr_t{1} << 21;

}  // namespace

void make_block_pages(const float* data, int64_t count) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = begin + static_cast<uintptr_t>(count) * sizeof(float);
    if (count > 0 && end - begin >= populate_slice) {
        // The block is about to be written whole: its pages are made in one
        // call, not by a fault per page (every fault is a trip through the
        // system, dearer still under a hypervisor). An older system ignores
        // the request.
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
