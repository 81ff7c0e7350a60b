// Reusable working memory for the layers of one chunk. Temporaries up to 16
// MiB come from a pool owned by the chunk's buffers, so that every chunk after
// the first reuses pages instead of asking the system for fresh ones; larger
// ones, a few per layer, are given back when released.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace separation {

struct scratch_pool {
    struct free_deleter {
        void operator()(float* p) const;
    };
    struct block {
        std::unique_ptr<float, free_deleter> data;
        int64_t size;
    };
    std::vector<block> free_blocks;
};

// Makes `pool` the source of work buffers on this thread while it lives.
class scratch_scope {
public:
    explicit scratch_scope(scratch_pool* pool);
    ~scratch_scope();
    scratch_scope(const scratch_scope&) = delete;
    scratch_scope& operator=(const scratch_scope&) = delete;

private:
    scratch_pool* previous_;
};

// `count` floats, uninitialised, taken from the thread's current pool (or
// allocated when no pool is current) and given back on destruction.
class work_buffer {
public:
    explicit work_buffer(int64_t count);
    ~work_buffer();
    work_buffer(const work_buffer&) = delete;
    work_buffer& operator=(const work_buffer&) = delete;
    // The block moves with its pool; the moved-from buffer holds nothing.
    work_buffer(work_buffer&& other) noexcept
        : pool_(other.pool_), block_(std::move(other.block_)) {
        other.pool_ = nullptr;
    }
    work_buffer& operator=(work_buffer&&) = delete;

    float* data() { return block_.data.get(); }
    const float* data() const { return block_.data.get(); }

private:
    scratch_pool* pool_;
    scratch_pool::block block_;
};

// Asks the system to back a large, not yet touched block with huge pages
// where it can. A chunk writes about a gigabyte of fresh stage memory, and
// faulting it in 4 KiB pages cost a tenth of its time.
void advise_large_pages(const float* data, int64_t count);

}  // namespace separation
