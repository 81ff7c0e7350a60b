// The stage tensors of a chunk (both branches' encoder and decoder outputs),
// made over blocks the engine owns so that a released one serves a later
// request: within a chunk those of the chunk's pool and its arena
// (scratch.hpp), kept with the session for its next chunk; outside one
// those of the job's keeper (block_keeper.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "block_keeper.hpp"
#include "separation/weights.hpp"

namespace separation {

struct scratch_pool;

// The process's keeper of released stage blocks, shared by every worker.
block_keeper& stage_block_keeper();

// Bytes all workers together may keep while a job of four workers runs: a
// song's peak on four workers grows by at most this much. The last frequency
// decoder's output (66 MB for six sources) and two levels of 33 MB fit.
inline constexpr size_t stage_block_budget = size_t{128} << 20;

// A job of fewer workers holds fewer live stages at once, so its budget grows
// as its workers' share of this (a lone worker: 512 MiB, more than the
// frequency stages and the large work buffers of a chunk ask for). Never
// below stage_block_budget.
inline constexpr size_t stage_block_budget_of_four = 4 * stage_block_budget;
size_t stage_block_budget_for(int workers);

// Blocks under 1 MiB are not kept: the C library's heap reuses them itself.
inline constexpr size_t smallest_kept_stage_block = size_t{1} << 20;

// A channel-first (d0, d1, d2) float tensor in the column-major order of
// tensor3d, uninitialised when made, over a 64-byte aligned block: from the
// thread's current pool when one is (its arena from 1 MiB), else a kept one
// of at least its size, else a fresh one advised for huge pages. Released
// (destroyed, reassigned or resized to another size) its block goes back
// where it came from (a fresh one to the keeper). A tensor made while a pool
// is current must not outlive that pool.
class stage_tensor {
public:
    stage_tensor() = default;
    stage_tensor(int64_t d0, int64_t d1, int64_t d2) { resize(d0, d1, d2); }
    ~stage_tensor() { release(); }
    stage_tensor(const stage_tensor&) = delete;
    stage_tensor& operator=(const stage_tensor&) = delete;
    stage_tensor(stage_tensor&& other) noexcept { take_from(other); }
    stage_tensor& operator=(stage_tensor&& other) noexcept {
        if (this != &other) {
            release();
            take_from(other);
        }
        return *this;
    }

    // A tensor of the same values and extents.
    static stage_tensor copy_of(const tensor3d& t);
    static stage_tensor copy_of(const stage_tensor& t);

    // New extents; the values are kept only when the size is the same.
    void resize(int64_t d0, int64_t d1, int64_t d2);
    void release();

    float* data() { return data_; }
    const float* data() const { return data_; }
    int64_t size() const { return dims_[0] * dims_[1] * dims_[2]; }
    int64_t dimension(int axis) const { return dims_[static_cast<size_t>(axis)]; }
    float& operator()(int64_t i, int64_t j, int64_t k) {
        return data_[i + dims_[0] * (j + dims_[1] * k)];
    }
    float operator()(int64_t i, int64_t j, int64_t k) const {
        return data_[i + dims_[0] * (j + dims_[1] * k)];
    }
    Eigen::TensorMap<const tensor3d> view() const {
        return Eigen::TensorMap<const tensor3d>(data_, dims_[0], dims_[1], dims_[2]);
    }

private:
    static stage_tensor copy_values(const float* values, int64_t d0, int64_t d1, int64_t d2);
    void take_from(stage_tensor& other) noexcept {
        data_ = other.data_;
        bytes_ = other.bytes_;
        pool_ = other.pool_;
        in_arena_ = other.in_arena_;
        dims_ = other.dims_;
        other.data_ = nullptr;
        other.bytes_ = 0;
        other.pool_ = nullptr;
        other.in_arena_ = false;
        other.dims_ = {0, 0, 0};
    }

    float* data_ = nullptr;
    size_t bytes_ = 0;              // of the block, at least size() floats
    scratch_pool* pool_ = nullptr;  // where the block goes back; none: the keeper
    bool in_arena_ = false;         // the block is the pool's arena's
    std::array<int64_t, 3> dims_{0, 0, 0};
};

}  // namespace separation
