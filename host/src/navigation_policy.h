#pragma once
// Where the window's page may go: the main frame stays on the program's own origin. A web link
// the page follows there is shown in the system's browser instead; any other place is refused.
// The page never gets a window of its own: a link it opens in one goes the same way.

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

// A window of its own the page asks for (a link with a target, `window.open`, a middle click):
// a web page or mail address is shown by the system's browser, as a followed link is; anything
// else, the program's own pages too, is refused. Never `stay`: there is no second view.
Navigation judge_new_window(const QUrl& url);

// Follows that verdict; the page's request for a window is answered by it, and no view is made.
void follow_new_window(const QUrl& url);

}  // namespace tw::host
