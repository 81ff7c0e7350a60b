#include <sstream>

#include "conv.hpp"
#include "layers.hpp"
#include "ops.hpp"
#include "scratch.hpp"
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
    auto a = Eigen::Map<Eigen::ArrayXf>(values, count);
    const float mean = pairwise_sum(values, count) / static_cast<float>(count);
    const float variance = sample_variance(values, count, mean);
    const float std = std::sqrt(variance);
    a = (a - mean) / (std + 1e-5f);
    return {mean, std};
}

void observe_tensor(const stage_observer* observe, std::string_view stage, const tensor3d& t) {
    if (observe != nullptr && *observe) {
        const int64_t dims[3] = {t.dimension(0), t.dimension(1), t.dimension(2)};
        (*observe)(stage, t.data(), dims);
    }
}

std::string numbered(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// 1x1 channel sampler on a (1, Cin, P) view of `in` into `out` (Cout, P).
void channel_sampler(const tensor3d& weight, const tensor1d& bias, const tensor3d& in,
                     tensor3d& out) {
    const int64_t positions = in.size() / weight.dimension(1);
    pointwise_conv(weight, bias, in.data(), positions, out.data());
}

}  // namespace

void infer_chunk(const demucs_weights& weights, chunk_buffers& buffers, stft_buffers& stft_work,
                 progress_fn progress, float progress_base, float progress_span,
                 const stage_observer* observe) {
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

    // Mirror padding that repeats the edge sample.
    for (int c = 0; c < 2; ++c) {
        for (int64_t j = 0; j < length; ++j) {
            b.padded_mix(c, b.pad_left + j) = b.mix(c, j);
        }
        for (int64_t i = 0; i < b.pad_left; ++i) {
            b.padded_mix(c, b.pad_left - 1 - i) = b.mix(c, i);
        }
        for (int64_t i = 0; i < b.pad_right; ++i) {
            b.padded_mix(c, b.pad_left + length + i) = b.mix(c, length - 1 - i);
        }
    }
    if (stft_work.waveform.rows() != 2 || stft_work.waveform.cols() != b.padded_mix.cols()) {
        stft_work.waveform.resize(2, b.padded_mix.cols());
    }
    stft_work.waveform = b.padded_mix;
    stft_work.stft();
    const int64_t frames = b.z.dimension(2);
    for (int64_t t = 0; t < frames; ++t) {
        for (int64_t k = 0; k < b.z.dimension(1); ++k) {
            for (int c = 0; c < 2; ++c) {
                b.z(c, k, t) = stft_work.spectrogram(c, k, t + 2);
            }
        }
    }
    text << "buffers.z: " << b.z.dimension(0) << ", " << b.z.dimension(1) << ", "
         << b.z.dimension(2);
    report_text(progress_base);

    const int64_t bins = b.x.dimension(1);
    for (int64_t t = 0; t < frames; ++t) {
        for (int64_t f = 0; f < bins; ++f) {
            for (int c = 0; c < 2; ++c) {
                b.x(2 * c, f, t) = b.z(c, f, t).real();
                b.x(2 * c + 1, f, t) = b.z(c, f, t).imag();
            }
        }
    }
    text << "buffers.x: " << b.x.dimension(0) << ", " << b.x.dimension(1) << ", "
         << b.x.dimension(2);
    report_text(progress_base);

    const normalization freq_norm = normalize_in_place(b.x.data(), b.x.size());
    for (int c = 0; c < 2; ++c) {
        for (int64_t t = 0; t < length; ++t) {
            b.time_input(0, c, t) = b.mix(c, t);
        }
    }
    progress(progress_base, "Freq branch: normalized");
    const normalization time_norm = normalize_in_place(b.time_input.data(), b.time_input.size());
    progress(progress_base, "Time branch: normalized");
    observe_tensor(observe, "x", b.x);
    observe_tensor(observe, "time_input", b.time_input);

    for (int i = 0; i < 4; ++i) {
        time_encoder_layer(weights, i, i == 0 ? b.time_input : b.time_encoded[i - 1],
                           b.time_encoded[i]);
        report(1 + 2 * i, numbered("Time encoder ", i));
        freq_encoder_layer(weights, i, i == 0 ? b.x : b.freq_encoded[i - 1], b.freq_encoded[i]);
        report(2 + 2 * i, numbered("Freq encoder ", i));
        if (i == 0) {
            tensor3d& level = b.freq_encoded[0];
            for (int64_t t = 0; t < level.dimension(2); ++t) {
                for (int64_t f = 0; f < 512; ++f) {
                    for (int64_t c = 0; c < 48; ++c) {
                        const float e = weights.freq_emb_embedding_weight(f, c);
                        level(c, f, t) += e + e;
                    }
                }
            }
            report(2, "Freq branch: applied frequency embedding");
        }
        b.freq_skips[i] = b.freq_encoded[i];
        b.time_skips[i] = b.time_encoded[i];
        observe_tensor(observe, numbered("freq_enc_", i), b.freq_encoded[i]);
        observe_tensor(observe, numbered("time_enc_", i), b.time_encoded[i]);
    }

    tensor3d& deep_freq = b.freq_encoded[3];
    tensor3d& deep_time = b.time_encoded[3];
    const int64_t deep_frames = deep_freq.dimension(2);
    if (weights.four_sources) {
        const auto& ct = static_cast<const demucs_crosstransformer_4s&>(*weights.crosstransformer);
        b.freq_upsampled.resize(512, 8, deep_frames);
        channel_sampler(ct.channel_upsampler_weight, ct.channel_upsampler_bias, deep_freq,
                        b.freq_upsampled);
        report(8, "Freq channels upsampled");
        channel_sampler(ct.channel_upsampler_t_weight, ct.channel_upsampler_t_bias, deep_time,
                        b.time_upsampled);
        report(8, "Time channels upsampled");
        apply_crosstransformer(weights, b.freq_upsampled, b.time_upsampled, progress, progress_base,
                               progress_span);
        report(18, "Crosstransformer finished");
        channel_sampler(ct.channel_downsampler_weight, ct.channel_downsampler_bias,
                        b.freq_upsampled, deep_freq);
        report(18, "Freq channels downsampled");
        channel_sampler(ct.channel_downsampler_t_weight, ct.channel_downsampler_t_bias,
                        b.time_upsampled, deep_time);
        report(18, "Time channels downsampled");
    } else {
        apply_crosstransformer(weights, deep_freq, deep_time, progress, progress_base,
                               progress_span);
        // (1, 384, 8 * T) holds the memory order of (384, 8, T).
        deep_freq.resize(384, 8, 336);
        report(18, "Crosstransformer finished");
    }
    observe_tensor(observe, "xfm_freq", deep_freq);
    observe_tensor(observe, "xfm_time", deep_time);

    for (int i = 0; i < 4; ++i) {
        tensor3d& freq_out = i == 3 ? b.freq_output : b.freq_encoded[2 - i];
        freq_decoder_layer(weights, i, b.freq_encoded[3 - i], freq_out, b.freq_skips[3 - i]);
        report(19 + 2 * i, numbered("Freq: decoder ", i));
        tensor3d& time_out = i == 3 ? b.time_output : b.time_encoded[2 - i];
        time_decoder_layer(weights, i, b.time_encoded[3 - i], time_out, b.time_skips[3 - i]);
        report(20 + 2 * i, numbered("Time: decoder ", i));
        if (i < 3) {
            observe_tensor(observe, numbered("freq_dec_", i), freq_out);
            observe_tensor(observe, numbered("time_dec_", i), time_out);
        }
    }
    observe_tensor(observe, "freq_output", b.freq_output);
    observe_tensor(observe, "time_output", b.time_output);

    const float done = progress_base + progress_span;
    progress(done, "Mask + istft");
    ctensor3d& spectrum = stft_work.spectrogram;
    const int64_t out_bins = b.freq_output.dimension(1);
    for (int s = 0; s < sources; ++s) {
        spectrum.setZero();
        for (int64_t t = 0; t < frames; ++t) {
            for (int64_t f = 0; f < out_bins; ++f) {
                for (int c = 0; c < 2; ++c) {
                    const float re =
                        freq_norm.std * b.freq_output(4 * s + 2 * c, f, t) + freq_norm.mean;
                    const float im =
                        freq_norm.std * b.freq_output(4 * s + 2 * c + 1, f, t) + freq_norm.mean;
                    spectrum(c, f, t + 2) = {re, im};
                }
            }
        }
        stft_work.istft();
        text << "mix: " << b.mix.rows() << ", " << b.mix.cols();
        report_text(done);
        for (int64_t t = 0; t < length; ++t) {
            for (int c = 0; c < 2; ++c) {
                const float wave = time_norm.std * b.time_output(0, 2 * s + c, t) + time_norm.mean;
                b.targets(s, c, t) = stft_work.waveform(c, b.pad_left + t) + wave;
            }
        }
    }
    observe_tensor(observe, "targets", b.targets);
}

}  // namespace separation
