/*
 * Computes the default window icon at compile time as 32 by 32 pixels of four bytes each, row by
 * row, and hands out a view of that constant.
 */
#include "config/window_icon.h"

#include <array>

namespace tw::config {
namespace {

constexpr int kSize = 32;

// A rounded dark tile with an orange pad in its middle, computed at compile time.
constexpr std::array<std::uint8_t, kSize * kSize * 4> make_icon() {
    std::array<std::uint8_t, kSize * kSize * 4> px{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Distance past the 4 to 27 band, zero inside it. Pixel (0,0) gives 16 + 16 = 32,
            // above 16, so it is transparent; (1,2) gives 9 + 4 = 13 and is opaque.
            const int dx = x < 4 ? 4 - x : (x > 27 ? x - 27 : 0);
            const int dy = y < 4 ? 4 - y : (y > 27 ? y - 27 : 0);
            const bool inside = dx * dx + dy * dy <= 16;
            const bool pad = x >= 10 && x < 22 && y >= 10 && y < 22;
            const std::size_t i = static_cast<std::size_t>((y * kSize + x) * 4);
            px[i + 0] = pad ? 0xF0 : 0x1A;
            px[i + 1] = pad ? 0x7A : 0x1B;
            px[i + 2] = pad ? 0x1E : 0x1E;
            px[i + 3] = inside ? 0xFF : 0x00;
        }
    }
    return px;
}

constexpr auto kIcon = make_icon();

}  // namespace

std::span<const std::uint8_t> default_window_icon() {
    return kIcon;
}

}  // namespace tw::config
