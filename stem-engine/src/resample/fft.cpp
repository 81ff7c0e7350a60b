#include "resample/fft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stem_engine {
namespace {

// Radices above this are left to Bluestein's transform (a generic radix costs O(p) per point).
constexpr std::size_t kLargestDirectRadix = 31;

inline Complex mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }

std::vector<std::size_t> factorise(std::size_t n) {
  std::vector<std::size_t> radices;
  std::size_t rest = n;
  while (rest % 4 == 0) { radices.push_back(4); rest /= 4; }
  while (rest % 2 == 0) { radices.push_back(2); rest /= 2; }
  for (std::size_t p = 3; p * p <= rest; p += 2)
    while (rest % p == 0) { radices.push_back(p); rest /= p; }
  if (rest > 1) radices.push_back(rest);
  return radices;
}

std::size_t next_power_of_two(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

struct FftPlan::Bluestein {
  std::size_t padded = 0;
  std::vector<Complex> chirp;         // w[k] = exp(sign * i * pi * k^2 / n)
  std::vector<Complex> kernel_fft;    // FFT of conj(w), wrapped, scaled by 1/padded
  FftPlan forward{1, false};
  FftPlan backward{1, true};
  mutable std::vector<Complex> a, b;
};

FftPlan::FftPlan(std::size_t size, bool inverse) : size_(size), inverse_(inverse) {
  if (size_ == 0) size_ = 1;
  const double sign = inverse_ ? 1.0 : -1.0;
  auto radices = factorise(size_);
  if (!radices.empty() && radices.back() > kLargestDirectRadix) {
    auto b = std::make_unique<Bluestein>();
    b->padded = next_power_of_two(2 * size_ - 1);
    b->forward = FftPlan(b->padded, false);
    b->backward = FftPlan(b->padded, true);
    b->chirp.resize(size_);
    const std::uint64_t two_n = 2 * static_cast<std::uint64_t>(size_);
    for (std::size_t k = 0; k < size_; ++k) {
      std::uint64_t k2 = (static_cast<std::uint64_t>(k) * k) % two_n;  // exact phase index
      double angle = sign * std::numbers::pi * static_cast<double>(k2) / static_cast<double>(size_);
      b->chirp[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    std::vector<Complex> kernel(b->padded);
    for (std::size_t k = 0; k < size_; ++k) {
      Complex c{b->chirp[k].re, -b->chirp[k].im};
      kernel[k] = c;
      if (k > 0) kernel[b->padded - k] = c;
    }
    b->kernel_fft.resize(b->padded);
    b->forward.transform(kernel.data(), b->kernel_fft.data());
    const float scale = 1.0f / static_cast<float>(b->padded);
    for (auto& v : b->kernel_fft) v = {v.re * scale, v.im * scale};
    b->a.resize(b->padded);
    b->b.resize(b->padded);
    bluestein_ = std::move(b);
    return;
  }
  twiddles_.resize(size_);
  for (std::size_t i = 0; i < size_; ++i) {
    double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size_);
    twiddles_[i] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
  }
  std::size_t remaining = size_;
  for (std::size_t p : radices) {
    remaining /= p;
    factors_.push_back(p);
    factors_.push_back(remaining);
  }
  if (factors_.empty()) factors_ = {1, 1};
  std::size_t largest = 1;
  for (std::size_t p : radices) {
    largest = std::max(largest, p);
    if (p <= 5) continue;
    bool known = false;
    for (const OddRadix& r : odd_radices_) known = known || r.p == p;
    if (known) continue;
    OddRadix r{p, {}};
    const std::size_t half = (p - 1) / 2;
    for (std::size_t k = 1; k <= half; ++k)
      for (std::size_t q = 1; q <= half; ++q) {
        double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((q * k) % p) / static_cast<double>(p);
        r.roots.push_back({static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))});
      }
    odd_radices_.push_back(std::move(r));
  }
  scratch_.resize(2 * largest + 2);
}

FftPlan::~FftPlan() = default;
FftPlan::FftPlan(FftPlan&&) noexcept = default;
FftPlan& FftPlan::operator=(FftPlan&&) noexcept = default;

void FftPlan::transform(const Complex* in, Complex* out) const {
  if (bluestein_) {
    const Bluestein& b = *bluestein_;
    std::fill(b.a.begin(), b.a.end(), Complex{});
    for (std::size_t k = 0; k < size_; ++k) b.a[k] = mul(in[k], b.chirp[k]);
    b.forward.transform(b.a.data(), b.b.data());
    for (std::size_t k = 0; k < b.padded; ++k) b.b[k] = mul(b.b[k], b.kernel_fft[k]);
    b.backward.transform(b.b.data(), b.a.data());
    for (std::size_t k = 0; k < size_; ++k) out[k] = mul(b.a[k], b.chirp[k]);
    return;
  }
  if (size_ == 1) {
    out[0] = in[0];
    return;
  }
  work(out, in, 1, factors_.data());
}

void FftPlan::work(Complex* out, const Complex* in, std::size_t stride, const std::size_t* factors) const {
  const std::size_t p = factors[0];
  const std::size_t m = factors[1];
  if (m == 1) {
    for (std::size_t j = 0; j < p; ++j) out[j] = in[j * stride];
  } else {
    for (std::size_t j = 0; j < p; ++j) work(out + j * m, in + j * stride, stride * p, factors + 2);
  }
  switch (p) {
    case 2: butterfly2(out, stride, m); break;
    case 3: butterfly3(out, stride, m); break;
    case 4: butterfly4(out, stride, m); break;
    case 5: butterfly5(out, stride, m); break;
    default: butterfly_generic(out, stride, m, p); break;
  }
}

