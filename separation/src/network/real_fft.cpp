// The STFT's real transform: a half-length complex transform (self-sorting
// radix-4 stages in AVX2, real and imaginary parts in separate lines) and the
// split that turns it into the half spectrum of 4,096 real values.
#include "real_fft.hpp"

#include <immintrin.h>

#include <array>
#include <cmath>
#include <numbers>

namespace separation {
namespace {

// The complex transform's length: the frame's even values are its real
// parts, the odd ones its imaginary parts.
constexpr int half = real_fft_length / 2;
constexpr int quarter = half / 4;
// 2,048 = 4^5 * 2: five radix-4 stages, then one radix-2 stage.
constexpr int radix4_stages = 5;

struct alignas(32) complex_lines {
    std::array<float, half> re;
    std::array<float, half> im;
};

// Twiddles of the radix-4 stages and of the real split, made once per
// process. Stage g (sub-transform length n = half / 4^g, stride s = 4^g)
// multiplies output k of its butterfly p by exp(-2 pi i k p / n). Stages
// with s < 8 hold one entry per butterfly lane (i = q + s p, so a vector of
// eight lanes reads eight consecutive entries); wider ones one per p, which
// a whole vector shares.
struct fft_plan {
    alignas(32) std::array<float, 3 * quarter> lane_re[2];
    alignas(32) std::array<float, 3 * quarter> lane_im[2];
    alignas(32) std::array<float, 3 * quarter> shared_re[radix4_stages];
    alignas(32) std::array<float, 3 * quarter> shared_im[radix4_stages];
    // exp(-2 pi i k / 4096) for k = 0 ... half.
    std::array<float, half + 1> split_re;
    std::array<float, half + 1> split_im;

    fft_plan() {
        for (int g = 0, s = 1; g < radix4_stages; ++g, s *= 4) {
            const int n = half / s;
            const int m = n / 4;
            for (int p = 0; p < m; ++p) {
                for (int k = 1; k <= 3; ++k) {
                    const double angle = -2.0 * std::numbers::pi * k * p / n;
                    const float re = static_cast<float>(std::cos(angle));
                    const float im = static_cast<float>(std::sin(angle));
                    shared_re[g][static_cast<size_t>((k - 1) * m + p)] = re;
                    shared_im[g][static_cast<size_t>((k - 1) * m + p)] = im;
                    if (g < 2) {
                        for (int q = 0; q < s; ++q) {
                            const size_t lane = static_cast<size_t>((k - 1) * quarter + q + s * p);
                            lane_re[g][lane] = re;
                            lane_im[g][lane] = im;
                        }
                    }
                }
            }
        }
        for (int k = 0; k <= half; ++k) {
            const double angle = -2.0 * std::numbers::pi * k / real_fft_length;
            split_re[static_cast<size_t>(k)] = static_cast<float>(std::cos(angle));
            split_im[static_cast<size_t>(k)] = static_cast<float>(std::sin(angle));
        }
    }
};

const fft_plan& plan() {
    static const fft_plan made;
    return made;
}

struct cvec {
    __m256 re;
    __m256 im;
};

cvec load(const float* re, const float* im, int at) {
    return {_mm256_load_ps(re + at), _mm256_load_ps(im + at)};
}

cvec times(cvec a, __m256 w_re, __m256 w_im) {
    return {_mm256_fmsub_ps(a.re, w_re, _mm256_mul_ps(a.im, w_im)),
            _mm256_fmadd_ps(a.re, w_im, _mm256_mul_ps(a.im, w_re))};
}

// One radix-4 butterfly on eight lanes: in[k] = x[lane + k * quarter];
// out[0] is unturned, out[1 ... 3] still wait for their twiddles.
std::array<cvec, 4> butterfly(const complex_lines& x, int lane) {
    const cvec a = load(x.re.data(), x.im.data(), lane);
    const cvec b = load(x.re.data(), x.im.data(), lane + quarter);
    const cvec c = load(x.re.data(), x.im.data(), lane + 2 * quarter);
    const cvec d = load(x.re.data(), x.im.data(), lane + 3 * quarter);
    const cvec apc{_mm256_add_ps(a.re, c.re), _mm256_add_ps(a.im, c.im)};
    const cvec amc{_mm256_sub_ps(a.re, c.re), _mm256_sub_ps(a.im, c.im)};
    const cvec bpd{_mm256_add_ps(b.re, d.re), _mm256_add_ps(b.im, d.im)};
    const cvec bmd{_mm256_sub_ps(b.re, d.re), _mm256_sub_ps(b.im, d.im)};
    return {cvec{_mm256_add_ps(apc.re, bpd.re), _mm256_add_ps(apc.im, bpd.im)},
            cvec{_mm256_add_ps(amc.re, bmd.im), _mm256_sub_ps(amc.im, bmd.re)},
            cvec{_mm256_sub_ps(apc.re, bpd.re), _mm256_sub_ps(apc.im, bpd.im)},
            cvec{_mm256_sub_ps(amc.re, bmd.im), _mm256_add_ps(amc.im, bmd.re)}};
}

// 8 x 4 values, lane-major in r, stored k-minor: out[4 l + k] = r[k][l].
void store_interleaved_by_one(const __m256 (&r)[4], float* out) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44);
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44);
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    _mm256_store_ps(out, _mm256_permute2f128_ps(u0, u1, 0x20));
    _mm256_store_ps(out + 8, _mm256_permute2f128_ps(u2, u3, 0x20));
    _mm256_store_ps(out + 16, _mm256_permute2f128_ps(u0, u1, 0x31));
    _mm256_store_ps(out + 24, _mm256_permute2f128_ps(u2, u3, 0x31));
}

