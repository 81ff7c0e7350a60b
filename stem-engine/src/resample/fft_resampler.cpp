#include "resample/fft_resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace stem_engine {
namespace {

// Half the length of the low-pass, in input frames. Long enough for a transition band of
// about 2 % of the narrower rate with more than 70 dB of stop-band rejection, short enough
// that one block and the filter fit in a transform little longer than the block.
constexpr double kFilterHalfTaps = 192.0;

// Windowed-sinc low-pass centred at `centre` (input frames from the transform's start).
std::vector<double> low_pass(std::size_t length, double centre, double half_width, double ratio) {
    // Cut-off in cycles per input sample, moved down by about half the window's transition.
    const double cutoff = 0.5 * std::min(1.0, ratio) - 1.5 / half_width;
    std::vector<double> taps(length, 0.0);
    double sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        const double x = static_cast<double>(n) - centre;
        if (std::abs(x) >= half_width) continue;
        const double sinc =
            x == 0.0 ? 2.0 * cutoff
                     : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
        const double phase =
            std::numbers::pi * (x / half_width + 1.0);  // 0 .. 2 pi across the window
        const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        taps[n] = sinc * window;
        sum += taps[n];
    }
    for (double& t : taps) t /= sum;
    return taps;
}

// Relative cost of one pass of a radix over n points.
double radix_cost(std::size_t p) {
    switch (p) {
        case 2:
            return 1.0;
        case 3:
            return 1.8;
        case 4:
            return 1.2;
        case 5:
            return 2.2;
        default:
            return 1.0 + 0.5 * static_cast<double>(p);
    }
}

double transform_cost(std::size_t n) {
    double cost = 0.0;
    std::size_t rest = n;
    while (rest % 4 == 0) {
        cost += radix_cost(4);
        rest /= 4;
    }
    for (std::size_t p = 2; p * p <= rest; ++p)
        while (rest % p == 0) {
            cost += radix_cost(p);
            rest /= p;
        }
    if (rest > 1)
        cost += rest > 31 ? 40.0 : radix_cost(rest);  // large primes go through a chirp transform
    return cost * static_cast<double>(n);
}

// Transform lengths n_in * j and n_out * j (the rate ratio, so bins line up) long enough
// to hold one block convolved with the filter; j is picked among the first candidates so
// both lengths factor into cheap radices.
std::pair<std::size_t, std::size_t> transform_lengths(std::size_t n_in, std::size_t n_out,
                                                      std::size_t extent) {
    const std::size_t first = (extent + n_in - 1) / n_in;
    std::size_t best = first;
    double best_cost = transform_cost(n_in * first) + transform_cost(n_out * first);
    for (std::size_t j = first + 1; j <= first + first / 2 + 1; ++j) {
        double cost = transform_cost(n_in * j) + transform_cost(n_out * j);
        if (cost < best_cost) {
            best = j;
            best_cost = cost;
        }
    }
    return {n_in * best, n_out * best};
}

}  // namespace

std::expected<FftFixedInResampler, std::string> FftFixedInResampler::create(
    std::uint32_t input_rate, std::uint32_t output_rate, std::size_t chunk_frames,
    std::size_t sub_chunks, std::size_t channels) {
    if (input_rate == 0 || output_rate == 0)
        return std::unexpected("sample rates must be above zero");
    if (channels != 2) return std::unexpected("only two channels are supported");
    if (sub_chunks == 0 || chunk_frames < sub_chunks)
        return std::unexpected("the chunk must hold at least one frame per sub-chunk");
    const std::uint32_t g = std::gcd(input_rate, output_rate);
    const std::size_t n_in = input_rate / g;
    const std::size_t n_out = output_rate / g;
    const std::size_t sub_chunk = chunk_frames / sub_chunks;
    const auto k = static_cast<std::size_t>(
        std::ceil(static_cast<float>(sub_chunk) / static_cast<float>(n_in)));
    return FftFixedInResampler(chunk_frames, n_in, n_out, k);
}

// The reported delay is floor(block_out / 2) output frames, so the filter is centred that
// far into the block. The part of the block before the filter's reach is left out of the
// transform: it starts `shift` frames in (a whole number of rate periods on both sides,
// so the output lands on whole frames), which keeps the transforms short.
FftFixedInResampler::FftFixedInResampler(std::size_t chunk, std::size_t n_in, std::size_t n_out,
                                         std::size_t k)
    : chunk_(chunk), block_in_(k * n_in), block_out_(k * n_out) {
    const double ratio = static_cast<double>(n_out) / static_cast<double>(n_in);
    const double centre = static_cast<double>(block_out_ / 2) / ratio;
    const std::size_t periods =
        centre > kFilterHalfTaps
            ? static_cast<std::size_t>((centre - kFilterHalfTaps) / static_cast<double>(n_in))
            : 0;
    const double local_centre = centre - static_cast<double>(periods * n_in);
    const double half_width = std::min(kFilterHalfTaps, local_centre);
    shift_out_ = periods * n_out;
    const auto extent = block_in_ + static_cast<std::size_t>(std::ceil(local_centre + half_width));
    auto [length_in, length_out] = transform_lengths(n_in, n_out, extent);

    forward_ = FftPlan(length_in, false);
    inverse_ = FftPlan(length_out, true);
    time_in_.resize(length_in);
    spectrum_in_.resize(length_in);
    spectrum_out_.resize(length_out);
    time_out_.resize(length_out);
    overlap_.resize(shift_out_ + length_out);
    saved_left_.resize(block_in_ + chunk);
    saved_right_.resize(block_in_ + chunk);

    std::vector<double> taps = low_pass(length_in, local_centre, half_width, ratio);
    std::vector<Complex> padded(length_in);
    for (std::size_t n = 0; n < length_in; ++n) padded[n] = {static_cast<float>(taps[n]), 0.0f};
    filter_.resize(length_in);
    forward_.transform(padded.data(), filter_.data());
    // Fold in the 1/N of the inverse transform so one multiply does both.
    const float scale = 1.0f / static_cast<float>(length_in);
    for (Complex& c : filter_) c = {c.re * scale, c.im * scale};
}