void FftPlan::butterfly2(Complex* out, std::size_t stride, std::size_t m) const {
  Complex* out2 = out + m;
  for (std::size_t k = 0; k < m; ++k) {
    Complex t = mul(out2[k], twiddles_[k * stride]);
    out2[k] = sub(out[k], t);
    out[k] = add(out[k], t);
  }
}

void FftPlan::butterfly3(Complex* out, std::size_t stride, std::size_t m) const {
  const Complex epi3 = twiddles_[stride * m];
  for (std::size_t k = 0; k < m; ++k) {
    Complex* f = out + k;
    Complex s1 = mul(f[m], twiddles_[k * stride]);
    Complex s2 = mul(f[2 * m], twiddles_[2 * k * stride]);
    Complex s3 = add(s1, s2);
    Complex s0 = sub(s1, s2);
    f[m] = {f[0].re - s3.re * 0.5f, f[0].im - s3.im * 0.5f};
    s0 = {s0.re * epi3.im, s0.im * epi3.im};
    f[0] = add(f[0], s3);
    f[2 * m] = {f[m].re + s0.im, f[m].im - s0.re};
    f[m] = {f[m].re - s0.im, f[m].im + s0.re};
  }
}

void FftPlan::butterfly4(Complex* out, std::size_t stride, std::size_t m) const {
  for (std::size_t k = 0; k < m; ++k) {
    Complex* f = out + k;
    Complex s0 = mul(f[m], twiddles_[k * stride]);
    Complex s1 = mul(f[2 * m], twiddles_[2 * k * stride]);
    Complex s2 = mul(f[3 * m], twiddles_[3 * k * stride]);
    Complex s5 = sub(f[0], s1);
    Complex f0 = add(f[0], s1);
    Complex s3 = add(s0, s2);
    Complex s4 = sub(s0, s2);
    f[2 * m] = sub(f0, s3);
    f[0] = add(f0, s3);
    if (inverse_) {
      f[m] = {s5.re - s4.im, s5.im + s4.re};
      f[3 * m] = {s5.re + s4.im, s5.im - s4.re};
    } else {
      f[m] = {s5.re + s4.im, s5.im - s4.re};
      f[3 * m] = {s5.re - s4.im, s5.im + s4.re};
    }
  }
}

void FftPlan::butterfly5(Complex* out, std::size_t stride, std::size_t m) const {
  const Complex ya = twiddles_[stride * m];
  const Complex yb = twiddles_[stride * 2 * m];
  for (std::size_t u = 0; u < m; ++u) {
    Complex* f = out + u;
    Complex s0 = f[0];
    Complex s1 = mul(f[m], twiddles_[u * stride]);
    Complex s2 = mul(f[2 * m], twiddles_[2 * u * stride]);
    Complex s3 = mul(f[3 * m], twiddles_[3 * u * stride]);
    Complex s4 = mul(f[4 * m], twiddles_[4 * u * stride]);
    Complex s7 = add(s1, s4), s10 = sub(s1, s4), s8 = add(s2, s3), s9 = sub(s2, s3);
    f[0] = {s0.re + s7.re + s8.re, s0.im + s7.im + s8.im};
    Complex s5{s0.re + s7.re * ya.re + s8.re * yb.re, s0.im + s7.im * ya.re + s8.im * yb.re};
    Complex s6{s10.im * ya.im + s9.im * yb.im, -s10.re * ya.im - s9.re * yb.im};
    f[m] = sub(s5, s6);
    f[4 * m] = add(s5, s6);
    Complex s11{s0.re + s7.re * yb.re + s8.re * ya.re, s0.im + s7.im * yb.re + s8.im * ya.re};
    Complex s12{-s10.im * yb.im + s9.im * ya.im, s10.re * yb.im - s9.re * ya.im};
    f[2 * m] = add(s11, s12);
    f[3 * m] = sub(s11, s12);
  }
}

// An odd radix p: inter-stage twiddles first, then a p-point DFT that pairs inputs q and
// p - q, so each output pair costs one pass over half the inputs.
void FftPlan::butterfly_generic(Complex* out, std::size_t stride, std::size_t m, std::size_t p) const {
  const OddRadix* radix = nullptr;
  for (const OddRadix& r : odd_radices_)
    if (r.p == p) radix = &r;
  const std::size_t half = (p - 1) / 2;
  Complex* x = scratch_.data();
  Complex* sums = x + p;
  Complex* diffs = sums + half + 1;
  for (std::size_t u = 0; u < m; ++u) {
    x[0] = out[u];
    for (std::size_t q = 1; q < p; ++q) x[q] = mul(out[u + q * m], twiddles_[q * u * stride]);
    Complex total = x[0];
    for (std::size_t q = 1; q <= half; ++q) {
      sums[q] = add(x[q], x[p - q]);
      diffs[q] = sub(x[q], x[p - q]);
      total = add(total, sums[q]);
    }
    out[u] = total;
    for (std::size_t k = 1; k <= half; ++k) {
      const Complex* roots = radix->roots.data() + (k - 1) * half;
      float re = x[0].re, im = x[0].im, rot_re = 0.0f, rot_im = 0.0f;
      for (std::size_t q = 1; q <= half; ++q) {
        const Complex w = roots[q - 1];
        re += sums[q].re * w.re;
        im += sums[q].im * w.re;
        rot_re += diffs[q].re * w.im;
        rot_im += diffs[q].im * w.im;
      }
      out[u + k * m] = {re - rot_im, im + rot_re};
      out[u + (p - k) * m] = {re + rot_im, im - rot_re};
    }
  }
}

}  // namespace stem_engine
