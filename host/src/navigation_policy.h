#pragma once
// Where the window's page may go: the main frame stays on the program's own origin. A web link
// the page follows there is shown in the system's browser instead; any other place is refused.

#include <QUrl>

namespace tw::host {

enum class Navigation {
    stay,          // the program's own origin, or a frame inside the page
    open_outside,  // a web page or mail address: the system's browser or mail program shows it
    refuse,        // anywhere else: nothing happens
};

Navigation judge_navigation(const QUrl& url, bool main_frame);

// Follows the verdict for a navigation the page asked for; true when the page may go there.
bool follow_navigation(const QUrl& url, bool main_frame);

}  // namespace tw::host
