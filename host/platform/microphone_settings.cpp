/*
 * On Windows, opens the microphone privacy page by passing its ms-settings address to a detached
 * explorer.exe; other builds return an error.
 */
#include "microphone_settings.h"

#include <QProcess>

namespace tw::host::platform {

std::expected<void, std::string> open_microphone_settings() {
#ifdef _WIN32
    // The result tells only whether explorer.exe started, not whether the page appeared.
    if (!QProcess::startDetached(QStringLiteral("explorer.exe"),
                                 {QStringLiteral("ms-settings:privacy-microphone")})) {
        return std::unexpected(std::string("explorer.exe could not be started"));
    }
    return {};
#else
    return std::unexpected(std::string("this system has no microphone privacy settings page"));
#endif
}

}  // namespace tw::host::platform