// The same for lanes that are two butterflies of four: out[16 h + 4 k + q] =
// r[k][4 h + q].
void store_interleaved_by_four(const __m256 (&r)[4], float* out) {
    _mm256_store_ps(out, _mm256_permute2f128_ps(r[0], r[1], 0x20));
    _mm256_store_ps(out + 8, _mm256_permute2f128_ps(r[2], r[3], 0x20));
    _mm256_store_ps(out + 16, _mm256_permute2f128_ps(r[0], r[1], 0x31));
    _mm256_store_ps(out + 24, _mm256_permute2f128_ps(r[2], r[3], 0x31));
}

// Radix-4 stage g with stride 1 or 4: output k of lane i = q + s p goes to
// y[q + s (4 p + k)], 32 consecutive values for eight lanes.
void narrow_stage(int g, const complex_lines& x, complex_lines& y) {
    const fft_plan& w = plan();
    for (int lane = 0; lane < quarter; lane += 8) {
        std::array<cvec, 4> out = butterfly(x, lane);
        for (int k = 1; k <= 3; ++k) {
            const int at = (k - 1) * quarter + lane;
            out[static_cast<size_t>(k)] =
                times(out[static_cast<size_t>(k)], _mm256_load_ps(w.lane_re[g].data() + at),
                      _mm256_load_ps(w.lane_im[g].data() + at));
        }
        const __m256 re[4] = {out[0].re, out[1].re, out[2].re, out[3].re};
        const __m256 im[4] = {out[0].im, out[1].im, out[2].im, out[3].im};
        if (g == 0) {
            store_interleaved_by_one(re, y.re.data() + 4 * lane);
            store_interleaved_by_one(im, y.im.data() + 4 * lane);
        } else {
            store_interleaved_by_four(re, y.re.data() + 4 * lane);
            store_interleaved_by_four(im, y.im.data() + 4 * lane);
        }
    }
}

// Radix-4 stage g with stride s >= 16: eight lanes share their butterfly
// index p and their twiddles, and each output is a whole vector.
void wide_stage(int g, int s, const complex_lines& x, complex_lines& y) {
    const fft_plan& w = plan();
    const int m = quarter / s;
    for (int p = 0; p < m; ++p) {
        __m256 w_re[3], w_im[3];
        for (int k = 0; k < 3; ++k) {
            w_re[k] = _mm256_set1_ps(w.shared_re[g][static_cast<size_t>(k * m + p)]);
            w_im[k] = _mm256_set1_ps(w.shared_im[g][static_cast<size_t>(k * m + p)]);
        }
        for (int q = 0; q < s; q += 8) {
            std::array<cvec, 4> out = butterfly(x, q + s * p);
            for (int k = 0; k < 4; ++k) {
                cvec v = out[static_cast<size_t>(k)];
                if (k > 0) {
                    v = times(v, w_re[k - 1], w_im[k - 1]);
                }
                const int at = q + s * (4 * p + k);
                _mm256_store_ps(y.re.data() + at, v.re);
                _mm256_store_ps(y.im.data() + at, v.im);
            }
        }
    }
}