void FftFixedInResampler::resample_block(const float* left, const float* right, float* out_left,
                                         float* out_right) {
    const std::size_t n = time_in_.size();
    const std::size_t m = time_out_.size();
    for (std::size_t i = 0; i < block_in_; ++i) time_in_[i] = {left[i], right[i]};
    std::fill(time_in_.begin() + static_cast<std::ptrdiff_t>(block_in_), time_in_.end(), Complex{});
    forward_.transform(time_in_.data(), spectrum_in_.data());

    // Keep the band both rates can carry, positive and negative frequencies alike, so each
    // channel stays real after the inverse transform.
    const std::size_t kept = std::min(n, m) / 2;
    auto filtered = [&](std::size_t bin) {
        const Complex a = spectrum_in_[bin], h = filter_[bin];
        return Complex{a.re * h.re - a.im * h.im, a.re * h.im + a.im * h.re};
    };
    spectrum_out_[0] = filtered(0);
    for (std::size_t k = 1; k < kept; ++k) {
        spectrum_out_[k] = filtered(k);
        spectrum_out_[m - k] = filtered(n - k);
    }
    inverse_.transform(spectrum_out_.data(), time_out_.data());

    // Overlap-add: this block's output reaches past its own frames into the next blocks.
    Complex* acc = overlap_.data() + shift_out_;
    for (std::size_t i = 0; i < m; ++i)
        acc[i] = {acc[i].re + time_out_[i].re, acc[i].im + time_out_[i].im};
    for (std::size_t i = 0; i < block_out_; ++i) {
        out_left[i] = overlap_[i].re;
        out_right[i] = overlap_[i].im;
    }
    std::copy(overlap_.begin() + static_cast<std::ptrdiff_t>(block_out_), overlap_.end(),
              overlap_.begin());
    std::fill(overlap_.end() - static_cast<std::ptrdiff_t>(block_out_), overlap_.end(), Complex{});
}

std::expected<StereoBlock, std::string> FftFixedInResampler::process(std::span<const float> left,
                                                                     std::span<const float> right) {
    if (left.size() != chunk_ || right.size() != chunk_)
        return std::unexpected("expected " + std::to_string(chunk_) +
                               " frames in each channel, got " + std::to_string(left.size()) +
                               " and " + std::to_string(right.size()));
    std::copy(left.begin(), left.end(), saved_left_.begin() + static_cast<std::ptrdiff_t>(saved_));
    std::copy(right.begin(), right.end(),
              saved_right_.begin() + static_cast<std::ptrdiff_t>(saved_));
    const std::size_t available = saved_ + chunk_;
    const std::size_t blocks = available / block_in_;
    StereoBlock out;
    out.left.resize(blocks * block_out_);
    out.right.resize(blocks * block_out_);
    for (std::size_t b = 0; b < blocks; ++b)
        resample_block(saved_left_.data() + b * block_in_, saved_right_.data() + b * block_in_,
                       out.left.data() + b * block_out_, out.right.data() + b * block_out_);
    const std::size_t used = blocks * block_in_;
    saved_ = available - used;
    std::copy(saved_left_.begin() + static_cast<std::ptrdiff_t>(used),
              saved_left_.begin() + static_cast<std::ptrdiff_t>(available), saved_left_.begin());
    std::copy(saved_right_.begin() + static_cast<std::ptrdiff_t>(used),
              saved_right_.begin() + static_cast<std::ptrdiff_t>(available), saved_right_.begin());
    return out;
}

std::expected<StereoBlock, std::string> FftFixedInResampler::process_partial(
    std::optional<std::span<const float>> left, std::optional<std::span<const float>> right) {
    std::vector<float> padded_left(chunk_, 0.0f), padded_right(chunk_, 0.0f);
    if ((left && left->size() > chunk_) || (right && right->size() > chunk_))
        return std::unexpected("a partial chunk may hold at most " + std::to_string(chunk_) +
                               " frames");
    if (left) std::copy(left->begin(), left->end(), padded_left.begin());
    if (right) std::copy(right->begin(), right->end(), padded_right.begin());
    return process(padded_left, padded_right);
}

}  // namespace stem_engine
