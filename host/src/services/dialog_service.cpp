// Native dialogs: open and save pickers, and message boxes. Whatever the user picks
// is added to the file scope for as long as the page that asked lives, exactly as picked (a long
// save writes through a temporary the file service makes beside the picked file). Pickers start in
// the user's Documents folder unless the page names a folder. Tests can script the answers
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

struct Filter {
    std::string name;
    std::vector<std::string> extensions;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Filter, name, extensions)

// "Name (*.wav *.aif)" for each {name, extensions} filter the page passes.
std::expected<QString, CommandError> filter_text(const CommandCall& call) {
    auto list = optional_arg<std::vector<Filter>>(call, "filters");
    if (!list) return std::unexpected(list.error());
    QStringList filters;
    for (const Filter& f : list->value_or(std::vector<Filter>{})) {
        QStringList globs;
        for (const std::string& ext : f.extensions) globs << "*." + QString::fromStdString(ext);
        filters << QString::fromStdString(f.name) + " (" + globs.join(' ') + ")";
    }
    return filters.join(";;");
}

// The page's suggested path, placed in Documents when it names no folder of its own:
// otherwise the picker would open wherever the program happened to be started.
QString start_path(const std::string& suggested_text) {
    const QString suggested = QString::fromStdString(suggested_text);
    if (QDir::isAbsolutePath(suggested)) return suggested;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return suggested.isEmpty() ? documents : QDir(documents).filePath(suggested);
}

// The texts and switches of a picker call.
struct PickerArgs {
    QString title;
    QString start;
    QString filters;
    bool multiple = false;
    bool directory = false;
};

std::expected<PickerArgs, CommandError> picker_args(const CommandCall& call) {
    auto title = optional_arg<std::string>(call, "title");
    if (!title) return std::unexpected(title.error());
    auto start = optional_arg<std::string>(call, "defaultPath");
    if (!start) return std::unexpected(start.error());
    auto multiple = optional_arg<bool>(call, "multiple");
    if (!multiple) return std::unexpected(multiple.error());
    auto directory = optional_arg<bool>(call, "directory");
    if (!directory) return std::unexpected(directory.error());
    auto filters = filter_text(call);
    if (!filters) return std::unexpected(filters.error());
    return PickerArgs{QString::fromStdString(title->value_or("")), start_path(start->value_or("")),
                      *filters, multiple->value_or(false), directory->value_or(false)};
}

// A scripted answer when the test switch is set; nothing means "ask the user".
std::expected<std::optional<Json>, CommandError> scripted(std::string_view kind,
                                                          const CommandCall& call) {
    const auto script = dialog_script_from_environment();
    if (!script) return std::optional<Json>();
    auto answer = take_scripted_answer(*script, kind, call);
    if (!answer) return std::unexpected(CommandError(ErrorKind::failed, answer.error()));
    return std::optional<Json>(std::move(*answer));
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
        add("open", [](App& a, const CommandCall& c) -> CommandResult {
            auto answer = scripted("open", c);
            if (!answer) return std::unexpected(answer.error());
            if (*answer) return granted(a, std::move(**answer));
            auto args = picker_args(c);
            if (!args) return std::unexpected(args.error());
            QWidget* parent = a.window("main");
            QStringList picked;
            if (args->directory) {
                const QString dir =
                    QFileDialog::getExistingDirectory(parent, args->title, args->start);
                if (!dir.isEmpty()) picked << dir;
            } else if (args->multiple) {
                picked =
                    QFileDialog::getOpenFileNames(parent, args->title, args->start, args->filters);
            } else {
                const QString file =
                    QFileDialog::getOpenFileName(parent, args->title, args->start, args->filters);
                if (!file.isEmpty()) picked << file;
            }
            if (picked.isEmpty()) return Json(nullptr);
            Json out = Json::array();
            for (const QString& p : picked) out.push_back(p.toStdString());
            return granted(a, args->multiple ? out : Json(out.front()));
        });
        add("save", [](App& a, const CommandCall& c) -> CommandResult {
            auto answer = scripted("save", c);
            if (!answer) return std::unexpected(answer.error());
            if (*answer) return granted(a, std::move(**answer));
            auto args = picker_args(c);
            if (!args) return std::unexpected(args.error());
            const QString file = QFileDialog::getSaveFileName(a.window("main"), args->title,
                                                              args->start, args->filters);
            if (file.isEmpty()) return Json(nullptr);
            return granted(a, Json(file.toStdString()));
        });
        add("message", [](App& a, const CommandCall& c) -> CommandResult {
            auto message = arg<std::string>(c, "message");
            if (!message) return std::unexpected(message.error());
            auto answer = scripted("message", c);
            if (!answer) return std::unexpected(answer.error());
            if (*answer) return std::move(**answer);
            auto kind_arg = optional_arg<std::string>(c, "kind");
            if (!kind_arg) return std::unexpected(kind_arg.error());
            auto title = optional_arg<std::string>(c, "title");
            if (!title) return std::unexpected(title.error());
            auto buttons_arg = optional_arg<std::string>(c, "buttons");
            if (!buttons_arg) return std::unexpected(buttons_arg.error());
            const std::string kind = kind_arg->value_or("info");
            QMessageBox box(kind == "error"     ? QMessageBox::Critical
                            : kind == "warning" ? QMessageBox::Warning
                                                : QMessageBox::Information,
                            QString::fromStdString(title->value_or("")),
                            QString::fromStdString(*message), QMessageBox::NoButton,
                            a.window("main"));
            const std::string buttons = buttons_arg->value_or("Ok");
            if (buttons == "OkCancel")
                box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            else if (buttons == "YesNo")
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            else
                box.setStandardButtons(QMessageBox::Ok);
            const int pressed = box.exec();
            return Json(pressed == QMessageBox::Ok || pressed == QMessageBox::Yes);
        });
    }
};

}  // namespace

std::unique_ptr<HostService> make_dialog_service() {
    return std::make_unique<DialogService>();
}

}  // namespace tw::host
