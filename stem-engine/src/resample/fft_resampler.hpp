#pragma once
// Fixed-ratio resampler working in the frequency domain. Input arrives in fixed chunks;
// inside, blocks of k * n_in frames (n_in / n_out the reduced rate ratio) are low-pass
// filtered and re-sampled through one forward and one inverse FFT per block, with
// overlap-add between blocks. Two channels travel together as the real and imaginary
// parts of one complex signal.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "resample/fft.hpp"

namespace stem_engine {

struct StereoBlock {
    std::vector<float> left;
    std::vector<float> right;
    std::size_t frames() const { return left.size(); }
};

class FftFixedInResampler {
public:
    static std::expected<FftFixedInResampler, std::string> create(std::uint32_t input_rate,
                                                                  std::uint32_t output_rate,
                                                                  std::size_t chunk_frames,
                                                                  std::size_t sub_chunks,
                                                                  std::size_t channels);

    std::size_t input_block() const { return block_in_; }
    std::size_t output_block() const { return block_out_; }
    // Leading output frames that belong to the filter's latency.
    std::size_t output_delay() const { return block_out_ / 2; }
    std::size_t chunk_frames() const { return chunk_; }

    // Exactly one chunk per channel.
    std::expected<StereoBlock, std::string> process(std::span<const float> left,
                                                    std::span<const float> right);
    // At most one chunk per channel, zero-padded to a full chunk; nullopt = a chunk of silence.
    std::expected<StereoBlock, std::string> process_partial(
        std::optional<std::span<const float>> left, std::optional<std::span<const float>> right);

private:
    FftFixedInResampler(std::size_t chunk, std::size_t n_in, std::size_t n_out, std::size_t k);
    void resample_block(const float* left, const float* right, float* out_left, float* out_right);

    std::size_t chunk_;
    std::size_t block_in_;
    std::size_t block_out_;
    std::size_t shift_out_ = 0;  // output frames of the block before the filter's reach
    FftPlan forward_{1, false};
    FftPlan inverse_{1, true};
    std::vector<Complex> filter_;   // spectrum of the low-pass, scaled for the inverse
    std::vector<Complex> time_in_;  // one block plus the filter's reach
    std::vector<Complex> spectrum_in_;
    std::vector<Complex> spectrum_out_;  // time_in_.size() * output rate / input rate
    std::vector<Complex> time_out_;
    std::vector<Complex>
        overlap_;  // running sum of block outputs, as long as the inverse transform
    std::vector<float> saved_left_, saved_right_;  // frames waiting for a full block
    std::size_t saved_ = 0;
};

}  // namespace stem_engine
