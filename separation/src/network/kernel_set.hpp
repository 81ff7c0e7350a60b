// Which vector instruction set the engine's kernels use, chosen once per
// process from the processor's features.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace separation {

// avx2: AVX2 + FMA, the baseline every supported processor has. avx512: the
// same kernels on 512-bit registers (AVX-512 F, BW, DQ, VL).
enum class kernel_set { avx2, avx512 };

// Environment setting that forces a set: "avx2" or "avx512" (the latter only
// where the processor has it). Anything else is ignored with a warning.
inline constexpr const char* kernel_set_variable = "TAMBLEWICK_SEPARATION_ISA";

// The set in use: the widest the processor supports, unless the setting above
// asks for another. Decided at the first call, which logs it once.
kernel_set active_kernels();

// Whether this processor can run the set.
bool kernels_supported(kernel_set set);

// "avx2" or "avx512".
const char* kernel_set_name(kernel_set set);

// The set a setting's text names, if any.
std::optional<kernel_set> parse_kernel_set(std::string_view text);

// The choice active_kernels makes, for a given setting (null when unset) and
// support of the wider set; `note` receives a warning line when the setting
// cannot be honoured.
kernel_set choose_kernels(const char* setting, bool avx512_supported, std::string* note);

}  // namespace separation
