// The choice of kernel set from the processor's support and the environment setting.
#include "kernel_set.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace separation {
namespace {

struct choice_case {
    const char* setting;
    bool avx512_supported;
    kernel_set expected;
    bool warns;
};

TEST(KernelSet, ChoiceFollowsTheProcessorAndTheSetting) {
    const choice_case cases[] = {
        {nullptr, true, kernel_set::avx512, false},  {nullptr, false, kernel_set::avx2, false},
        {"", true, kernel_set::avx512, false},       {"avx2", true, kernel_set::avx2, false},
        {"avx512", true, kernel_set::avx512, false}, {"avx512", false, kernel_set::avx2, true},
        {"sse2", true, kernel_set::avx512, true},    {"AVX2", false, kernel_set::avx2, true},
    };
    for (const choice_case& c : cases) {
        std::string note;
        const kernel_set got = choose_kernels(c.setting, c.avx512_supported, &note);
        const std::string label = std::string(c.setting ? c.setting : "(unset)") +
                                  (c.avx512_supported ? " with avx512" : " without avx512");
        EXPECT_EQ(got, c.expected) << label;
        EXPECT_EQ(!note.empty(), c.warns) << label << ": " << note;
    }
}

// The active set is one this processor runs, and the one the setting asks for
// when it can be honoured (the forced-avx2 registration of this suite checks
// the latter).
TEST(KernelSet, ActiveSetRunsHereAndHonoursTheSetting) {
    const kernel_set active = active_kernels();
    EXPECT_TRUE(kernels_supported(active));
    EXPECT_EQ(active_kernels(), active);
    const char* setting = std::getenv(kernel_set_variable);
    if (setting != nullptr && std::string(setting) == "avx2") {
        EXPECT_EQ(active, kernel_set::avx2);
    } else if (setting == nullptr && kernels_supported(kernel_set::avx512)) {
        EXPECT_EQ(active, kernel_set::avx512);
    }
}

}  // namespace
}  // namespace separation
