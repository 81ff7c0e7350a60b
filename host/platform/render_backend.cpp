// Chooses Qt Quick's software scene graph when OpenGL is a software rasteriser.
#include "render_backend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ascii_text/ascii_text.hpp"

namespace tw::host::platform {
namespace {

using ascii_text::lower;

bool set_in_environment(const char* name) {
    // A variable set to the empty string counts as unset here.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The GL_RENDERER text of a context on an offscreen surface; empty when none can be made.
std::string gl_renderer() {
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    // The surface takes the format the created context really got, so that the two match when
    // makeCurrent joins them; this is why the context is created first.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    // glGetString needs the current context and may return null. The text belongs to the driver,
    // so it is copied into a string before the context is released.
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = text != nullptr ? text : "";
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool is_software_gl_renderer(std::string_view renderer) {
    // The names below are in lower case and matched anywhere in the text, so "llvmpipe (LLVM
    // 15.0.6, 256 bits)" matches by its first word. A new entry must be in lower case too.
    const std::string name = lower(renderer);
    constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe",
                                                           "software rasterizer", "swiftshader"};
    return std::ranges::any_of(
        kSoftware, [&](std::string_view s) { return name.find(s) != std::string::npos; });
}

void choose_render_backend() {
    if (set_in_environment("QT_QUICK_BACKEND") || set_in_environment("QSG_RHI_BACKEND")) return;
    const QString platform = QGuiApplication::platformName();
    // Only X11 and Wayland are probed; other platforms keep Qt's choice without creating a
    // context.
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))) return;
    const std::string renderer = gl_renderer();
    // An empty name means that no context could be made, which leads to software drawing just as a
    // CPU rasteriser does.
    if (!renderer.empty() && !is_software_gl_renderer(renderer)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    std::fprintf(stderr, "Tamblewick draws its window in software: OpenGL is %s.\n",
                 renderer.empty() ? "not available" : renderer.c_str());
}

}  // namespace tw::host::platform
