#include "ops.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "activation_job.hpp"
#include "kernel_set.hpp"
#include "separation/kernel_team.hpp"
#include "separation/log.hpp"

namespace separation {
namespace {

constexpr int64_t sum_block = 512;

float mean_of(const float* values, int64_t count) {
    return pairwise_sum(values, count) / static_cast<float>(count);
}

// The element-wise kernels of the set the product kernels use, chosen once.
const activation_kernels& activations() {
    static const activation_kernels& chosen =
        active_kernels() == kernel_set::avx512 ? activations_avx512 : activations_avx2;
    return chosen;
}

}  // namespace

float shifted_exp_sum(float* values, int64_t count, float shift) {
    return activations().shifted_exp_sum(values, count, shift);
}

float max_value(const float* values, int64_t count) {
    return activations().max_value(values, count);
}

void softmax_columns(float* scores, int64_t rows, int64_t stride, int64_t columns, float* inverse) {
    activations().softmax_columns(scores, rows, stride, columns, inverse);
}

void gelu_values(const float* in, float* out, int64_t count) {
    activations().gelu(in, out, count);
}

// Eight running sums, one per lane, combined in a fixed order: the result
// does not depend on where the values sit in memory, so a chunk gives the same
// bits whatever buffers it runs in.
float lane_sum(const float* values, int64_t count) {
    float lanes[8] = {};
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int j = 0; j < 8; ++j) {
            lanes[j] += values[i + j];
        }
    }
    float tail = 0.0f;
    for (; i < count; ++i) {
        tail += values[i];
    }
    return (((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
            ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]))) +
           tail;
}

float lane_squared_deviation(const float* values, int64_t count, float mean) {
    float lanes[8] = {};
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int j = 0; j < 8; ++j) {
            const float d = values[i + j] - mean;
            lanes[j] += d * d;
        }
    }
    float tail = 0.0f;
    for (; i < count; ++i) {
        const float d = values[i] - mean;
        tail += d * d;
    }
    return (((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
            ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]))) +
           tail;
}

namespace {

// Columns summed side by side: each column's eight lanes are its own chain
// of additions, the same as a column alone gets, but four chains in flight
// at once instead of one. Most of the norms' sums are over a few hundred
// values at most, where one chain waits on every add. step(lanes, values)
// adds the eight values at `values` to a column's lanes; tail(column, from)
// is the column's sum past its whole eights; a column left over after the
// groups of four is alone(column).
constexpr int64_t columns_at_once = 4;

template <class Step, class Tail, class Alone>
void side_by_side(const float* first, int64_t stride, int64_t columns, int64_t count, float* out,
                  Step step, Tail tail, Alone alone) {
    int64_t k = 0;
    for (; k + columns_at_once <= columns; k += columns_at_once) {
        const float* c[columns_at_once];
        __m256 lanes[columns_at_once];
        for (int q = 0; q < columns_at_once; ++q) {
            c[q] = first + stride * (k + q);
            lanes[q] = _mm256_setzero_ps();
        }
        int64_t i = 0;
        for (; i + 8 <= count; i += 8) {
            for (int q = 0; q < columns_at_once; ++q) {
                lanes[q] = step(lanes[q], c[q] + i);
            }
        }
        for (int q = 0; q < columns_at_once; ++q) {
            const float rest = tail(c[q], i);
            alignas(32) float l[8];
            _mm256_store_ps(l, lanes[q]);
            out[k + q] = (((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]))) + rest;
        }
    }
    for (; k < columns; ++k) {
        out[k] = alone(first + stride * k);
    }
}

}  // namespace

void lane_sums(const float* first, int64_t stride, int64_t columns, int64_t count, float* out) {
    side_by_side(
        first, stride, columns, count, out,
        [](__m256 lanes, const float* v) { return _mm256_add_ps(lanes, _mm256_loadu_ps(v)); },
        [count](const float* column, int64_t from) {
            float rest = 0.0f;
            for (int64_t r = from; r < count; ++r) {
                rest += column[r];
            }
            return rest;
        },
        [count](const float* column) { return lane_sum(column, count); });
}

