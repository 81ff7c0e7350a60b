#pragma once
// A complex FFT of any length: Stockham autosort passes of radix 4, 2, 3, 5 and small odd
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
    struct Pass {
        std::size_t radix;
        std::size_t stride;             // s: distance between the elements one butterfly combines
        std::size_t groups;             // m: butterflies per stride position
        std::vector<Complex> twiddles;  // (radix - 1) per group
        std::vector<Complex> roots;     // odd radix: (cos, sin) table of its roots
    };
    void run_pass(const Pass& pass, const Complex* src, Complex* dst) const;

    std::size_t size_ = 0;
    bool inverse_ = false;
    std::vector<Pass> passes_;
    std::unique_ptr<Bluestein> bluestein_;
    mutable std::vector<Complex> work_a_, work_b_;
};

}  // namespace stem_engine
