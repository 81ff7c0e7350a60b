// Key-value store files of the UI (its settings): JSON objects in files under the
// application's data folder, opened by relative name and held by resource id.

#include <QFile>
#include <filesystem>
#include <map>
#include <mutex>

#include "host/file_io.h"
#include "host/services.h"
#include "json_depth.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;

// Keeps each store as a JSON object in memory and copies it to and from its file. load checks the
// name, reads the file and gives out an id; later commands pass that id through on_store, which
// finds the store under the lock and runs the handler on it, with on_keyed adding a key. Handlers
// that alter data, apart from reload, end in changed, which may save. by_file_ leads from file to
// id and stores_ from id to store, so both must be filled together. No command removes a store, so
// ids stay valid.
struct Store {
    fs::path file;
    Json data = Json::object();
    // What read starts from and reset returns to.
    Json defaults = Json::object();
    bool auto_save = true;
};

class StoreService : public TableService {
public:
    // Handlers capture `this`, so the service must not move; mutex_ already rules out copying and
    // moving it.
    explicit StoreService(fs::path folder) : TableService("store"), folder_(std::move(folder)) {
        add("load", [this](App&, const CommandCall& c) -> CommandResult {
            const auto file = store_file(c);
            if (!file) return std::unexpected(file.error());
            auto defaults = option_arg<Json>(c, "defaults", Json::object());
            if (!defaults) return std::unexpected(defaults.error());
            auto auto_save = option_arg<Json>(c, "autoSave", true);
            if (!auto_save) return std::unexpected(auto_save.error());
            // Held from the lookup to the insert, so two loads of one file cannot make two stores.
            std::lock_guard lock(mutex_);
            // A file already loaded keeps its store; the defaults and autoSave of this call are
            // ignored.
            if (auto it = by_file_.find(*file); it != by_file_.end()) return Json(it->second);
            Store store{*file};
            store.defaults = defaults->is_object() ? std::move(*defaults) : Json::object();
            // A JSON false is what turns saving off; a number such as 100 leaves it on.
            store.auto_save = *auto_save != Json(false);
            // Read before an id is taken, so a file that fails to read leaves nothing registered.
            if (auto loaded = read(store); !loaded) return std::unexpected(loaded.error());
            const int rid = next_++;
            stores_[rid] = std::move(store);
            by_file_[*file] = rid;
            return Json(rid);
        });
        add("get_store", [this](App&, const CommandCall& c) -> CommandResult {
            const auto file = store_file(c);
            if (!file) return std::unexpected(file.error());
            std::lock_guard lock(mutex_);
            const auto it = by_file_.find(*file);
            return it == by_file_.end() ? Json(nullptr) : Json(it->second);
        });
        on_keyed("get", [](Store& s, const std::string& key, const CommandCall&) -> CommandResult {
            // Tested first because [] on a non-const object would insert a missing key as null.
            // The second element tells a stored null, [null, true], from a missing key, [null,
            // false].
            const bool has = s.data.contains(key);
            return Json::array({has ? s.data[key] : Json(nullptr), has});
        });
        on_keyed("set", [](Store& s, const std::string& key, const CommandCall& c) {
            // A call without "value" stores null under the key.
            s.data[key] = c.args.value("value", Json(nullptr));
            return changed(s, Json(nullptr));
        });
        on_keyed("has", [](Store& s, const std::string& key, const CommandCall&) -> CommandResult {
            return Json(s.data.contains(key));
        });
        on_keyed("delete", [](Store& s, const std::string& key, const CommandCall&) {
            const bool removed = s.data.erase(key) > 0;
            // Removing a missing key changes nothing, so nothing is saved.
            return removed ? changed(s, Json(true)) : CommandResult(Json(false));
        });
        on_store("clear", [](Store& s, const CommandCall&) {
            s.data = Json::object();
            return changed(s, Json(nullptr));
        });
        on_store("reset", [](Store& s, const CommandCall&) {
            // A copy, so later changes leave the defaults intact. With defaults {"a": 1}, length
            // is 1 after reset and 0 after clear.
            s.data = s.defaults;
            return changed(s, Json(nullptr));
        });
        on_store("keys", [](Store& s, const CommandCall&) -> CommandResult {
            Json out = Json::array();
            for (const auto& [k, v] : s.data.items()) out.push_back(k);
            return out;
        });
        on_store("values", [](Store& s, const CommandCall&) -> CommandResult {
            Json out = Json::array();
            for (const auto& [k, v] : s.data.items()) out.push_back(v);
            return out;
        });
        // Walks the data in the same order as keys and values, so the three answers line up while
        // the store is unchanged.
        on_store("entries", [](Store& s, const CommandCall&) -> CommandResult {
            Json out = Json::array();
            for (const auto& [k, v] : s.data.items()) out.push_back(Json::array({k, v}));
            return out;
        });
        on_store("length",
                 [](Store& s, const CommandCall&) -> CommandResult { return Json(s.data.size()); });
        on_store("reload", [](Store& s, const CommandCall&) -> CommandResult {
            // Changes that were not saved are dropped.
            if (auto loaded = read(s); !loaded) return std::unexpected(loaded.error());
            return Json(nullptr);
        });
        on_store("save", [](Store& s, const CommandCall&) -> CommandResult {
            if (auto saved = write(s); !saved) return std::unexpected(saved.error());
            return Json(nullptr);
        });
    }

private:
    using StoreCommand = std::function<CommandResult(Store&, const CommandCall&)>;
    using KeyedCommand =
        std::function<CommandResult(Store&, const std::string& key, const CommandCall&)>;

