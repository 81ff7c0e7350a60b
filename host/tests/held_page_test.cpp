// The screen a window shows for a page held after ending too often: at every window size the
// whole message is shown, every wrapped line of it, above the button, and nothing runs out of
// the window.
#include "held_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "test_app.h"

namespace tw::host {
namespace {

const QString kMessage = QStringLiteral(
    "Tamblewick's page stopped 3 times within a minute, so it was not loaded again on its own. "
    "Tamblewick itself is still running. Load the page again, or close Tamblewick and start it "
    "again if it keeps stopping.");

// A Qt application on the offscreen platform for the widgets, left to the end of the process
// (tearing it down before other statics has crashed the test program on its way out).
void ensure_qt() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "held_page_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

TEST(HeldPageScreen, shows_its_whole_message_above_the_button_at_every_window_size) {
    ensure_qt();
    for (const QSize size : {QSize(1200, 700), QSize(1400, 900), QSize(1920, 1080),
                             QSize(2560, 1440), QSize(600, 400)}) {
        HeldPageScreen screen;
        screen.set_message(kMessage);
        screen.resize(size);
        screen.show();
        screen.layout()->activate();
        QApplication::processEvents();
        const QLabel* text = screen.message();
        // Where each sits in the screen, whatever widget holds it.
        const auto placed = [&screen](const QWidget* w) {
            return QRect(w->mapTo(&screen, QPoint(0, 0)), w->size());
        };
        const QRect shown = placed(text);
        const QRect button = placed(screen.load_button());
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        // Every wrapped line fits the label's height at the width it was given.
        EXPECT_GE(shown.height(), text->heightForWidth(shown.width()));
        EXPECT_LE(shown.width(), HeldPageScreen::kColumnWidth);
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), button.top());
        EXPECT_LE(button.bottom(), size.height());
        EXPECT_TRUE(screen.rect().contains(shown));
        // Centred: as much room on each side.
        EXPECT_NEAR(shown.center().x(), size.width() / 2, 2);
        if (const char* folder = std::getenv("HELD_PAGE_SHOTS"))
            screen.grab().save(QStringLiteral("%1/held-%2x%3.png")
                                   .arg(folder)
                                   .arg(size.width())
                                   .arg(size.height()));
    }
}

}  // namespace
}  // namespace tw::host
