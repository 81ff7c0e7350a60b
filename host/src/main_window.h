#pragma once
#include <QDateTime>
#include <QWidget>
#include <deque>
#include <memory>

#include "config/app_context.h"

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;
class QStackedLayout;

namespace tw::host {

class App;
class Bridge;
class ByteAnswers;
class HeldPageScreen;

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

    // A page that ended this many times within kEndsWindow is not loaded again by itself: the
    // window says so and offers to load it.
    static constexpr int kEndsBeforeHolding = 3;
    static constexpr qint64 kEndsWindowMs = 60'000;

private:
    void page_process_ended(int status, int exit_code);
    void load_page_again();

    App& app_;
    std::string label_;
    bool framed_by_config_;
    QWebEngineView* view_;
    QWebChannel* channel_;
    Bridge* bridge_;
    QStackedLayout* stack_;
    HeldPageScreen* held_;
    std::deque<qint64> recent_ends_ms_;
};

// The persistent profile shared by every window, with the asset scheme installed (each
// window's page gets the injected scripts); the scheme also serves the byte answers held
// in `answers`.
QWebEngineProfile* application_profile(const config::AppContext& context,
                                       std::shared_ptr<ByteAnswers> answers);
// Ends the profile after every page that used it, so its storage is written out.
void release_application_profile();

}  // namespace tw::host
