#pragma once
#include <QWidget>

#include "config/app_context.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace tw::host {

class App;
class Bridge;

// One configured window: a web view showing an application page, with the command
// bridge attached to its page.
class MainWindow : public QWidget {
public:
    MainWindow(App& app, const config::WindowConfig& config, QWebEngineProfile* profile);

    const std::string& label() const { return label_; }
    Bridge* bridge() const { return bridge_; }
    QWebEngineView* view() const { return view_; }
    // Whether the configuration gives this window the system's frame; such a window
    // keeps it whatever an earlier build saved.
    bool framed_by_config() const { return framed_by_config_; }

private:
    std::string label_;
    bool framed_by_config_;
    QWebEngineView* view_;
    QWebChannel* channel_;
    Bridge* bridge_;
};

// The persistent profile shared by every window, with the asset scheme and the
// injected scripts installed.
QWebEngineProfile* application_profile(const config::AppContext& context);
// Ends the profile after every page that used it, so its storage is written out.
void release_application_profile();

}  // namespace tw::host
