#pragma once
// Which renderer draws the window: Qt Quick's own software renderer where OpenGL itself
// is only a software rasteriser (a virtual X server, a machine without a GPU driver).

#include <string_view>

namespace tw::host::platform {

// True for the names Mesa and others give their CPU rasterisers ("llvmpipe (LLVM 15.0.6,
// 256 bits)", "softpipe", "Software Rasterizer", "SwiftShader").
bool is_software_gl_renderer(std::string_view renderer);

// Run after QApplication and before the first window. Through a software rasteriser the
// window's scene is uploaded as a texture on the main thread for every animated frame of
// the page, which leaves the bridge's replies waiting; the software scene graph copies only
// what changed. A renderer chosen by QT_QUICK_BACKEND or QSG_RHI_BACKEND is kept.
void choose_render_backend();

}  // namespace tw::host::platform
