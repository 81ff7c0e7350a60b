// Native dialogs: open and save pickers, and message boxes. Whatever the user picks
// is added to the file scope for the rest of the run. Pickers start in the user's
// Documents folder unless the page names a folder. Tests can script the answers
// (dialog_script.h).

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include "dialog_script.h"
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

// The page's suggested path, placed in Documents when it names no folder of its own:
// otherwise the picker would open wherever the program happened to be started.
QString start_path(const CommandCall& call) {
    const QString suggested = text_arg(call, "defaultPath");
    if (QDir::isAbsolutePath(suggested)) return suggested;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return suggested.isEmpty() ? documents : QDir(documents).filePath(suggested);
}

// A scripted answer when the test switch is set; nullopt means "ask the user".
std::optional<Json> scripted(std::string_view kind, const CommandCall& call) {
    const auto script = dialog_script_from_environment();
    if (!script) return std::nullopt;
    auto answer = take_scripted_answer(*script, kind, call);
    if (!answer) throw CommandError{answer.error()};
    return std::move(*answer);
}

// Adds every picked path to the file scope, as a real pick would.
Json granted(App& app, Json picked) {
    if (picked.is_string()) app.paths().grant_picked(picked.get<std::string>());
    if (picked.is_array())
        for (const Json& p : picked) app.paths().grant_picked(p.get<std::string>());
    return picked;
}

class DialogService : public TableService {
public:
    DialogService() : TableService("dialog") {
        add("open", [](App& a, const CommandCall& c) {
            if (auto answer = scripted("open", c)) return granted(a, std::move(*answer));
            QWidget* parent = a.window("main");
            const QString title = text_arg(c, "title");
            const QString start = start_path(c);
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
            for (const QString& p : picked) out.push_back(p.toStdString());
            return granted(a, multiple ? out : out.front());
        });
        add("save", [](App& a, const CommandCall& c) {
            if (auto answer = scripted("save", c)) return granted(a, std::move(*answer));
            const QString file = QFileDialog::getSaveFileName(
                a.window("main"), text_arg(c, "title"), start_path(c), filter_text(c));
            if (file.isEmpty()) return Json(nullptr);
            return granted(a, Json(file.toStdString()));
        });
        add("message", [](App& a, const CommandCall& c) {
            const QString message = QString::fromStdString(need<std::string>(c, "message"));
            if (auto answer = scripted("message", c)) return *answer;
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
