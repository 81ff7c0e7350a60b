// Picks the kernels' instruction set once, from the processor and the environment.
#include "kernel_set.hpp"

#include <cstdlib>
#include <string>

#include "separation/log.hpp"

namespace separation {

// Settles on one kernel set from the processor's feature bits and an optional environment text.
// choose_kernels decides from its arguments alone and hands any warning back as text, while
// active_kernels supplies the real inputs, logs the outcome and keeps it for the life of the
// process.
bool kernels_supported(kernel_set set) {
    if (set == kernel_set::avx2) {
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}

const char* kernel_set_name(kernel_set set) {
    return set == kernel_set::avx512 ? "avx512" : "avx2";
}

// Matches the exact text: "AVX2" or "avx2 " with a trailing space yields nullopt, which
// choose_kernels reports as not a kernel set.
std::optional<kernel_set> parse_kernel_set(std::string_view text) {
    if (text == "avx2") {
        return kernel_set::avx2;
    }
    if (text == "avx512") {
        return kernel_set::avx512;
    }
    return std::nullopt;
}

// An untouched note means the setting was absent or honoured. With avx512_supported false,
// "avx512" gives avx2 plus a note; with it true, "avx2" gives avx2 silently.
kernel_set choose_kernels(const char* setting, bool avx512_supported, std::string* note) {
    const kernel_set widest = avx512_supported ? kernel_set::avx512 : kernel_set::avx2;
    if (setting == nullptr || *setting == '\0') {
        return widest;
    }
    const std::optional<kernel_set> asked = parse_kernel_set(setting);
    if (!asked) {
        *note = std::string(kernel_set_variable) + "=" + setting +
                " is not a kernel set (avx2 or avx512); using " + kernel_set_name(widest);
        return widest;
    }
    if (*asked == kernel_set::avx512 && !avx512_supported) {
        *note = std::string(kernel_set_variable) +
                "=avx512 but this processor lacks AVX-512; using avx2";
        return kernel_set::avx2;
    }
    return *asked;
}

kernel_set active_kernels() {
    // A static local is initialised once even when threads race here, so later changes to the
    // environment have no effect.
    static const kernel_set chosen = [] {
        std::string note;
        const bool wide = kernels_supported(kernel_set::avx512);
        const kernel_set set = choose_kernels(std::getenv(kernel_set_variable), wide, &note);
        if (!note.empty()) {
            log_line(log_level::warning, note);
        }
        log_format(log_level::info, "separation kernels: %s", kernel_set_name(set));
        return set;
    }();
    return chosen;
}

}  // namespace separation
