// Reusable working memory for the layers of one chunk, owned by the chunk's
// buffers so that every chunk after the first reuses pages instead of asking
// the system for fresh ones: blocks under 1 MiB come from a pool of free
// blocks, larger ones from the pool's arena (scratch_arena.hpp), which serves
// every later chunk from one slab laid out as the first chunk's blocks were.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "scratch_arena.hpp"

namespace separation {

// The smallest block, in floats (1 MiB), that a pool's arena serves.
inline constexpr int64_t smallest_arena_block = int64_t{1} << 18;

struct scratch_pool {
    struct free_deleter {
        void operator()(float* p) const;
    };
    struct block {
        std::unique_ptr<float, free_deleter> data;
        int64_t size;
    };
    // The free block of at least `count` floats that fits best; none when no
    // free block is large enough.
    std::optional<block> take(int64_t count);
    // Keeps `b` for a later request (released at once when it cannot be noted).
    void give(block b);
    // Gives back a block of `size` floats that `take` or `arena.take` (`in_arena`) answered:
    // at once, or, while this thread holds the releases it makes into other threads' pools
    // (hold_foreign_releases), when the holder gives them back.
    void release(float* data, int64_t size, bool in_arena);

    // A block made on one thread of a chunk may be released on the other when
    // the branches run side by side, so the list is guarded.
    std::mutex mutex;
    std::vector<block> free_blocks;  // each under smallest_arena_block floats
    scratch_arena arena;
};

// The pool the calling thread's work buffers come from; null when none is.
scratch_pool* current_scratch_pool();

// Blocks released into other threads' pools, kept to be given back together. While a
// chunk's two branches run side by side (branch_helper.hpp), each thread takes blocks from
// its own pool, but a branch also releases blocks the other thread's pool gave (the skips
// made by the other branch's encoders, the transformer's output of the time side): given back
// at once, such a block lands between the other thread's requests wherever the two threads'
// timing puts it, so its arena finds a planned block's offsets still taken in one chunk and
// free in the next, and that chunk leaves the plan (fresh layout, pages moved or made anew).
// Held until both branches have ended, every pool sees its own thread's requests in program
// order and the others' releases at the same points in every chunk.
class foreign_releases {
public:
    foreign_releases() = default;
    ~foreign_releases();  // gives back what is still held
    foreign_releases(const foreign_releases&) = delete;
    foreign_releases& operator=(const foreign_releases&) = delete;

    // Every held block, in the order it was released.
    void give_back();
    std::size_t held_count() const { return held_.size(); }

private:
    friend struct scratch_pool;
    struct held {
        scratch_pool* pool;
        float* data;
        int64_t size;
        bool in_arena;
    };
    std::vector<held> held_;
};

// While it lives, the blocks this thread releases into a pool other than its current one
// are kept in `held` instead of given back.
class hold_foreign_releases {
public:
    explicit hold_foreign_releases(foreign_releases& held);
    ~hold_foreign_releases();
    hold_foreign_releases(const hold_foreign_releases&) = delete;
    hold_foreign_releases& operator=(const hold_foreign_releases&) = delete;

private:
    foreign_releases* previous_;
};

// A fresh 64-byte aligned block of `count` floats (at least one), advised for
// huge pages; std::bad_alloc when the system has no memory.
scratch_pool::block fresh_block(int64_t count);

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

// `count` floats, uninitialised, taken from the thread's current pool or its
// arena (when no pool is current: allocated, blocks above 16 MiB through the
// job's keeper of stage blocks) and given back on destruction.
class work_buffer {
public:
    explicit work_buffer(int64_t count);
    ~work_buffer();
    work_buffer(const work_buffer&) = delete;
    work_buffer& operator=(const work_buffer&) = delete;
    // The block moves with its pool; the moved-from buffer holds nothing.
    work_buffer(work_buffer&& other) noexcept
        : pool_(other.pool_), data_(other.data_), size_(other.size_), origin_(other.origin_) {
        other.pool_ = nullptr;
        other.data_ = nullptr;
        other.size_ = 0;
        other.origin_ = origin::none;
    }
    work_buffer& operator=(work_buffer&&) = delete;

    float* data() { return data_; }
    const float* data() const { return data_; }

private:
    enum class origin { none, pool, arena, system };
    scratch_pool* pool_;
    float* data_ = nullptr;
    int64_t size_ = 0;  // floats in the block, at least those asked for
    origin origin_ = origin::none;
};

// Makes the pages of a large, not yet touched block (of 2 MiB or more) in one
// call rather than by a fault per page as it is written, split over the
// calling thread's kernel team, if any. The pages stay small (4 KiB): under
// this machine's hypervisor a fresh huge page cost 2.6-2.9 s per GB to make
// where small ones cost 0.47 (and huge pages freed by a process moments before
// 0.03-0.35), and since a session keeps its chunks' blocks from chunk to chunk
// the pages are made once, in its first chunk, where making them is what costs.
void make_block_pages(const float* data, int64_t count);

}  // namespace separation