    void on_store(std::string command, StoreCommand fn) {
        add(std::move(command), [this, fn = std::move(fn)](App&, const CommandCall& c) {
            const auto rid = arg<int>(c, "rid");
            if (!rid) return CommandResult(std::unexpected(rid.error()));
            // Held while fn runs, file work included, so a handler must not take mutex_ again.
            std::lock_guard lock(mutex_);
            const auto it = stores_.find(*rid);
            if (it == stores_.end()) return CommandResult(std::unexpected(invalid_rid_error(*rid)));
            return fn(it->second, c);
        });
    }

    // A command on one "key" of the store.
    void on_keyed(std::string command, KeyedCommand fn) {
        // The key is read inside on_store's handler, so a bad rid is reported before a missing
        // key.
        on_store(std::move(command), [fn = std::move(fn)](Store& s, const CommandCall& c) {
            const auto key = arg<std::string>(c, "key");
            if (!key) return CommandResult(std::unexpected(key.error()));
            return fn(s, *key, c);
        });
    }

    // Store names stay inside the store folder: relative, without "..", without NUL.
    std::expected<fs::path, CommandError> store_file(const CommandCall& c) const {
        const auto name = arg<std::string>(c, "path");
        if (!name) return std::unexpected(name.error());
        const fs::path p(*name);
        // An empty name would mean the folder itself, and an absolute one would replace folder_ in
        // the join below.
        bool escapes = name->empty() || p.is_absolute() || name->find('\0') != std::string::npos;
        // Whole parts are compared: "a..b" passes, while "a/../b" is refused even though it would
        // end up inside.
        for (const auto& part : p) escapes = escapes || part == "..";
        if (escapes)
            return std::unexpected(
                CommandError(ErrorKind::out_of_scope, "invalid store path: " + *name));
        // Normalized so that "./ui.json" and "ui.json" are one key in by_file_.
        return (folder_ / p).lexically_normal();
    }

    static std::expected<void, CommandError> read(Store& s) {
        // Set first, so a file that cannot be opened leaves the defaults in place.
        s.data = s.defaults;
        QFile file(QString::fromStdString(s.file.string()));
        if (!file.open(QIODevice::ReadOnly)) return {};  // a missing file is an empty store
        const std::string text = file.readAll().toStdString();
        // A file nested deeper than any call could have made it is not ours.
        Json parsed = nested_deeper_than(text, kMaxArgumentDepth + 1)
                          ? Json(nullptr)
                          : Json::parse(text, nullptr, false);
        // Parsing without exceptions turns malformed text into a discarded value, so bad syntax,
        // too deep nesting and a non-object all end here.
        if (!parsed.is_object()) {
            return std::unexpected(
                CommandError(ErrorKind::failed,
                             "failed to read store " + s.file.string() + ": not a JSON object"));
        }
        // Takes the place of the defaults as a whole: a default key that the file lacks is absent
        // afterwards.
        s.data = std::move(parsed);
        return {};
    }

    // Written whole to a temporary file and renamed into place; without indentation, so
    // the file grows with the data, never with the square of its nesting.
    static std::expected<void, CommandError> write(const Store& s) {
        std::error_code ec;
        // The error code is not looked at: if the folder is still missing, write_file fails and
        // its error is reported.
        fs::create_directories(s.file.parent_path(), ec);
        // Bytes that are not valid UTF-8 become the replacement character, where the default
        // handler would throw.
        const std::string text = s.data.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (auto written = write_file(s.file, text, {}); !written)
            return std::unexpected(CommandError(
                file_error_kind(written.error()),
                "failed to save store " + s.file.string() + ": " + written.error().text));
        return {};
    }

    // Saves a changed store when it saves automatically; `answer` on success.
    static CommandResult changed(const Store& s, Json answer) {
        // The change is already in memory, so it stays there even when saving fails and the answer
        // is an error.
        if (s.auto_save) {
            if (auto saved = write(s); !saved) return std::unexpected(saved.error());
        }
        return answer;
    }

    fs::path folder_;
    // Guards next_, stores_ and by_file_. folder_ is set once in the constructor, so store_file
    // reads it without the lock.
    std::mutex mutex_;
    int next_ = 1;
    std::map<int, Store> stores_;
    std::map<fs::path, int> by_file_;
};

}  // namespace

std::unique_ptr<HostService> make_store_service(std::filesystem::path folder) {
    return std::make_unique<StoreService>(std::move(folder));
}

}  // namespace tw::host