// The last stage, two-point transforms a half apart, back into x.
void radix2_stage(const complex_lines& y, complex_lines& x) {
    constexpr int h = half / 2;
    for (int q = 0; q < h; q += 8) {
        const cvec a = load(y.re.data(), y.im.data(), q);
        const cvec b = load(y.re.data(), y.im.data(), q + h);
        _mm256_store_ps(x.re.data() + q, _mm256_add_ps(a.re, b.re));
        _mm256_store_ps(x.im.data() + q, _mm256_add_ps(a.im, b.im));
        _mm256_store_ps(x.re.data() + q + h, _mm256_sub_ps(a.re, b.re));
        _mm256_store_ps(x.im.data() + q + h, _mm256_sub_ps(a.im, b.im));
    }
}

// x = its own forward transform (exp(-2 pi i ...)), in natural order; y is
// work space.
void complex_fft(complex_lines& x, complex_lines& y) {
    narrow_stage(0, x, y);
    narrow_stage(1, y, x);
    wide_stage(2, 16, x, y);
    wide_stage(3, 64, y, x);
    wide_stage(4, 256, x, y);
    radix2_stage(y, x);
}

// Eight complex values from interleaved parts: re[j] = p[2 j], im[j] = p[2 j + 1].
cvec load_interleaved(const float* p) {
    const __m256 v0 = _mm256_loadu_ps(p);
    const __m256 v1 = _mm256_loadu_ps(p + 8);
    // [v0 0 2, v1 0 2 | v0 4 6, v1 4 6] and the odd ones, then back in order.
    const __m256 even = _mm256_shuffle_ps(v0, v1, 0x88);
    const __m256 odd = _mm256_shuffle_ps(v0, v1, 0xDD);
    return {_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), 0xD8)),
            _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(odd), 0xD8))};
}