void lane_squared_deviations(const float* first, int64_t stride, int64_t columns, int64_t count,
                             float mean, float* out) {
    const auto alone = [count, mean](const float* column) {
        return lane_squared_deviation(column, count, mean);
    };
    // Whole eights only: lane_squared_deviation's eights add each squared
    // deviation to its lane in one fused multiply-add, as below, but how the
    // compiler fuses the products of a shorter tail is its own choice.
    if (count % 8 != 0) {
        for (int64_t k = 0; k < columns; ++k) {
            out[k] = alone(first + stride * k);
        }
        return;
    }
    const __m256 m = _mm256_set1_ps(mean);
    side_by_side(
        first, stride, columns, count, out,
        [m](__m256 lanes, const float* v) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(v), m);
            return _mm256_fmadd_ps(d, d, lanes);
        },
        [](const float*, int64_t) { return 0.0f; }, alone);
}

namespace {

int64_t pairwise_half(int64_t count) {
    return (count / 2 + sum_block - 1) / sum_block * sum_block;
}

float serial_pairwise_sum(const float* values, int64_t count) {
    if (count <= sum_block) {
        return lane_sum(values, count);
    }
    const int64_t half = pairwise_half(count);
    return serial_pairwise_sum(values, half) + serial_pairwise_sum(values + half, count - half);
}

float serial_pairwise_squared_deviation(const float* values, int64_t count, float mean) {
    if (count <= sum_block) {
        return lane_squared_deviation(values, count, mean);
    }
    const int64_t half = pairwise_half(count);
    return serial_pairwise_squared_deviation(values, half, mean) +
           serial_pairwise_squared_deviation(values + half, count - half, mean);
}

// Subtrees of the pairwise tree up to this many values are summed as one task.
constexpr int64_t subtree_values = int64_t{1} << 17;

void collect_subtrees(int64_t offset, int64_t count,
                      std::vector<std::pair<int64_t, int64_t>>& subtrees) {
    if (count <= subtree_values) {
        subtrees.emplace_back(offset, count);
        return;
    }
    const int64_t half = pairwise_half(count);
    collect_subtrees(offset, half, subtrees);
    collect_subtrees(offset + half, count - half, subtrees);
}

float join_subtrees(int64_t count, const std::vector<float>& sums, size_t& next) {
    if (count <= subtree_values) {
        return sums[next++];
    }
    const int64_t half = pairwise_half(count);
    const float first = join_subtrees(half, sums, next);
    const float second = join_subtrees(count - half, sums, next);
    return first + second;
}

// The pairwise tree over `count` values with its subtrees summed as tasks
// (side by side on a kernel team) and joined in the tree's own order: the
// same additions as one pass, so the same bits.
float split_pairwise(int64_t count, const std::function<float(int64_t, int64_t)>& subtree) {
    if (count <= subtree_values) {
        return subtree(0, count);
    }
    std::vector<std::pair<int64_t, int64_t>> subtrees;
    collect_subtrees(0, count, subtrees);
    std::vector<float> sums(subtrees.size());
    for_each_task(static_cast<int64_t>(subtrees.size()), [&](int64_t i) {
        const auto [offset, length] = subtrees[static_cast<size_t>(i)];
        sums[static_cast<size_t>(i)] = subtree(offset, length);
    });
    size_t next = 0;
    return join_subtrees(count, sums, next);
}

}  // namespace

float pairwise_sum(const float* values, int64_t count) {
    return split_pairwise(count, [values](int64_t offset, int64_t length) {
        return serial_pairwise_sum(values + offset, length);
    });
}

float pairwise_squared_deviation(const float* values, int64_t count, float mean) {
    return split_pairwise(count, [values, mean](int64_t offset, int64_t length) {
        return serial_pairwise_squared_deviation(values + offset, length, mean);
    });
}

void for_each_span(int64_t count, const std::function<void(int64_t, int64_t)>& body) {
    constexpr int64_t span = int64_t{1} << 16;
    for_each_task((count + span - 1) / span,
                  [&](int64_t k) { body(k * span, std::min(count, (k + 1) * span)); });
}

void copy_floats(const float* from, int64_t count, float* to) {
    for_each_span(count, [&](int64_t begin, int64_t end) {
        std::copy(from + begin, from + end, to + begin);
    });
}

float sample_variance(const float* values, int64_t count, float mean) {
    return pairwise_squared_deviation(values, count, mean) / static_cast<float>(count - 1);
}

