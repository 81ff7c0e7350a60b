#pragma once
#include <cstdint>
#include <span>

namespace tw::config {
// The 32 x 32 default window icon, raw 8-bit RGBA (4,096 bytes) in read-only data.
std::span<const std::uint8_t> default_window_icon();
}  // namespace tw::config
