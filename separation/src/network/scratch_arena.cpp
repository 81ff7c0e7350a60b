// The arena's notes of a round, its plan of offsets, and the blocks served apart.
#include "scratch_arena.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <numeric>

#include "scratch.hpp"

namespace separation {
namespace {

constexpr int64_t alignment_floats = 16;  // 64 bytes

int64_t aligned_size(int64_t count) {
    return (std::max<int64_t>(count, 1) + alignment_floats - 1) / alignment_floats *
           alignment_floats;
}

float* allocate_floats(int64_t count) {
    void* memory = std::aligned_alloc(64, static_cast<size_t>(count) * sizeof(float));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<float*>(memory);
}

}  // namespace

void scratch_arena::free_deleter::operator()(float* p) const {
    std::free(p);
}

scratch_arena::~scratch_arena() {
    for (const span& s : live_) {
        if (s.offset < 0) {
            std::free(s.data);
        }
    }
}

bool scratch_arena::range_is_free(int64_t offset, int64_t size) const {
    return std::none_of(live_.begin(), live_.end(), [&](const span& s) {
        return s.offset >= 0 && s.offset < offset + size && offset < s.offset + s.size;
    });
}

float* scratch_arena::take_apart(int64_t size) {
    // A spare block made apart earlier in the round that fits best, else a fresh one.
    auto best = spares_.end();
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
        if (it->size >= size && it->size <= size + size / 8 &&
            (best == spares_.end() || it->size < best->size)) {
            best = it;
        }
    }
    ++blocks_apart_;
    if (best != spares_.end()) {
        float* data = best->data.release();
        spare_floats_ -= best->size;
        spares_.erase(best);
        return data;
    }
    float* data = allocate_floats(size);
    advise_large_pages(data, size);
    return data;
}

float* scratch_arena::take(int64_t count) {
    const int64_t size = aligned_size(count);
    const std::lock_guard lock(mutex_);
    if (live_.empty() && slab_floats_ < wanted_floats_) {
        // Empty, and the plan reaches past the slab: the slab is made as long
        // as the plan, its pages made ready once.
        slab_.reset(allocate_floats(wanted_floats_));
        slab_floats_ = wanted_floats_;
        advise_large_pages(slab_.get(), slab_floats_);
    }
    const std::size_t index = round_.size();
    int64_t offset = -1;
    if (index < plan_.size() && plan_[index].size == size &&
        plan_[index].offset + size <= slab_floats_ && range_is_free(plan_[index].offset, size)) {
        offset = plan_[index].offset;
    }
    live_.reserve(live_.size() + 1);
    if (index < largest_round) {
        round_.push_back({size, events_++, -1});
    }
    float* const data = offset >= 0 ? slab_.get() + offset : take_apart(size);
    round_missed_ = round_missed_ || offset < 0;
    live_.push_back({data, offset, size, index});
    return data;
}

void scratch_arena::give(float* data) {
    const std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(live_.begin(), live_.end(), [data](const span& s) { return s.data == data; });
    if (it == live_.end()) {
        return;  // not one of this arena's blocks
    }
    const span given = *it;
    live_.erase(it);
    if (given.request < round_.size()) {
        round_[given.request].end = events_++;
    }
    if (given.offset < 0) {
        keep_spare(block_ptr(given.data), given.size);
    }
    if (live_.empty()) {
        end_round();
    }
}

void scratch_arena::keep_spare(block_ptr data, int64_t size) {
    try {
        spares_.push_back({std::move(data), size});
    } catch (...) {
        return;  // no room to note it: the block is simply released
    }
    spare_floats_ += size;
    // Past the bound the smallest go first: the largest cost the most to make again.
    std::sort(spares_.begin(), spares_.end(),
              [](const spare& l, const spare& r) { return l.size > r.size; });
    while (spare_floats_ > largest_spares) {
        spare_floats_ -= spares_.back().size;
        spares_.pop_back();
    }
}

void scratch_arena::end_round() {
    // Every block is back. The blocks made apart are no longer needed; a round
    // that did not follow the plan gives the next one its own.
    spares_.clear();
    spare_floats_ = 0;
    if (round_missed_ && !round_.empty() && round_.size() < largest_round) {
        try {
            std::vector<placement> plan = plan_round(round_);
            int64_t reach = 0;
            for (const placement& p : plan) {
                reach = std::max(reach, p.offset + p.size);
            }
            plan_ = std::move(plan);
            if (reach > slab_floats_) {
                // Released now, so that it is never held beside the longer one.
                slab_.reset();
                slab_floats_ = 0;
                wanted_floats_ = reach;
            }
        } catch (...) {
            plan_.clear();  // no room to plan: the next round is served apart
        }
    }
    round_.clear();
    round_missed_ = false;
    events_ = 0;
}

std::vector<scratch_arena::placement> scratch_arena::plan_round(const std::vector<request>& round) {
    std::vector<std::size_t> order(round.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return round[a].size > round[b].size; });
    std::vector<placement> plan(round.size(), placement{0, 0});
    std::vector<std::size_t> placed;
    placed.reserve(round.size());
    std::vector<std::pair<int64_t, int64_t>> taken;  // offset, end of the blocks living at once
    for (const std::size_t i : order) {
        const request& r = round[i];
        taken.clear();
        for (const std::size_t j : placed) {
            if (round[j].begin < r.end && r.begin < round[j].end) {
                taken.emplace_back(plan[j].offset, plan[j].offset + plan[j].size);
            }
        }
        std::sort(taken.begin(), taken.end());
        int64_t offset = 0;
        for (const auto& [begin, end] : taken) {
            if (begin - offset >= r.size) {
                break;
            }
            offset = std::max(offset, end);
        }
        plan[i] = {r.size, offset};
        placed.push_back(i);
    }
    return plan;
}

int64_t scratch_arena::slab_floats() const {
    const std::lock_guard lock(mutex_);
    return slab_floats_;
}

int64_t scratch_arena::blocks_apart() const {
    const std::lock_guard lock(mutex_);
    return blocks_apart_;
}

std::size_t scratch_arena::live_count() const {
    const std::lock_guard lock(mutex_);
    return live_.size();
}

}  // namespace separation
