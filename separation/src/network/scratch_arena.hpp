// One reserved address range that serves a chunk's large blocks at offsets
// planned from the session's first chunk, so that its later chunks touch no
// fresh pages.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace separation {

// Every chunk of a session asks for the same blocks in the same order. The
// arena reserves an address range (pages are made only where blocks are
// written) and notes each block's size and lifetime from the moment it is
// empty to the next (one chunk, a round). The first round lays its blocks
// out best fit (the smallest gap between live blocks that holds each). Once every block of a round
// is back, the arena plans an offset for each (the largest first, each at the lowest offset free of
// the blocks placed before it that live at the same time) and gives back the pages past the plan's
// end. In the next rounds the k-th request of a size lands where the plan put the round's k-th
// block of that size, on pages made before: a round that lacks some blocks (a task's blocks made
// by a thread that helped the chunk come from that thread's pool) still finds the others on the
// plan. A request the plan has no block for, or whose offsets are still taken (blocks released
// in another order; a chunk whose branches run side by side holds the releases one thread makes
// into the other's pool until both have ended, so that timing alone does not do it), is laid
// out best fit past the plan's end, and that round's own plan replaces the old one. Memory: about
// the largest set of blocks a chunk holds at once. A first round's best-fit layout spans more
// than that (217 MB against 153 MB for a four-source chunk), so its blocks are not backed by
// fresh pages where it can be helped: a block laid out where the range holds no pages gets
// the pages of units (2 MiB) no live block uses, moved there, and at the round's end the
// pages past the plan are moved into the plan's units before the rest go back. A round thus
// makes about as many fresh pages as the most it holds at once. The pages past the plan go
// back once two rounds in a row follow the plan; rounds that keep leaving it reuse them.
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

    // Floats the plan lays out (0 before the first round has ended).
    int64_t planned_floats() const;
    // Floats of the range that hold pages now (whole units, below), and the floats made
    // fresh since the arena was made (each unit the first time it was written to, or again
    // after its pages were given back).
    int64_t resident_floats() const;
    int64_t fresh_floats() const;
    // Blocks laid out off the plan (all of a first round's) since the arena was made.
    int64_t blocks_off_plan() const;
    // Blocks in use now.
    std::size_t live_count() const;

    // The reserved range, in floats (1 GiB); a layout past it is served by
    // blocks of their own.
    static constexpr int64_t reserved_floats = int64_t{1} << 28;
    // The range's pages are kept track of, and moved, a unit (2 MiB, one huge page) at a time.
    static constexpr int64_t unit_floats = int64_t{1} << 19;
    static constexpr int64_t unit_count = reserved_floats / unit_floats;
    // A round of more requests than this is not planned.
    static constexpr std::size_t largest_round = std::size_t{1} << 16;

private:
    struct span {
        float* data;
        int64_t offset;  // in the range; -1: a block of its own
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

    bool reserve();
    bool range_is_free(int64_t offset, int64_t size) const;
    void count_live(int64_t offset, int64_t size, int delta);
    void back_with_pages(int64_t first_unit, int64_t last_unit);
    int64_t free_resident_unit(int64_t first_unit, int64_t last_unit) const;
    bool move_unit(int64_t from, int64_t to);
    void keep_plan_pages(bool give_back);
    int64_t best_fit_from(int64_t start, int64_t size) const;
    void end_round();
    static std::vector<placement> plan_round(const std::vector<request>& round);

    mutable std::mutex mutex_;
    float* range_ = nullptr;
    bool reserve_failed_ = false;
    int64_t plan_end_ = 0;  // floats the plan lays out
    int64_t touched_ = 0;   // the highest end laid out since the pages past the plan went back
    std::vector<placement> plan_;
    // For each size, its blocks in the plan (in order) and its requests this round.
    std::map<int64_t, std::vector<std::size_t>> plan_of_size_;
    std::map<int64_t, std::size_t> taken_of_size_;
    std::vector<request> round_;
    bool round_off_plan_ = false;
    int64_t events_ = 0;
    std::vector<span> live_;
    int64_t blocks_off_plan_ = 0;
    // For each unit: whether it holds pages, and how many live blocks lie (partly) in it.
    std::vector<uint8_t> resident_;
    std::vector<int32_t> unit_live_;
    int64_t fresh_units_ = 0;
    int followed_in_a_row_ = 0;  // rounds that followed the plan since the last that left it
    static constexpr int settled_rounds = 2;
    bool can_move_ = true;  // false once the system refused to move pages
};

}  // namespace separation
