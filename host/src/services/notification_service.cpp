// Desktop notifications, shown through the tray icon's balloon when there is one.

#include <QApplication>
#include <QSystemTrayIcon>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

// Answers the page's notification commands from a table; notify, show and batch share one helper
// that asks the tray icon for a balloon. The helper looks for the icon among the application's
// direct children at each notification, so one created after the service is found too, and one
// with another parent is not. Without an icon or message support the notification is dropped and
// the call still succeeds. The other commands answer fixed values and keep no state.
QSystemTrayIcon* tray_icon() {
    for (QObject* o : qApp->children()) {
        if (auto* tray = qobject_cast<QSystemTrayIcon*>(o)) return tray;
    }
    return nullptr;
}

class NotificationService : public TableService {
public:
    NotificationService() : TableService("notification") {
        for (const char* granted : {"is_permission_granted"}) {
            add(granted, [](App&, const CommandCall&) { return Json(true); });
        }
        for (const char* state : {"request_permission", "permission_state"}) {
            add(state, [](App&, const CommandCall&) { return Json("granted"); });
        }
        // The braces make an object, {"display": "granted"}, where the two commands above answer a
        // bare text.
        add("check_permissions", [](App&, const CommandCall&) {
            return Json{{"display", "granted"}};
        });
        // Captures nothing, so the handlers below can hold copies of it after the constructor has
        // returned.
        auto show_one = [](const Json& options) {
            // A title or body that is not text shows as empty.
            auto text = [&](const char* key) {
                // find rather than [], which on a const object requires the key to exist.
                const auto it = options.find(key);
                return it != options.end() && it->is_string() ? it->get<std::string>()
                                                              : std::string();
            };
            const std::string title = text("title");
            const std::string body = text("body");
            if (QSystemTrayIcon* tray = tray_icon(); tray && QSystemTrayIcon::supportsMessages()) {
                tray->showMessage(QString::fromStdString(title), QString::fromStdString(body));
            }
        };
        auto show = [show_one](App&, const CommandCall& c) -> CommandResult {
            // Options may come wrapped or bare: {"options": {"title": "A"}} and {"title": "A"}
            // show the same.
            const Json options = c.args.contains("options") ? c.args["options"] : c.args;
            // Without this check a value such as 5 would have no title or body to find and would
            // show an empty balloon.
            if (!options.is_object())
                return std::unexpected(invalid_args_error(c.name, "options", "expected an object"));
            show_one(options);
            return Json(nullptr);
        };
        add("notify", show);
        add("show", show);
        add("batch", [show_one](App&, const CommandCall& c) -> CommandResult {
            const auto list = arg<Json>(c, "notifications");
            if (!list) return std::unexpected(list.error());
            // Iterating a JSON object walks its values, so the type is settled before the loop.
            if (!list->is_array())
                return std::unexpected(
                    invalid_args_error(c.name, "notifications", "expected an array"));
            for (const Json& n : *list) {
                // Elements that are not objects are skipped without an error: [{"title": "A"}, 3]
                // hands on one notification and answers null.
                if (n.is_object()) show_one(n);
            }
            return Json(nullptr);
        });
        // Notifications are handed to the system at once: none is pending or active.
        for (const char* empty : {"get_active", "get_pending", "list_channels"}) {
            add(empty, [](App&, const CommandCall&) { return Json::array(); });
        }
        for (const char* none : {"cancel", "remove_active", "register_listener"}) {
            add(none, [](App&, const CommandCall&) { return Json(nullptr); });
        }
        // Channels and action types exist on mobile systems only.
        for (const char* mobile : {"create_channel", "delete_channel", "register_action_types"}) {
            add(mobile, [](App&, const CommandCall&) -> CommandResult {
                return std::unexpected(
                    CommandError(ErrorKind::unavailable, "Not supported on this platform"));
            });
        }
    }
};

}  // namespace

std::unique_ptr<HostService> make_notification_service() {
    return std::make_unique<NotificationService>();
}

}  // namespace tw::host
