// The software-rasteriser check behind the choice of the window's renderer.
#include "render_backend.h"

#include <gtest/gtest.h>

namespace tw::host::platform {
namespace {

TEST(RenderBackend, NamesCpuRasterisersAndNothingElse) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Mesa softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"LLVMPIPE (LLVM 16.0.0, 128 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
}  // namespace tw::host::platform