// The inverse: p[2 j] = re[j], p[2 j + 1] = im[j].
void store_interleaved(cvec v, float* p) {
    const __m256 lo = _mm256_unpacklo_ps(v.re, v.im);  // j 0 1, j 4 5
    const __m256 hi = _mm256_unpackhi_ps(v.re, v.im);  // j 2 3, j 6 7
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

// Lanes in the opposite order.
__m256 reversed(__m256 v) {
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// Bins k = first ... first + 7 of the forward split from Z = x:
// E = (Z[k] + conj Z[half - k]) / 2, O = (Z[k] - conj Z[half - k]) / 2i,
// bin k = E + exp(-2 pi i k / 4096) O, for 8 <= first < half.
void forward_split(const complex_lines& x, const fft_plan& w, int first, float* out) {
    const cvec z{_mm256_load_ps(x.re.data() + first), _mm256_load_ps(x.im.data() + first)};
    const cvec mirror{reversed(_mm256_loadu_ps(x.re.data() + half - first - 7)),
                      reversed(_mm256_loadu_ps(x.im.data() + half - first - 7))};
    const __m256 h = _mm256_set1_ps(0.5f);
    const __m256 e_re = _mm256_mul_ps(h, _mm256_add_ps(z.re, mirror.re));
    const __m256 e_im = _mm256_mul_ps(h, _mm256_sub_ps(z.im, mirror.im));
    const __m256 o_re = _mm256_mul_ps(h, _mm256_add_ps(z.im, mirror.im));
    const __m256 o_im = _mm256_mul_ps(_mm256_set1_ps(-0.5f), _mm256_sub_ps(z.re, mirror.re));
    const __m256 c = _mm256_loadu_ps(w.split_re.data() + first);
    const __m256 s = _mm256_loadu_ps(w.split_im.data() + first);
    const cvec turned = times({o_re, o_im}, c, s);
    store_interleaved({_mm256_add_ps(e_re, turned.re), _mm256_add_ps(e_im, turned.im)},
                      out + 2 * first);
}

// Z[k] for k = first ... first + 7 of the inverse split, conjugated, into x:
// Z[k] = (X[k] + conj X[half - k]) + i exp(2 pi i k / 4096) (X[k] - conj X[half - k]).
// Reads bins up to half - first, so first may be 0 (its lane is redone).
void inverse_split(const float* in, const fft_plan& w, int first, complex_lines& x) {
    const cvec a = load_interleaved(in + 2 * first);
    const cvec m = load_interleaved(in + 2 * (half - first - 7));
    const cvec b{reversed(m.re), reversed(m.im)};
    const __m256 s_re = _mm256_add_ps(a.re, b.re);
    const __m256 s_im = _mm256_sub_ps(a.im, b.im);
    const __m256 d_re = _mm256_sub_ps(a.re, b.re);
    const __m256 d_im = _mm256_add_ps(a.im, b.im);
    // t = conj(twiddle) * d, then Z = s + i t.
    const __m256 c = _mm256_loadu_ps(w.split_re.data() + first);
    const __m256 s = _mm256_loadu_ps(w.split_im.data() + first);
    const cvec t = times({d_re, d_im}, c, _mm256_xor_ps(_mm256_set1_ps(-0.0f), s));
    _mm256_store_ps(x.re.data() + first, _mm256_sub_ps(s_re, t.im));
    _mm256_store_ps(x.im.data() + first,
                    _mm256_xor_ps(_mm256_set1_ps(-0.0f), _mm256_add_ps(s_im, t.re)));
}

}  // namespace

void real_fft_forward(const float* frame, std::complex<float>* bins) {
    complex_lines x, y;
    for (int n = 0; n < half; n += 8) {
        const cvec v = load_interleaved(frame + 2 * n);
        _mm256_store_ps(x.re.data() + n, v.re);
        _mm256_store_ps(x.im.data() + n, v.im);
    }
    complex_fft(x, y);
    const fft_plan& w = plan();
    float* out = reinterpret_cast<float*>(bins);
    // Bins 1 ... 7 one at a time (a vector from bin 0 would read Z[half],
    // which is Z[0] again), then whole vectors.
    for (int k = 1; k < 8; ++k) {
        const size_t a = static_cast<size_t>(k), b = static_cast<size_t>(half - k);
        const float e_re = 0.5f * (x.re[a] + x.re[b]);
        const float e_im = 0.5f * (x.im[a] - x.im[b]);
        const float o_re = 0.5f * (x.im[a] + x.im[b]);
        const float o_im = -0.5f * (x.re[a] - x.re[b]);
        bins[a] = {e_re + (w.split_re[a] * o_re - w.split_im[a] * o_im),
                   e_im + (w.split_re[a] * o_im + w.split_im[a] * o_re)};
    }
    for (int k = 8; k < half; k += 8) {
        forward_split(x, w, k, out);
    }
    bins[0] = {x.re[0] + x.im[0], 0.0f};
    bins[half] = {x.re[0] - x.im[0], 0.0f};
}

void real_fft_inverse(const std::complex<float>* bins, float* frame) {
    // The inverse of the forward split at twice its scale (the half-length
    // transform's unscaled inverse then gives 4096 times the frame). The
    // inverse transform is the conjugate of the forward one of the
    // conjugate, so Z goes in conjugated and comes out conjugated back.
    complex_lines x, y;
    const fft_plan& w = plan();
    const float* in = reinterpret_cast<const float*>(bins);
    for (int k = 0; k < half; k += 8) {
        inverse_split(in, w, k, x);
    }
    x.re[0] = in[0] + in[2 * half];
    x.im[0] = -(in[0] - in[2 * half]);
    complex_fft(x, y);
    for (int n = 0; n < half; n += 8) {
        store_interleaved({_mm256_load_ps(x.re.data() + n),
                           _mm256_xor_ps(_mm256_set1_ps(-0.0f), _mm256_load_ps(x.im.data() + n))},
                          frame + 2 * n);
    }
}

}  // namespace separation
