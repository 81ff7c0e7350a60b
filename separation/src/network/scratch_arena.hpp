// One slab that serves a chunk's large blocks at offsets planned from the
// session's first chunk, so that its later chunks touch no fresh pages.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace separation {

// Every chunk of a session asks for the same blocks in the same order. The
// arena notes each block's size and lifetime from the moment it is empty to
// the next (one chunk); once every block of such a round is back, it plans an
// offset for each in one slab (the largest first, each at the lowest offset
// free of the blocks placed before it that live at the same time) and makes
// the slab as long as the plan reaches. In the next rounds the k-th request
// lands on the k-th planned offset, on the same pages as before. A request
// that differs from the plan, or whose offsets are still taken (blocks
// released in another order, from the other thread of a chunk whose branches
// run side by side), is served apart, from blocks kept only until the round
// ends, and that round's own plan replaces the old one (the slab never
// shrinks). Memory: about the largest set of blocks a chunk holds at once.
class scratch_arena {
public:
    scratch_arena() = default;
    ~scratch_arena();
    scratch_arena(const scratch_arena&) = delete;
    scratch_arena& operator=(const scratch_arena&) = delete;

    // `count` floats (at least one), 64-byte aligned, uninitialised.
    // std::bad_alloc when the system has no memory.
    float* take(int64_t count);
    // Gives back a block `take` answered (from any thread).
    void give(float* data);

    // Floats in the slab (0 before the first round has ended).
    int64_t slab_floats() const;
    // Blocks served apart from the slab since the arena was made.
    int64_t blocks_apart() const;
    // Blocks in use now.
    std::size_t live_count() const;

    // A round of more requests than this is not planned (its blocks stay apart).
    static constexpr std::size_t largest_round = std::size_t{1} << 16;
    // Floats of released blocks made apart that a round keeps for its later
    // requests of about their size (64 MiB).
    static constexpr int64_t largest_spares = int64_t{1} << 24;

private:
    struct free_deleter {
        void operator()(float* p) const;
    };
    using block_ptr = std::unique_ptr<float, free_deleter>;
    struct span {
        float* data;
        int64_t offset;  // in the slab; -1: apart
        int64_t size;
        std::size_t request;  // index in the round's notes
    };
    struct request {
        int64_t size;
        int64_t begin;  // event counts: taken ...
        int64_t end;    // ... and given back
    };
    struct placement {
        int64_t size;
        int64_t offset;
    };
    struct spare {
        block_ptr data;
        int64_t size;
    };

    bool range_is_free(int64_t offset, int64_t size) const;
    float* take_apart(int64_t size);
    void keep_spare(block_ptr data, int64_t size);
    void end_round();
    static std::vector<placement> plan_round(const std::vector<request>& round);

    mutable std::mutex mutex_;
    block_ptr slab_;
    int64_t slab_floats_ = 0;
    int64_t wanted_floats_ = 0;  // what the plan needs; the slab is made when the arena is empty
    std::vector<placement> plan_;
    std::vector<request> round_;
    bool round_missed_ = false;
    int64_t events_ = 0;
    std::vector<span> live_;
    std::vector<spare> spares_;
    int64_t spare_floats_ = 0;
    int64_t blocks_apart_ = 0;
};

}  // namespace separation