tensor3d group_norm(const tensor3d& x, const tensor1d& weight, const tensor1d& bias, int groups,
                    float eps) {
    const int64_t s0 = x.dimension(0), s1 = x.dimension(1), s2 = x.dimension(2);
    tensor3d result(s0, s1, s2);
    result.setZero();
    const int64_t k = s1 / groups;
    std::vector<float> block(static_cast<size_t>(k * s2));
    for (int64_t i = 0; i < s0; ++i) {
        for (int g = 0; g < groups; ++g) {
            size_t n = 0;
            for (int64_t t = 0; t < s2; ++t) {
                for (int64_t c = g * k; c < g * k + k; ++c) {
                    block[n++] = x(i, c, t);
                }
            }
            const float m = mean_of(block.data(), k * s2);
            const float s = std::sqrt(sample_variance(block.data(), k * s2, m) + eps);
            for (int64_t t = 0; t < s2; ++t) {
                for (int64_t c = g * k; c < g * k + k; ++c) {
                    result(i, c, t) = ((x(i, c, t) - m) / s) * weight(c) + bias(c);
                }
            }
        }
    }
    return result;
}

tensor3d layer_norm(const tensor3d& x, const tensor1d& weight, const tensor1d& bias, float eps) {
    const int64_t s0 = x.dimension(0), s1 = x.dimension(1), s2 = x.dimension(2);
    tensor3d result(s0, s1, s2);
    std::vector<float> row(static_cast<size_t>(s2));
    for (int64_t i = 0; i < s0; ++i) {
        for (int64_t j = 0; j < s1; ++j) {
            for (int64_t k = 0; k < s2; ++k) {
                row[static_cast<size_t>(k)] = x(i, j, k);
            }
            const float m = mean_of(row.data(), s2);
            const float s = std::sqrt(sample_variance(row.data(), s2, m) + eps);
            for (int64_t k = 0; k < s2; ++k) {
                result(i, j, k) = ((x(i, j, k) - m) / s) * weight(k) + bias(k);
            }
        }
    }
    return result;
}

matrix gelu(const matrix& x) {
    matrix result(x.rows(), x.cols());
    gelu_values(x.data(), result.data(), x.size());
    return result;
}

void glu_into(const float* x, const int64_t dims[3], int axis, float* out) {
    const int64_t extent = dims[axis];
    if (extent % 2 != 0) {
        log_line(log_level::error, "Dimension size must be evenly divisible by 2");
        throw network_error("Dimension size must be evenly divisible by 2");
    }
    // The tensor is (inner, extent, outer) around the gated axis.
    int64_t inner = 1;
    for (int a = 0; a < axis; ++a) {
        inner *= dims[a];
    }
    int64_t outer = 1;
    for (int a = axis + 1; a < 3; ++a) {
        outer *= dims[a];
    }
    const int64_t half_size = inner * (extent / 2);
    for (int64_t o = 0; o < outer; ++o) {
        activations().gate_by_sigmoid(x + o * inner * extent, x + o * inner * extent + half_size,
                                      out + o * half_size, half_size);
    }
}

tensor3d glu(const tensor3d& x, int axis) {
    const int64_t dims[3] = {x.dimension(0), x.dimension(1), x.dimension(2)};
    if (dims[axis] % 2 != 0) {
        glu_into(x.data(), dims, axis, nullptr);  // raises the odd-extent error
    }
    Eigen::array<Eigen::Index, 3> halved = {dims[0], dims[1], dims[2]};
    halved[static_cast<size_t>(axis)] /= 2;
    tensor3d result(halved[0], halved[1], halved[2]);
    glu_into(x.data(), dims, axis, result.data());
    return result;
}

void layer_norm_columns(const float* in, float* out, int64_t features, int64_t tokens,
                        const float* weight, const float* bias, float eps) {
    // Columns are independent: on a kernel team each thread takes whole blocks.
    constexpr int64_t block = 64;
    for_each_task((tokens + block - 1) / block, [&](int64_t k) {
        for (int64_t t = k * block; t < std::min(tokens, (k + 1) * block); ++t) {
            const float* column = in + t * features;
            const float m = mean_of(column, features);
            const float s = std::sqrt(sample_variance(column, features, m) + eps);
            activations().normalize(column, out + t * features, features, m, s, weight, bias,
                                    false);
        }
    });
}

void normalize_column(float* column, int64_t channels, float mean, float deviation,
                      const float* weight, const float* bias, bool then_gelu) {
    activations().normalize(column, column, channels, mean, deviation, weight, bias, then_gelu);
}

void normalize_gate_add_column(const float* wide, int64_t channels, float mean, float deviation,
                               const float* weight, const float* bias, const float* scale,
                               float* y) {
    activations().normalize_gate_add(wide, channels, mean, deviation, weight, bias, scale, y);
}

