#pragma once
// What the program's set-up and tray do with a window, without seeing Qt's widgets.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tw::host {

class App;

bool window_exists(App& app, std::string_view label);
void show_and_focus(App& app, std::string_view label);
// Hides the window when it is visible, shows it otherwise.
void toggle_visibility(App& app, std::string_view label);

// Lets pages of these origins use the microphone; every other origin, and every other
// device permission, is refused. Called once per start.
std::expected<void, std::string> grant_microphone_permission(App& app, std::string_view label,
                                                             std::vector<std::string> origins);

// Lets pages of these origins write text and images to the clipboard (reading it stays
// refused). The right follows the page: it is withdrawn whenever the window shows another
// origin. Called once per start.
std::expected<void, std::string> allow_clipboard_write(App& app, std::string_view label,
                                                       std::vector<std::string> origins);

}  // namespace tw::host
