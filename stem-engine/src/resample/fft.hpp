#pragma once
// A complex FFT of any length: mixed radix 2/3/4/5 with a generic odd radix for small
// primes, and Bluestein's chirp transform when a large prime factor is left.
// Unnormalised in both directions.

#include <cstddef>
#include <memory>
#include <vector>

namespace stem_engine {

struct Complex {
  float re = 0.0f;
  float im = 0.0f;
};

class FftPlan {
 public:
  FftPlan(std::size_t size, bool inverse);
  ~FftPlan();
  FftPlan(FftPlan&&) noexcept;
  FftPlan& operator=(FftPlan&&) noexcept;

  std::size_t size() const { return size_; }
  // out must not alias in; both hold size() values.
  void transform(const Complex* in, Complex* out) const;

 private:
  struct Bluestein;
  struct OddRadix {
    std::size_t p;
    std::vector<Complex> roots;  // (cos, sin) of the p-th roots for k, q in 1..(p-1)/2
  };
  void work(Complex* out, const Complex* in, std::size_t stride, const std::size_t* factors) const;
  void butterfly2(Complex* out, std::size_t stride, std::size_t m) const;
  void butterfly3(Complex* out, std::size_t stride, std::size_t m) const;
  void butterfly4(Complex* out, std::size_t stride, std::size_t m) const;
  void butterfly5(Complex* out, std::size_t stride, std::size_t m) const;
  void butterfly_generic(Complex* out, std::size_t stride, std::size_t m, std::size_t p) const;

  std::size_t size_ = 0;
  bool inverse_ = false;
  std::vector<Complex> twiddles_;
  std::vector<std::size_t> factors_;  // pairs (radix, remaining length)
  std::vector<OddRadix> odd_radices_;
  std::unique_ptr<Bluestein> bluestein_;
  mutable std::vector<Complex> scratch_;
};

}  // namespace stem_engine
