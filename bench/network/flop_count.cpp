/*
 * Estimates the floating-point operations of one chunk from fixed layer sizes, as the sum of the
 * convolution levels and the transformer layers of both branches. A multiply-add counts as two
 * operations, and only matrix and convolution products have a term.
 */
#include "flop_count.hpp"

namespace {

constexpr double level_channels[4] = {48, 96, 192, 384};
constexpr double freq_rows[4] = {512, 128, 32, 8};
constexpr double time_lengths[4] = {85995, 21499, 5375, 1344};
constexpr double frames = 336;

// Both sub-layers of a residual branch over `positions` steps at `channels`.
double dconv(double positions, double channels) {
    // For 48 channels hidden is 6, giving 4 * (864 + 576) = 5760 operations per position.
    const double hidden = channels / 8;
    return 2 * 2 * positions * (hidden * 3 * channels + 2 * channels * hidden);
}

double transformer_layer(double lq, double lkv, double e, bool self) {
    // Queries come from lq positions, keys and values from lkv; the trailing factor 2 turns
    // multiply-adds into operations.
    const double projections = lq * e * e + 2 * (self ? lq : lkv) * e * e;
    const double attention = 2 * lq * lkv * e;
    const double output = lq * e * e;
    const double feed_forward = 2 * lq * e * 4 * e;
    return 2 * (projections + attention + output + feed_forward);
}

}  // namespace

double chunk_flops(int sources) {
    double total = 0;
    const double freq_in[4] = {4, 48, 96, 192};
    const double time_in[4] = {2, 48, 96, 192};
    for (int i = 0; i < 4; ++i) {
        const double c = level_channels[i];
        const double fpos = freq_rows[i] * frames;
        const double tpos = time_lengths[i];
        // Encoders: 8-tap convolution, residual branch, 1x1 rewrite.
        total += 2 * fpos * c * freq_in[i] * 8 + dconv(fpos, c) + 2 * fpos * 2 * c * c;
        total += 2 * tpos * c * time_in[i] * 8 + dconv(tpos, c) + 2 * tpos * 2 * c * c;
        // Decoders at the same level: rewrite, residual branch, transposed
        // convolution (8 taps per input position).
        const double fout = i == 0 ? 4.0 * sources : level_channels[i - 1];
        // With four sources the outermost level ends in 16 frequency and 8 time channels; deeper
        // levels end in the channels of the level above.
        const double tout = i == 0 ? 2.0 * sources : level_channels[i - 1];
        total += 2 * fpos * 2 * c * 9 * c + dconv(fpos, c) + 2 * fpos * c * fout * 8;
        total += 2 * tpos * 2 * c * 3 * c + dconv(tpos, c) + 2 * tpos * c * tout * 8;
    }
    const double freq_tokens = 8 * frames;
    const double time_tokens = 1344;
    const double e = sources == 4 ? 512 : 384;
    if (sources == 4) {
        // The samplers add about 3.17 GFLOP over 2688 + 1344 tokens; other source counts stay at
        // width 384 without them.
        total += 2 * 2 * (freq_tokens + time_tokens) * 384 * 512;  // channel samplers
    }
    for (int j = 0; j < 5; ++j) {
        // Layers 0, 2 and 4 attend within their branch, 1 and 3 to the other's tokens.
        const bool self = j % 2 == 0;
        total += transformer_layer(freq_tokens, self ? freq_tokens : time_tokens, e, self);
        total += transformer_layer(time_tokens, self ? time_tokens : freq_tokens, e, self);
    }
    return total;
}
