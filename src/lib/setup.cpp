#include "setup.h"

#include "../../host/src/main_window.h"

namespace tw::app {

std::expected<void, std::string> app_setup(host::App& app) {
    if (host::MainWindow* main = app.window("main")) {
        main->show();
        main->raise();
        main->activateWindow();
    }
    return {};
}

}  // namespace tw::app
