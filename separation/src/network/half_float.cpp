// Half-precision (IEEE binary16) values as the weight file stores them, widened to float.
#include <cstring>

#include "loader.hpp"

namespace separation {

float half_to_float(uint16_t bits) {
    const uint32_t sign = static_cast<uint32_t>(bits & 0x8000u) << 16;
    const uint32_t exponent = (bits >> 10) & 0x1fu;
    const uint32_t mantissa = bits & 0x3ffu;
    uint32_t out;
    if (exponent == 0x1f) {
        out = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        out = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        out = sign;
    } else {
        // Subnormal: value = mantissa * 2^-24, exact in single precision.
        float value = static_cast<float>(mantissa) * 0x1p-24f;
        std::memcpy(&out, &value, sizeof out);
        out |= sign;
    }
    float result;
    std::memcpy(&result, &out, sizeof result);
    return result;
}

}  // namespace separation
