/*
 * Plans and runs discrete Fourier transforms of complex data. The constructor factors the length
 * and builds one Pass per radix with its tables, or, when a prime factor is too large for that,
 * prepares a convolution on two power-of-two plans. transform then chains the passes through
 * run_pass, which picks a kernel by radix, or takes the convolution route. Scratch buffers are
 * members written during a const call, so overlapping calls on one plan would overwrite each
 * other's data.
 */
#include "resample/fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace stem_engine {
namespace {

// Radices above this are left to Bluestein's transform (an odd radix costs O(p) per point).
constexpr std::size_t kLargestDirectRadix = 31;

inline Complex mul(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex add(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
inline Complex sub(Complex a, Complex b) {
    return {a.re - b.re, a.im - b.im};
}

// Fours come first, then at most one 2, then odd primes in rising order: 480 gives 4, 4, 2, 3, 5.
// The constructor relies on this order to find the largest odd prime at the back. 1 gives an empty
// list; 0 must not be passed, as the first loop would not end.
std::vector<std::size_t> factorise(std::size_t n) {
    std::vector<std::size_t> radices;
    std::size_t rest = n;
    while (rest % 4 == 0) {
        radices.push_back(4);
        rest /= 4;
    }
    while (rest % 2 == 0) {
        radices.push_back(2);
        rest /= 2;
    }
    // A composite p cannot divide here because its prime factors are already gone, and what
    // remains above 1 at the end is prime.
    for (std::size_t p = 3; p * p <= rest; p += 2)
        while (rest % p == 0) {
            radices.push_back(p);
            rest /= p;
        }
    if (rest > 1) radices.push_back(rest);
    return radices;
}

std::size_t next_power_of_two(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The angle is a fraction of a full circle. Each entry is computed in double and rounded once, so
// errors do not build up along a table.
Complex unit(double sign, double turns) {
    const double angle = sign * 2.0 * std::numbers::pi * turns;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// Two complex values side by side in one 128-bit vector: (re0, im0, re1, im1). Passes
// after the first handle positions q and q + 1 together; the strides there are even
// whenever a radix 2 or 4 came before.
typedef float Pair __attribute__((vector_size(16)));

inline Pair load(const Complex* p) {
    // Copied bytewise because a Complex array is aligned for float, not for the 16 bytes a Pair
    // expects.
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(Complex* p, Pair v) {
    std::memcpy(static_cast<void*>(p), &v, sizeof v);
}
inline Pair splat(float x) {
    return Pair{x, x, x, x};
}
inline Pair swap_parts(Pair a) {
    // The form both GCC and clang (the fuzz build) accept.
    return __builtin_shufflevector(a, a, 1, 0, 3, 2);
}
inline Pair mul(Pair a, Complex w) {
    // With a = (re, im) the two products add up to (re w.re - im w.im, im w.re + re w.im), for
    // both values at once.
    return a * splat(w.re) + swap_parts(a) * Pair{-w.im, w.im, -w.im, w.im};
}
// a times i (sign +1) or -i (sign -1)
inline Pair times_i(Pair a, float sign) {
    return swap_parts(a) * Pair{-sign, sign, -sign, sign};
}
inline Complex times_i(Complex a, float sign) {
    return {-sign * a.im, sign * a.re};
}

// One pass of radix 2: y[q + s(2j)] = a + b, y[q + s(2j + 1)] = (a - b) w^j.
void pass2(const Complex* src, Complex* dst, std::size_t s, std::size_t m, const Complex* tw) {
    // Inputs lie m groups apart but outputs are adjacent, so a pass cannot work in place: with s =
    // 1 and m = 4, group 0 reads 0 and 4 and writes 0 and 1, while group 1 still needs input 1.
    for (std::size_t j = 0; j < m; ++j) {
        const Complex w = tw[j];
        const Complex* a = src + s * j;
        const Complex* b = src + s * (j + m);
        Complex* y0 = dst + s * (2 * j);
        Complex* y1 = y0 + s;
        std::size_t q = 0;
        for (; q + 2 <= s; q += 2) {
            const Pair va = load(a + q), vb = load(b + q);
            store(y0 + q, va + vb);
            store(y1 + q, mul(va - vb, w));
        }
        // Handles the whole pass at stride 1, where there is no second position to pair with.
        for (; q < s; ++q) {
            y0[q] = add(a[q], b[q]);
            y1[q] = mul(sub(a[q], b[q]), w);
        }
    }
}

void pass4(const Complex* src, Complex* dst, std::size_t s, std::size_t m, const Complex* tw,
           bool inverse) {
    // Multiplying by w4 = exp(sign * i * pi / 2) is a multiplication by -i or +i.
    const float sign = inverse ? 1.0f : -1.0f;
    // Each group combines four inputs m groups apart, and outputs 1 to 3 take one twiddle each;
    // output 0 needs none. Forward with inputs 0, 1, 0, 0 and unit twiddles: t0 = t1 = 0, t2 = 1,
    // r = -i, giving 1, -i, -1, i.
    for (std::size_t j = 0; j < m; ++j) {
        const Complex w1 = tw[3 * j], w2 = tw[3 * j + 1], w3 = tw[3 * j + 2];
        const Complex* a0 = src + s * j;
        const Complex* a1 = src + s * (j + m);
        const Complex* a2 = src + s * (j + 2 * m);
        const Complex* a3 = src + s * (j + 3 * m);
        Complex* y = dst + s * (4 * j);
        std::size_t q = 0;
        for (; q + 2 <= s; q += 2) {
            const Pair x0 = load(a0 + q), x1 = load(a1 + q), x2 = load(a2 + q), x3 = load(a3 + q);
            const Pair t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, r = times_i(x1 - x3, sign);
            store(y + q, t0 + t2);
            store(y + q + s, mul(t1 + r, w1));
            store(y + q + 2 * s, mul(t0 - t2, w2));
            store(y + q + 3 * s, mul(t1 - r, w3));
        }
        for (; q < s; ++q) {
            const Complex t0 = add(a0[q], a2[q]), t1 = sub(a0[q], a2[q]);
            const Complex t2 = add(a1[q], a3[q]), r = times_i(sub(a1[q], a3[q]), sign);
            y[q] = add(t0, t2);
            y[q + s] = mul(add(t1, r), w1);
            y[q + 2 * s] = mul(sub(t0, t2), w2);
            y[q + 3 * s] = mul(sub(t1, r), w3);
        }
    }
}

// One radix-p butterfly at group j, position q, scalar: the tail of the paired passes
// and the whole of the passes for radices without a fixed kernel.
void odd_butterfly(std::size_t p, const Complex* src, Complex* dst, std::size_t s, std::size_t m,
                   std::size_t j, std::size_t q, const Complex* w, const Complex* roots) {
    const std::size_t half = (p - 1) / 2;
    // Indexed from 1 to half, so p must be odd and no larger than kLargestDirectRadix.
    Complex sums[kLargestDirectRadix], diffs[kLargestDirectRadix];
    Complex* y = dst + s * (p * j);
    const Complex x0 = src[q + s * j];
    Complex total = x0;
    for (std::size_t r = 1; r <= half; ++r) {
        const Complex a = src[q + s * (j + r * m)], b = src[q + s * (j + (p - r) * m)];
        sums[r] = add(a, b);
        diffs[r] = sub(a, b);
        total = add(total, sums[r]);
    }
    y[q] = total;
    for (std::size_t k = 1; k <= half; ++k) {
        Complex acc = x0, rot{};
        for (std::size_t r = 1; r <= half; ++r) {
            // Row k, column r, both counted from 1: for p = 5, k = 2 and r = 2 is entry 3.
            const Complex c = roots[(k - 1) * half + (r - 1)];
            acc = {acc.re + sums[r].re * c.re, acc.im + sums[r].im * c.re};
            rot = {rot.re + diffs[r].re * c.im, rot.im + diffs[r].im * c.im};
        }
        // The sines in roots already carry the transform's direction, so a turn by +i is right for
        // forward and inverse alike.
        const Complex irot = times_i(rot, 1.0f);
        y[q + s * k] = mul(add(acc, irot), w[k - 1]);
        // Twiddles start at output 1, so output p - k finds its own at p - k - 1.
        y[q + s * (p - k)] = mul(sub(acc, irot), w[p - k - 1]);
    }
}

// Odd radix p: pairs inputs r and p - r so each output pair costs one pass over half of
// them. `roots` holds (cos, sin) of the angle 2 pi (k r mod p) / p for k, r in 1..(p-1)/2.
// X[k] = x0 + sum (x_r + x_{p-r}) cos + i sum (x_r - x_{p-r}) sin, X[p-k] likewise with -i.
template <std::size_t P>
void pass_odd_fixed(const Complex* src, Complex* dst, std::size_t s, std::size_t m,
                    const Complex* tw, const Complex* roots) {
    constexpr std::size_t half = (P - 1) / 2;
    for (std::size_t j = 0; j < m; ++j) {
        const Complex* w = tw + (P - 1) * j;
        Complex* y = dst + s * (P * j);
        std::size_t q = 0;
        for (; q + 2 <= s; q += 2) {
            const Pair x0 = load(src + q + s * j);
            Pair sums[half + 1], diffs[half + 1];
            Pair total = x0;
            for (std::size_t r = 1; r <= half; ++r) {
                const Pair a = load(src + q + s * (j + r * m)),
                           b = load(src + q + s * (j + (P - r) * m));
                sums[r] = a + b;
                diffs[r] = a - b;
                total += sums[r];
            }
            store(y + q, total);
            for (std::size_t k = 1; k <= half; ++k) {
                Pair acc = x0, rot = splat(0.0f);
                for (std::size_t r = 1; r <= half; ++r) {
                    const Complex c = roots[(k - 1) * half + (r - 1)];
                    acc += sums[r] * splat(c.re);
                    rot += diffs[r] * splat(c.im);
                }
                const Pair irot = times_i(rot, 1.0f);
                store(y + q + s * k, mul(acc + irot, w[k - 1]));
                store(y + q + s * (P - k), mul(acc - irot, w[P - k - 1]));
            }
        }
        // Takes the position left over when the stride is odd. Size 15 runs radix 3 at stride 1,
        // all of it here, then radix 5 at stride 3, where q = 0 and 1 go as a pair and q = 2 comes
        // here.
        for (; q < s; ++q) odd_butterfly(P, src, dst, s, m, j, q, w, roots);
    }
}

// Any other odd radix up to kLargestDirectRadix.
void pass_odd(std::size_t p, const Complex* src, Complex* dst, std::size_t s, std::size_t m,
              const Complex* tw, const Complex* roots) {
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t q = 0; q < s; ++q)
            odd_butterfly(p, src, dst, s, m, j, q, tw + (p - 1) * j, roots);
}

}  // namespace

// Rewrites the product of indices nk as (n^2 + k^2 - (k - n)^2) / 2, which turns the transform
// into a convolution with a chirp. The direction of the outer plan lives in the chirp alone; the
// inner plans are one forward and one inverse either way. Their length is a power of two, so they
// do not nest further.
struct FftPlan::Bluestein {
    std::size_t padded = 0;
    std::vector<Complex> chirp;       // w[k] = exp(sign * i * pi * k^2 / n)
    std::vector<Complex> kernel_fft;  // FFT of conj(w), wrapped, scaled by 1/padded
    FftPlan forward{1, false};
    FftPlan backward{1, true};
    mutable std::vector<Complex> a, b;
};

// Size 0 becomes 1, which also keeps factorise from looping forever.
FftPlan::FftPlan(std::size_t size, bool inverse) : size_(size == 0 ? 1 : size), inverse_(inverse) {
    const double sign = inverse_ ? 1.0 : -1.0;
    auto radices = factorise(size_);
    // The whole length takes this route, not just the large factor: 74 = 2 * 37 is handled as 74
    // points.
    if (!radices.empty() && radices.back() > kLargestDirectRadix) {
        auto b = std::make_unique<Bluestein>();
        // Lags run from -(size - 1) to size - 1, and a shorter circular convolution would wrap
        // onto wanted outputs. For 74 that is 147, padded to 256.
        b->padded = next_power_of_two(2 * size_ - 1);
        b->forward = FftPlan(b->padded, false);
        b->backward = FftPlan(b->padded, true);
        b->chirp.resize(size_);
        const std::uint64_t two_n = 2 * static_cast<std::uint64_t>(size_);
        for (std::size_t k = 0; k < size_; ++k) {
            // The phase repeats every 2n steps of k^2, so reducing in integers keeps precision for
            // large k: with n = 37 and k = 10, 100 becomes 26.
            const std::uint64_t k2 =
                (static_cast<std::uint64_t>(k) * k) % two_n;  // exact phase index
            b->chirp[k] = unit(sign, static_cast<double>(k2) / static_cast<double>(two_n));
        }
        std::vector<Complex> kernel(b->padded);
        for (std::size_t k = 0; k < size_; ++k) {
            const Complex c{b->chirp[k].re, -b->chirp[k].im};
            kernel[k] = c;
            // Negative lags wrap to the end and equal the positive ones, since k^2 is even in k.
            // Lag 0 has no mirror, and its index would be one past the end.
            if (k > 0) kernel[b->padded - k] = c;
        }
        b->kernel_fft.resize(b->padded);
        b->forward.transform(kernel.data(), b->kernel_fft.data());
        // A forward and an inverse inner transform together multiply by padded; this cancels it.
        const float scale = 1.0f / static_cast<float>(b->padded);
        for (auto& v : b->kernel_fft) v = {v.re * scale, v.im * scale};
        b->a.resize(b->padded);
        b->b.resize(b->padded);
        bluestein_ = std::move(b);
        return;
    }
    std::size_t length = size_;  // length of the sub-transforms this pass splits
    std::size_t stride = 1;
    // The product of radix, stride and groups stays equal to the size. For 60 the radices 4, 3, 5
    // get strides 1, 4, 12 and groups 15, 5, 1.
    for (std::size_t p : radices) {
        Pass pass{p, stride, length / p, {}, {}};
        pass.twiddles.reserve(pass.groups * (p - 1));
        // Stored group by group, the order in which the kernels step through the table.
        for (std::size_t j = 0; j < pass.groups; ++j)
            for (std::size_t k = 1; k < p; ++k)
                pass.twiddles.push_back(unit(
                    sign, static_cast<double>((j * k) % length) / static_cast<double>(length)));
        if (p % 2 == 1) {
            const std::size_t half = (p - 1) / 2;
            for (std::size_t k = 1; k <= half; ++k)
                for (std::size_t r = 1; r <= half; ++r)
                    pass.roots.push_back(
                        unit(sign, static_cast<double>((k * r) % p) / static_cast<double>(p)));
        }
        passes_.push_back(std::move(pass));
        length /= p;
        stride *= p;
    }
    work_a_.resize(size_);
    work_b_.resize(size_);
}

// Defined here, where Bluestein is complete, because unique_ptr must be able to delete it.
FftPlan::~FftPlan() = default;
FftPlan::FftPlan(FftPlan&&) noexcept = default;
FftPlan& FftPlan::operator=(FftPlan&&) noexcept = default;

void FftPlan::run_pass(const Pass& pass, const Complex* src, Complex* dst) const {
    const Complex* tw = pass.twiddles.data();
    switch (pass.radix) {
        case 2:
            pass2(src, dst, pass.stride, pass.groups, tw);
            break;
        case 4:
            // Radix 4 has no root table to carry the direction, so it is passed in; the -1 of
            // radix 2 is the same both ways.
            pass4(src, dst, pass.stride, pass.groups, tw, inverse_);
            break;
        case 3:
            pass_odd_fixed<3>(src, dst, pass.stride, pass.groups, tw, pass.roots.data());
            break;
        case 5:
            pass_odd_fixed<5>(src, dst, pass.stride, pass.groups, tw, pass.roots.data());
            break;
        case 7:
            pass_odd_fixed<7>(src, dst, pass.stride, pass.groups, tw, pass.roots.data());
            break;
        case 11:
            pass_odd_fixed<11>(src, dst, pass.stride, pass.groups, tw, pass.roots.data());
            break;
        case 13:
            pass_odd_fixed<13>(src, dst, pass.stride, pass.groups, tw, pass.roots.data());
            break;
        // Receives the primes 17, 19, 23, 29 and 31.
        default:
            pass_odd(pass.radix, src, dst, pass.stride, pass.groups, tw, pass.roots.data());
            break;
    }
}

void FftPlan::transform(const Complex* in, Complex* out) const {
    // Tested first because such a plan has no passes and would otherwise be taken for length 1
    // below.
    if (bluestein_) {
        const Bluestein& b = *bluestein_;
        // The buffer still holds the previous call's result, and everything past size_ must be
        // zero for the convolution.
        std::fill(b.a.begin(), b.a.end(), Complex{});
        for (std::size_t k = 0; k < size_; ++k) b.a[k] = mul(in[k], b.chirp[k]);
        b.forward.transform(b.a.data(), b.b.data());
        for (std::size_t k = 0; k < b.padded; ++k) b.b[k] = mul(b.b[k], b.kernel_fft[k]);
        b.backward.transform(b.b.data(), b.a.data());
        for (std::size_t k = 0; k < size_; ++k) out[k] = mul(b.a[k], b.chirp[k]);
        return;
    }
    if (passes_.empty()) {
        out[0] = in[0];
        return;
    }
    // Passes alternate between two buffers; the last one writes straight into out.
    const Complex* src = in;
    // Three passes go from in to work_a_, to work_b_, to out. A single pass reads in and writes
    // out directly, so the two must not overlap.
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        Complex* dst =
            i + 1 == passes_.size() ? out : (i % 2 == 0 ? work_a_.data() : work_b_.data());
        run_pass(passes_[i], src, dst);
        src = dst;
    }
}

}  // namespace stem_engine
