// Native dialogs: open and save pickers, and message boxes. Whatever the user picks
// is added to the file scope for the rest of the run.

#include <QFileDialog>
#include <QMessageBox>

#include "host/services.h"
#include "main_window.h"
#include "table_service.h"

namespace tw::host {
namespace {

// "Name (*.wav *.aif)" for each {name, extensions} filter the page passes.
QString filter_text(const CommandCall& call) {
    const auto it = call.args.find("filters");
    if (it == call.args.end() || it->is_null()) return {};
    QStringList filters;
    try {
        for (const Json& f : *it) {
            QStringList globs;
            for (const Json& ext : f.at("extensions"))
                globs << "*." + QString::fromStdString(ext.get<std::string>());
            filters << QString::fromStdString(f.at("name").get<std::string>()) + " (" +
                           globs.join(' ') + ")";
        }
    } catch (const std::exception& e) {
        throw CommandError{invalid_args_error(call.name, "filters", e.what())};
    }
    return filters.join(";;");
}

QString text_arg(const CommandCall& call, std::string_view key) {
    return QString::fromStdString(maybe<std::string>(call, key).value_or(""));
}

class DialogService : public TableService {
public:
    DialogService() : TableService("dialog") {
        add("open", [](App& a, const CommandCall& c) {
            QWidget* parent = a.window("main");
            const QString title = text_arg(c, "title");
            const QString start = text_arg(c, "defaultPath");
            const bool multiple = maybe<bool>(c, "multiple").value_or(false);
            QStringList picked;
            if (maybe<bool>(c, "directory").value_or(false)) {
                const QString dir = QFileDialog::getExistingDirectory(parent, title, start);
                if (!dir.isEmpty()) picked << dir;
            } else if (multiple) {
                picked = QFileDialog::getOpenFileNames(parent, title, start, filter_text(c));
            } else {
                const QString file =
                    QFileDialog::getOpenFileName(parent, title, start, filter_text(c));
                if (!file.isEmpty()) picked << file;
            }
            if (picked.isEmpty()) return Json(nullptr);
            Json out = Json::array();
            for (const QString& p : picked) {
                a.paths().grant_picked(p.toStdString());
                out.push_back(p.toStdString());
            }
            return multiple ? out : out.front();
        });
        add("save", [](App& a, const CommandCall& c) {
            const QString file = QFileDialog::getSaveFileName(
                a.window("main"), text_arg(c, "title"), text_arg(c, "defaultPath"), filter_text(c));
            if (file.isEmpty()) return Json(nullptr);
            a.paths().grant_picked(file.toStdString());
            return Json(file.toStdString());
        });
        add("message", [](App& a, const CommandCall& c) {
            const QString message = QString::fromStdString(need<std::string>(c, "message"));
            const std::string kind = maybe<std::string>(c, "kind").value_or("info");
            QMessageBox box(kind == "error"     ? QMessageBox::Critical
                            : kind == "warning" ? QMessageBox::Warning
                                                : QMessageBox::Information,
                            text_arg(c, "title"), message, QMessageBox::NoButton, a.window("main"));
            const std::string buttons = maybe<std::string>(c, "buttons").value_or("Ok");
            if (buttons == "OkCancel")
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            else if (buttons == "YesNo")
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            else
                box.setStandardButtons(QMessageBox::Ok);
            const int answer = box.exec();
            return Json(answer == QMessageBox::Ok || answer == QMessageBox::Yes);
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_dialog_service() {
    return std::make_unique<DialogService>();
}

}  // namespace tw::host
