// The arena's reserved range, its notes of a round and its plan of offsets.
#include "scratch_arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <numeric>

namespace separation {
namespace {

constexpr int64_t alignment_floats = 16;  // 64 bytes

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
    // none is counted against the system's commit limit. One unit more is
    // asked for, so that the range can start on a unit (pages move a whole
    // unit, a huge page, at a time).
    const size_t unit_bytes = bytes_of(unit_floats);
    const size_t asked = bytes_of(reserved_floats) + unit_bytes;
    void* range = mmap(nullptr, asked, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) {
        reserve_failed_ = true;
        return false;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(range);
    const uintptr_t aligned = (start + unit_bytes - 1) & ~(uintptr_t{unit_bytes} - 1);
    if (aligned > start) {
        munmap(range, aligned - start);
    }
    if (const uintptr_t end = aligned + bytes_of(reserved_floats); end < start + asked) {
        munmap(reinterpret_cast<void*>(end), start + asked - end);
    }
    range_ = reinterpret_cast<float*>(aligned);
    resident_.assign(static_cast<size_t>(unit_count), 0);
    unit_live_.assign(static_cast<size_t>(unit_count), 0);
    return true;
}

bool scratch_arena::range_is_free(int64_t offset, int64_t size) const {
    return std::none_of(live_.begin(), live_.end(), [&](const span& s) {
        return s.offset >= 0 && s.offset < offset + size && offset < s.offset + s.size;
    });
}

void scratch_arena::count_live(int64_t offset, int64_t size, int delta) {
    for (int64_t u = offset / unit_floats; u <= (offset + size - 1) / unit_floats; ++u) {
        unit_live_[static_cast<size_t>(u)] += delta;
    }
}

// A unit outside [first_unit, last_unit] that holds pages no live block uses: past the plan
// first (those would go back at the round's end), the highest first.
int64_t scratch_arena::free_resident_unit(int64_t first_unit, int64_t last_unit) const {
    const int64_t plan_units = (plan_end_ + unit_floats - 1) / unit_floats;
    int64_t inside = -1;
    for (int64_t u = unit_count - 1; u >= 0; --u) {
        const auto i = static_cast<size_t>(u);
        if (resident_[i] == 0 || unit_live_[i] != 0 || (u >= first_unit && u <= last_unit)) {
            continue;
        }
        if (u >= plan_units) {
            return u;
        }
        if (inside < 0) {
            inside = u;
        }
    }
    return inside;
}

bool scratch_arena::move_unit(int64_t from, int64_t to) {
    if (!can_move_) {
        return false;
    }
    // The pages move (their contents are of no block's), and the old place
    // stays reserved with no pages behind it.
    const size_t unit_bytes = bytes_of(unit_floats);
    void* moved =
        mremap(range_ + from * unit_floats, unit_bytes, unit_bytes,
               MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, range_ + to * unit_floats);
    if (moved == MAP_FAILED) {
        // An older system, or no room for another mapping: pages are made fresh from now on.
        can_move_ = false;
        return false;
    }
    resident_[static_cast<size_t>(from)] = 0;
    resident_[static_cast<size_t>(to)] = 1;
    return true;
}

// Gives the units of a block about to be handed out pages: those of units no live block
// uses where there are any, else the system makes them when the block is written.
void scratch_arena::back_with_pages(int64_t first_unit, int64_t last_unit) {
    for (int64_t u = first_unit; u <= last_unit; ++u) {
        if (resident_[static_cast<size_t>(u)] != 0) {
            continue;
        }
        const int64_t donor = free_resident_unit(first_unit, last_unit);
        if (donor < 0 || !move_unit(donor, u)) {
            // Made in one call rather than by a fault per page as the block is written.
            madvise(range_ + u * unit_floats, bytes_of(unit_floats), MADV_POPULATE_WRITE);
            resident_[static_cast<size_t>(u)] = 1;
            ++fresh_units_;
        }
    }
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
        count_live(offset, size, 1);
        back_with_pages(offset / unit_floats, (offset + size - 1) / unit_floats);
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
    } else {
        count_live(given.offset, given.size, -1);
    }
    if (live_.empty()) {
        end_round();
    }
}

void scratch_arena::end_round() {
    followed_in_a_row_ = round_off_plan_ ? 0 : followed_in_a_row_ + 1;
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
    if (range_ != nullptr) {
        keep_plan_pages(followed_in_a_row_ >= settled_rounds);
    }
    round_.clear();
    taken_of_size_.clear();
    round_off_plan_ = false;
    events_ = 0;
}

// The plan's units get the pages of the units past it (moved, not made again). The pages
// left past it go back to the system once rounds have followed the plan `settled_rounds`
// times in a row; until then they stay, for the next round laid out past it (a chunk helped
// by another thread in some rounds and not in others leaves the plan at each change, and
// would make its pages anew).
void scratch_arena::keep_plan_pages(bool give_back) {
    const int64_t plan_units = (plan_end_ + unit_floats - 1) / unit_floats;
    std::vector<uint8_t> planned(static_cast<size_t>(plan_units), 0);
    for (const placement& p : plan_) {
        for (int64_t u = p.offset / unit_floats; u <= (p.offset + p.size - 1) / unit_floats; ++u) {
            planned[static_cast<size_t>(u)] = 1;
        }
    }
    int64_t donor = unit_count - 1;
    for (int64_t u = 0; u < plan_units; ++u) {
        if (planned[static_cast<size_t>(u)] == 0 || resident_[static_cast<size_t>(u)] != 0) {
            continue;
        }
        while (donor >= plan_units && resident_[static_cast<size_t>(donor)] == 0) {
            --donor;
        }
        if (donor < plan_units || !move_unit(donor, u)) {
            break;
        }
    }
    if (!give_back) {
        return;
    }
    // What is still past the plan goes back (whole units).
    const int64_t end = std::max(touched_, plan_units * unit_floats);
    if (end > plan_units * unit_floats) {
        madvise(range_ + plan_units * unit_floats, bytes_of(end - plan_units * unit_floats),
                MADV_DONTNEED);
    }
    std::fill(resident_.begin() + plan_units, resident_.end(), uint8_t{0});
    touched_ = plan_end_;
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

int64_t scratch_arena::resident_floats() const {
    const std::lock_guard lock(mutex_);
    return std::count(resident_.begin(), resident_.end(), uint8_t{1}) * unit_floats;
}

int64_t scratch_arena::fresh_floats() const {
    const std::lock_guard lock(mutex_);
    return fresh_units_ * unit_floats;
}

std::size_t scratch_arena::live_count() const {
    const std::lock_guard lock(mutex_);
    return live_.size();
}

}  // namespace separation