namespace {

// The mean and sqrt(unbiased variance + eps) of a row's `steps` columns of
// `channels` values (column t at row + stride * t): each column summed, then
// the column sums pairwise. `over_steps(body)` calls body(t0, t1) over the
// row's steps, in one piece or split among a team; `partial` holds `steps`.
template <class OverSteps>
row_moments column_moments(const float* row, int64_t stride, int64_t channels, int64_t steps,
                           float eps, std::vector<float>& partial, const OverSteps& over_steps) {
    const int64_t count = channels * steps;
    over_steps([&](int64_t t0, int64_t t1) {
        lane_sums(row + stride * t0, stride, t1 - t0, channels, partial.data() + t0);
    });
    const float m = pairwise_sum(partial.data(), steps) / static_cast<float>(count);
    over_steps([&](int64_t t0, int64_t t1) {
        lane_squared_deviations(row + stride * t0, stride, t1 - t0, channels, m,
                                partial.data() + t0);
    });
    const float v = pairwise_sum(partial.data(), steps) / static_cast<float>(count - 1);
    return {m, std::sqrt(v + eps)};
}

}  // namespace

row_moments contiguous_row_moments(const float* x, int64_t channels, int64_t steps, float eps,
                                   std::vector<float>& partial) {
    partial.resize(static_cast<size_t>(steps));
    return column_moments(x, channels, channels, steps, eps, partial,
                          [&](const auto& body) { body(0, steps); });
}

void row_group_norm(float* x, int64_t channels, int64_t rows, int64_t steps, const float* weight,
                    const float* bias, float eps, bool apply_gelu) {
    // Row n is the column of C values at every step.
    const auto normalise_row = [&](int64_t n, std::vector<float>& partial, const auto& over_steps) {
        const auto column = [&](int64_t t) { return x + channels * (n + rows * t); };
        const auto [m, s] = column_moments(x + channels * n, channels * rows, channels, steps, eps,
                                           partial, over_steps);
        if (rows == 1 && channels % 16 != 0) {
            // One row's columns follow one another: they are normalised a run
            // of 16 columns at a time, against the weights and biases repeated
            // 16 times, instead of a column of 6 to 24 values at a time, each
            // one a padded tail. Every value gets the same lane operations, so
            // the bits are those of one column at a time.
            constexpr int64_t run = 16;
            std::vector<float> repeated(static_cast<size_t>(2 * run * channels));
            for (int64_t r = 0; r < run; ++r) {
                std::copy_n(weight, channels, repeated.data() + r * channels);
                std::copy_n(bias, channels, repeated.data() + (run + r) * channels);
            }
            over_steps([&](int64_t t0, int64_t t1) {
                for (int64_t t = t0; t < t1; t += run) {
                    const int64_t values = channels * std::min(run, t1 - t);
                    activations().normalize(column(t), column(t), values, m, s, repeated.data(),
                                            repeated.data() + run * channels, apply_gelu);
                }
            });
            return;
        }
        over_steps([&](int64_t t0, int64_t t1) {
            for (int64_t t = t0; t < t1; ++t) {
                normalize_column(column(t), channels, m, s, weight, bias, apply_gelu);
            }
        });
    };
    constexpr int64_t rows_to_split = 8;
    if (rows >= rows_to_split) {
        // Rows are independent: on a kernel team each thread takes whole rows.
        for_each_task(rows, [&](int64_t n) {
            std::vector<float> partial(static_cast<size_t>(steps));
            normalise_row(n, partial, [&](const auto& body) { body(0, steps); });
        });
    } else {
        // Few long rows (the time branch has one): the team splits each row's
        // steps instead. Every column is summed and normalised by the same
        // code, so the bits do not change.
        // Short rows (the deepest levels' 1,344 to 5,375 steps) go in
        // smaller blocks on a team, so that every thread takes part.
        const int64_t step_block = balanced_task_block(steps, {2048, 1024, 512, 256, 128, 64});
        std::vector<float> partial(static_cast<size_t>(steps));
        for (int64_t n = 0; n < rows; ++n) {
            normalise_row(n, partial, [&](const auto& body) {
                for_each_task((steps + step_block - 1) / step_block, [&](int64_t k) {
                    body(k * step_block, std::min(steps, (k + 1) * step_block));
                });
            });
        }
    }
}

}  // namespace separation
