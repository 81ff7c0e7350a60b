#include <sstream>

#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"
#include "separation/branch_helper.hpp"
#include "separation/kernel_team.hpp"
#include "separation/network.hpp"
#include "transformer.hpp"

namespace separation {
namespace {

struct normalization {
    float mean;
    float std;
};

// Mean and unbiased standard deviation over all values, then in place
// (value - mean) / (std + 1e-5).
normalization normalize_in_place(float* values, int64_t count) {
    const float mean = pairwise_sum(values, count) / static_cast<float>(count);
    const float variance = sample_variance(values, count, mean);
    const float std = std::sqrt(variance);
    for_each_span(count, [&](int64_t begin, int64_t end) {
        auto a = Eigen::Map<Eigen::ArrayXf>(values + begin, end - begin);
        a = (a - mean) / (std + 1e-5f);
    });
    return {mean, std};
}

template <class Tensor>
void observe_tensor(const stage_observer* observe, std::string_view stage, const Tensor& t) {
    if (observe != nullptr && *observe) {
        const int64_t dims[3] = {t.dimension(0), t.dimension(1), t.dimension(2)};
        (*observe)(stage, t.data(), dims);
    }
}

// Gives a dead stage tensor's memory back at once (a stage_tensor's to the
// keeper of released blocks).
template <class Tensor>
void release(Tensor& t) {
    t = Tensor();
}

std::string numbered(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// 1x1 channel sampler on a (1, Cin, P) view of `in` into `out` (Cout, P).
void channel_sampler(const tensor3d& weight, const tensor1d& bias, const stage_tensor& in,
                     stage_tensor& out) {
    const int64_t positions = in.size() / weight.dimension(1);
    pointwise_conv(weight, bias, in.data(), positions, out.data());
}

}  // namespace

void infer_chunk(const demucs_weights& weights, chunk_buffers& buffers, stft_buffers& stft_work,
                 progress_fn progress, float progress_base, float progress_span,
                 const stage_observer* observe, branch_helper* helper) {
    chunk_buffers& b = buffers;
    const scratch_scope scratch(b.scratch.get());
    const int64_t length = b.chunk_length;
    const int sources = weights.source_count();
    std::ostringstream text;
    const auto report_text = [&](float fraction) {
        progress(fraction, text.str());
        text.str("");
    };
    const auto report = [&](int stage, const std::string& message) {
        progress(stage_fraction(progress_base, progress_span, stage), message);
    };

    text << "3., apply_model mix shape: (" << b.mix.rows() << ", " << b.mix.cols() << ")";
    report_text(progress_base);

    // Every stage tensor below lives only from the stage that makes it to the
    // last stage that reads it, so a chunk never holds more than its widest
    // stage (the encoders' outputs double as the decoders' skips).
    //
    // Mirror padding that repeats the edge sample, straight into the STFT's
    // input.
    const int64_t padded_length = b.padded_length;
    if (stft_work.waveform.rows() != 2 || stft_work.waveform.cols() != padded_length) {
        stft_work.waveform.resize(2, padded_length);
    }
    for (int c = 0; c < 2; ++c) {
        for (int64_t j = 0; j < length; ++j) {
            stft_work.waveform(c, b.pad_left + j) = b.mix(c, j);
        }
        for (int64_t i = 0; i < b.pad_left; ++i) {
            stft_work.waveform(c, b.pad_left - 1 - i) = b.mix(c, i);
        }
        for (int64_t i = 0; i < b.pad_right; ++i) {
            stft_work.waveform(c, b.pad_left + length + i) = b.mix(c, length - 1 - i);
        }
    }
    stft_work.stft();
    // The spectrogram's frames 2 .. frame_count + 1 are the network's (z).
    const int64_t frames = b.frame_count;
    text << "buffers.z: " << 2 << ", " << b.bin_count << ", " << frames;
    report_text(progress_base);

    const int64_t bins = b.bin_count - 1;
    stage_tensor x(4, bins, frames);
    for_each_task(frames, [&](int64_t t) {
        for (int64_t f = 0; f < bins; ++f) {
            for (int c = 0; c < 2; ++c) {
                const std::complex<float> z = stft_work.spectrogram(c, f, t + 2);
                x(2 * c, f, t) = z.real();
                x(2 * c + 1, f, t) = z.imag();
            }
        }
    });
    text << "buffers.x: " << x.dimension(0) << ", " << x.dimension(1) << ", " << x.dimension(2);
    report_text(progress_base);

    const normalization freq_norm = normalize_in_place(x.data(), x.size());
    stage_tensor time_input(1, 2, length);
    for (int c = 0; c < 2; ++c) {
        for (int64_t t = 0; t < length; ++t) {
            time_input(0, c, t) = b.mix(c, t);
        }
    }
    progress(progress_base, "Freq branch: normalized");
    const normalization time_norm = normalize_in_place(time_input.data(), time_input.size());
    progress(progress_base, "Time branch: normalized");
    observe_tensor(observe, "x", x);
    observe_tensor(observe, "time_input", time_input);

    // Encoder outputs, kept as they are for the decoders' skip connections.
    stage_tensor freq_encoded[4];
    stage_tensor time_encoded[4];
    for (int i = 0; i < 4; ++i) {
        run_branches(
            helper,
            [&] {
                time_encoder_layer(weights, i, i == 0 ? time_input : time_encoded[i - 1],
                                   time_encoded[i]);
            },
            [&] { report(1 + 2 * i, numbered("Time encoder ", i)); },
            [&] {
                // The first level's output gains the frequency embedding,
                // added in the layer while each row is still in cache.
                freq_encoder_layer(weights, i, i == 0 ? x : freq_encoded[i - 1], freq_encoded[i],
                                   i == 0);
            },
            [&] { report(2 + 2 * i, numbered("Freq encoder ", i)); });
        if (i == 0) {
            release(x);
            release(time_input);
            report(2, "Freq branch: applied frequency embedding");
        }
        observe_tensor(observe, numbered("freq_enc_", i), freq_encoded[i]);
        observe_tensor(observe, numbered("time_enc_", i), time_encoded[i]);
    }

    // The transformer works on copies of the deepest level, which stays the
    // first decoders' skip.
    stage_tensor deep_freq = copy_on_team(freq_encoded[3]);
    stage_tensor deep_time = copy_on_team(time_encoded[3]);
    if (weights.four_sources) {
        const auto& ct = static_cast<const demucs_crosstransformer_4s&>(*weights.crosstransformer);
        stage_tensor freq_upsampled(512, 8, deep_freq.dimension(2));
        stage_tensor time_upsampled(1, 512, deep_time.dimension(2));
        channel_sampler(ct.channel_upsampler_weight, ct.channel_upsampler_bias, deep_freq,
                        freq_upsampled);
        report(8, "Freq channels upsampled");
        channel_sampler(ct.channel_upsampler_t_weight, ct.channel_upsampler_t_bias, deep_time,
                        time_upsampled);
        report(8, "Time channels upsampled");
        apply_crosstransformer(weights, freq_upsampled, time_upsampled, progress, progress_base,
                               progress_span, helper);
        report(18, "Crosstransformer finished");
        channel_sampler(ct.channel_downsampler_weight, ct.channel_downsampler_bias, freq_upsampled,
                        deep_freq);
        report(18, "Freq channels downsampled");
        channel_sampler(ct.channel_downsampler_t_weight, ct.channel_downsampler_t_bias,
                        time_upsampled, deep_time);
        report(18, "Time channels downsampled");
    } else {
        apply_crosstransformer(weights, deep_freq, deep_time, progress, progress_base,
                               progress_span, helper);
        // (1, 384, 8 * T) holds the memory order of (384, 8, T).
        deep_freq.resize(384, 8, 336);
        report(18, "Crosstransformer finished");
    }
    observe_tensor(observe, "xfm_freq", deep_freq);
    observe_tensor(observe, "xfm_time", deep_time);

    stage_tensor freq_decoded = std::move(deep_freq);
    stage_tensor time_decoded = std::move(deep_time);
    // The skip joins the decoder's input in place; its storage then holds the
    // layer's working values and is released with them.
    const auto decode = [&weights]<class Tensor>(auto layer_fn, int i, Tensor& decoded,
                                                 Tensor& skip) {
        Tensor out;
        add_skip(decoded, skip);
        layer_fn(weights, i, decoded, out, &skip);
        decoded = std::move(out);
    };
    for (int i = 0; i < 4; ++i) {
        run_branches(
            helper,
            [&] { decode(freq_decoder_layer_summed, i, freq_decoded, freq_encoded[3 - i]); },
            [&] { report(19 + 2 * i, numbered("Freq: decoder ", i)); },
            [&] { decode(time_decoder_layer_summed, i, time_decoded, time_encoded[3 - i]); },
            [&] { report(20 + 2 * i, numbered("Time: decoder ", i)); });
        if (i < 3) {
            observe_tensor(observe, numbered("freq_dec_", i), freq_decoded);
            observe_tensor(observe, numbered("time_dec_", i), time_decoded);
        }
    }
    const stage_tensor& freq_output = freq_decoded;
    const stage_tensor& time_output = time_decoded;
    observe_tensor(observe, "freq_output", freq_output);
    observe_tensor(observe, "time_output", time_output);

    const float done = progress_base + progress_span;
    progress(done, "Mask + istft");
    // Each source's spectrum goes to the inverse frame by frame, straight
    // from the network's output: the frames and bins it does not give are
    // zero.
    const int64_t out_bins = freq_output.dimension(1);
    const int64_t all_bins = stft_work.bin_count;
    for (int s = 0; s < sources; ++s) {
        stft_work.istft_of([&](int c, int f, std::complex<float>* bins) {
            const int64_t t = f - 2;
            const bool given = t >= 0 && t < frames;
            for (int64_t k = 0; given && k < out_bins; ++k) {
                const float re = freq_norm.std * freq_output(4 * s + 2 * c, k, t) + freq_norm.mean;
                const float im =
                    freq_norm.std * freq_output(4 * s + 2 * c + 1, k, t) + freq_norm.mean;
                bins[k] = {re, im};
            }
            std::fill(bins + (given ? out_bins : 0), bins + all_bins, std::complex<float>{});
        });
        text << "mix: " << b.mix.rows() << ", " << b.mix.cols();
        report_text(done);
        for_each_span(length, [&](int64_t begin, int64_t end) {
            for (int64_t t = begin; t < end; ++t) {
                for (int c = 0; c < 2; ++c) {
                    const float wave =
                        time_norm.std * time_output(0, 2 * s + c, t) + time_norm.mean;
                    b.targets(s, c, t) = stft_work.waveform(c, b.pad_left + t) + wave;
                }
            }
        });
    }
    observe_tensor(observe, "targets", b.targets);
}

}  // namespace separation
