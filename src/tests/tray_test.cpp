/*
 * Checks the tray menu's labels, shortcuts and submenu for three language codes, then creates the
 * tray icon and drives its menu handler directly by item id. The second test needs the
 * process-wide toggle to be false when it starts.
 */
#include "../tray_icon/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "shell_test_app.h"

using namespace tw;

namespace {

QStringList labels(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
}

}  // namespace

TEST(Tray, MenuHasItsFixedEnglishItemsWhateverTheLanguage) {
    for (const char* lang : {"en", "de", "ja"}) {
        auto menu = app::build_tray_menu(test_app(), lang);
        ASSERT_TRUE(menu);
        EXPECT_EQ(labels(**menu),
                  (QStringList{"Sub Menu!", "Hide Window", "Quit", "Toggle the tray icon"}));
        EXPECT_EQ((*menu)->actions()[1]->shortcut(), QKeySequence("Ctrl+Shift+T"));
        EXPECT_EQ((*menu)->actions()[2]->shortcut(), QKeySequence("Ctrl+Q"));
        const QMenu* sub = (*menu)->actions()[0]->menu();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(labels(*sub), (QStringList{"Before Separator", "-", "After Separator"}));
    }
}

TEST(Tray, ToggleAlternatesTheImageUnderItsLock) {
    ASSERT_TRUE(app::create_tray_icon(test_app()));
    ASSERT_NE(app::tray_icon(), nullptr);
    EXPECT_EQ(app::tray_icon()->toolTip(), "App Tooltip");
    const qint64 standard = app::tray_icon()->icon().cacheKey();
    std::vector<bool> seen;
    for (int i = 0; i < 3; ++i) {
        app::on_tray_menu_event(test_app(), "toggle-tray-icon");
        // The guard ends with each pass; the next handler call locks the same non-recursive mutex.
        std::lock_guard lock(app::tray_icon_toggle().mutex);
        seen.push_back(app::tray_icon_toggle().alternate);
    }
    // From false, three toggles give true, false, true; the odd count leaves the alternate image
    // set, hence the differing cache key below.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(app::tray_icon()->icon().isNull());
    EXPECT_NE(app::tray_icon()->icon().cacheKey(), standard);
}
