// The arena's reserved range, its notes of a round and its plan of offsets.
#include "scratch_arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <numeric>

namespace separation {
namespace {

constexpr int64_t alignment_floats = 16;                // 64 bytes
constexpr int64_t huge_page_floats = int64_t{1} << 19;  // 2 MiB

int64_t aligned_size(int64_t count) {
    return (std::max<int64_t>(count, 1) + alignment_floats - 1) / alignment_floats *
           alignment_floats;
}

size_t bytes_of(int64_t floats) {
    return static_cast<size_t>(floats) * sizeof(float);
}

}  // namespace

scratch_arena::~scratch_arena() {
    for (const span& s : live_) {
        if (s.offset < 0) {
            std::free(s.data);
        }
    }
    if (range_ != nullptr) {
        munmap(range_, bytes_of(reserved_floats));
    }
}

bool scratch_arena::reserve() {
    if (range_ != nullptr || reserve_failed_) {
        return range_ != nullptr;
    }
    // Address space only: no page is made before a block is written, and
    // none is counted against the system's commit limit.
    void* range = mmap(nullptr, bytes_of(reserved_floats), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) {
        reserve_failed_ = true;
        return false;
    }
    range_ = static_cast<float*>(range);
    // Only advice: where huge pages are unavailable the pages stay small.
    madvise(range_, bytes_of(reserved_floats), MADV_HUGEPAGE);
    return true;
}

bool scratch_arena::range_is_free(int64_t offset, int64_t size) const {
    return std::none_of(live_.begin(), live_.end(), [&](const span& s) {
        return s.offset >= 0 && s.offset < offset + size && offset < s.offset + s.size;
    });
}

int64_t scratch_arena::best_fit_from(int64_t start, int64_t size) const {
    std::vector<std::pair<int64_t, int64_t>> taken;
    for (const span& s : live_) {
        if (s.offset >= 0 && s.offset + s.size > start) {
            taken.emplace_back(s.offset, s.offset + s.size);
        }
    }
    std::sort(taken.begin(), taken.end());
    // The smallest gap between live blocks that holds the request, else the end.
    int64_t offset = start;
    int64_t best = -1;
    int64_t best_gap = 0;
    for (const auto& [begin, end] : taken) {
        const int64_t gap = begin - offset;
        if (gap >= size && (best < 0 || gap < best_gap)) {
            best = offset;
            best_gap = gap;
        }
        offset = std::max(offset, end);
    }
    return best >= 0 ? best : offset;
}

float* scratch_arena::take(int64_t count) {
    const int64_t size = aligned_size(count);
    const std::lock_guard lock(mutex_);
    live_.reserve(live_.size() + 1);
    const std::size_t index = round_.size();
    if (index < largest_round) {
        round_.reserve(index + 1);
    }
    std::size_t& nth = taken_of_size_[size];
    const auto planned = plan_of_size_.find(size);
    const std::size_t in_plan = planned != plan_of_size_.end() && nth < planned->second.size()
                                    ? planned->second[nth]
                                    : plan_.size();
    ++nth;
    int64_t offset = -1;
    if (reserve()) {
        if (in_plan < plan_.size() && range_is_free(plan_[in_plan].offset, size)) {
            offset = plan_[in_plan].offset;
        } else {
            offset = best_fit_from(plan_end_, size);
            round_off_plan_ = true;
            ++blocks_off_plan_;
        }
        if (offset + size > reserved_floats) {
            offset = -1;
        }
    } else {
        round_off_plan_ = true;
        ++blocks_off_plan_;
    }
    float* data = nullptr;
    if (offset >= 0) {
        data = range_ + offset;
        touched_ = std::max(touched_, offset + size);
    } else {
        void* memory = std::aligned_alloc(64, bytes_of(size));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        data = static_cast<float*>(memory);
    }
    if (index < largest_round) {
        round_.push_back({size, events_++, -1});
    }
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
        std::free(given.data);
    }
    if (live_.empty()) {
        end_round();
    }
}

void scratch_arena::end_round() {
    // Every block is back: a round that left the plan gives the next one its own.
    if (round_off_plan_ && !round_.empty() && round_.size() < largest_round) {
        try {
            std::vector<placement> plan = plan_round(round_);
            int64_t end = 0;
            for (const placement& p : plan) {
                end = std::max(end, p.offset + p.size);
            }
            std::map<int64_t, std::vector<std::size_t>> of_size;
            for (std::size_t i = 0; i < plan.size(); ++i) {
                of_size[plan[i].size].push_back(i);
            }
            plan_ = std::move(plan);
            plan_of_size_ = std::move(of_size);
            plan_end_ = end;
        } catch (...) {
            // No room to plan: the old plan stays, and rounds leave it as before.
        }
    }
    if (range_ != nullptr && touched_ > plan_end_) {
        // The pages past the plan go back to the system (whole huge pages).
        const int64_t keep =
            (plan_end_ + huge_page_floats - 1) / huge_page_floats * huge_page_floats;
        if (touched_ > keep) {
            madvise(range_ + keep, bytes_of(touched_ - keep), MADV_DONTNEED);
        }
        touched_ = plan_end_;
    }
    round_.clear();
    taken_of_size_.clear();
    round_off_plan_ = false;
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

int64_t scratch_arena::planned_floats() const {
    const std::lock_guard lock(mutex_);
    return plan_end_;
}

int64_t scratch_arena::blocks_off_plan() const {
    const std::lock_guard lock(mutex_);
    return blocks_off_plan_;
}

std::size_t scratch_arena::live_count() const {
    const std::lock_guard lock(mutex_);
    return live_.size();
}

}  // namespace separation
