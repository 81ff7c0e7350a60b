// Scripted dialog answers for end-to-end tests: a queue in a JSON file, consumed one
// answer per dialog, with every request recorded beside it.

#include "dialog_script.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace tw::host {
namespace {

namespace fs = std::filesystem;

std::mutex g_script_mutex;  // dialogs are modal, but keep the queue whole regardless

std::expected<Json, std::string> read_queue(const fs::path& script) {
    std::ifstream in(script, std::ios::binary);
    if (!in) return Json::array();  // no file: nothing scripted, every dialog is cancelled
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find_first_not_of(" \t\r\n") == std::string::npos) return Json::array();
    // With exceptions off, a syntax error gives a discarded value rather than a throw. That value
    // is not an array either, so broken JSON ends in the same error as a wrong top-level type.
    Json queue = Json::parse(text.str(), nullptr, false);
    if (!queue.is_array())
        return std::unexpected("the scripted dialog answers in " + script.string() +
                               " are not a JSON array");
    return queue;
}

bool write_text(const fs::path& file, const std::string& text, std::ios::openmode mode) {
    std::ofstream out(file, std::ios::binary | mode);
    out << text;
    return static_cast<bool>(out);
}

// A message dialog answers with a boolean, so its cancel is false; the pickers answer null.
Json cancelled(std::string_view kind) {
    return kind == "message" ? Json(false) : Json(nullptr);
}

// Expects an object whose "dialog" already matched `kind`; the caller turns others away first.
std::expected<Json, std::string> answer_of(const Json& entry, std::string_view kind,
                                           bool multiple) {
    if (entry.value("cancel", false)) return cancelled(kind);
    try {
        if (kind == "save") return Json(entry.at("path").get<std::string>());
        if (kind == "message") return Json(entry.at("answer").get<bool>());
        // A lone "path" is wrapped, so {"path":"/a"} becomes ["/a"] and both spellings share the
        // checks below. "paths" wins when both are present.
        const Json paths =
            entry.contains("paths") ? entry.at("paths") : Json::array({entry.at("path")});
        // Run only for its throw: an element that is not a string lands in the catch below instead
        // of reaching the caller.
        for (const Json& p : paths) (void)p.get<std::string>();
        if (multiple) return paths;
        if (paths.size() != 1)
            return std::unexpected(
                std::string("a scripted single-pick open dialog needs one path"));
        return paths.front();
    } catch (const std::exception& e) {
        return std::unexpected("a scripted " + std::string(kind) +
                               " answer is malformed: " + e.what());
    }
}

}  // namespace

std::optional<fs::path> dialog_script_from_environment() {
    const char* value = std::getenv(kDialogScriptVariable);
    // A variable set to nothing counts as unset, so the real dialogs stay in use.
    if (!value || !*value) return std::nullopt;
    return fs::path(value);
}

std::expected<Json, std::string> take_scripted_answer(const fs::path& script, std::string_view kind,
                                                      const CommandCall& request) {
    std::lock_guard lock(g_script_mutex);
    fs::path log = script;
    // Appends to the name itself, "a.json" to "a.json.log"; `/=` would name a child of the script.
    log += ".log";
    // Recorded before anything can return, so cancelled and mismatched requests are logged too.
    write_text(log, Json{{"dialog", kind}, {"args", request.args}}.dump() + "\n", std::ios::app);

    auto queue = read_queue(script);
    if (!queue) return std::unexpected(queue.error());
    if (queue->empty()) return cancelled(kind);
    // A copy, because the erase below destroys the element.
    const Json entry = queue->front();
    const std::string wanted = entry.is_object() ? entry.value("dialog", "") : "";
    // Returns before the erase, so a mismatched answer stays at the head of the queue.
    if (wanted != kind)
        return std::unexpected("the next scripted dialog answer is for \"" + wanted +
                               "\", but the program opened a " + std::string(kind) + " dialog");
    // The entry is used up before answer_of judges it: [A, B] is left as [B] even when A proves
    // malformed.
    queue->erase(queue->begin());
    if (!write_text(script, queue->dump(), std::ios::trunc))
        return std::unexpected("could not update the scripted dialog answers in " +
                               script.string());
    // Absent or not a boolean means a single pick.
    const auto multiple = request.args.find("multiple");
    return answer_of(
        entry, kind,
        multiple != request.args.end() && multiple->is_boolean() && multiple->get<bool>());
}

}  // namespace tw::host
