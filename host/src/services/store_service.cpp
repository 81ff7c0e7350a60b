// Key-value store files of the UI (its settings): JSON objects in files under the
// application's data folder, opened by relative name and held by resource id.

#include <QFile>
#include <QSaveFile>
#include <filesystem>
#include <map>
#include <mutex>

#include "host/services.h"
#include "table_service.h"

namespace tw::host {
namespace {

namespace fs = std::filesystem;

struct Store {
    fs::path file;
    Json data = Json::object();
    Json defaults = Json::object();
    bool auto_save = true;
};

class StoreService : public TableService {
public:
    explicit StoreService(fs::path folder) : TableService("store"), folder_(std::move(folder)) {
        add("load", [this](App&, const CommandCall& c) {
            const fs::path file = store_file(c);
            std::lock_guard lock(mutex_);
            if (auto it = by_file_.find(file); it != by_file_.end()) return Json(it->second);
            Store store{file};
            store.defaults = option<Json>(c, "defaults", Json::object());
            if (!store.defaults.is_object()) store.defaults = Json::object();
            store.auto_save = option<Json>(c, "autoSave", true) != Json(false);
            read(store);
            const int rid = next_++;
            stores_[rid] = std::move(store);
            by_file_[file] = rid;
            return Json(rid);
        });
        add("get_store", [this](App&, const CommandCall& c) {
            const fs::path file = store_file(c);
            std::lock_guard lock(mutex_);
            const auto it = by_file_.find(file);
            return it == by_file_.end() ? Json(nullptr) : Json(it->second);
        });
        on_store("get", [](Store& s, const CommandCall& c) {
            const std::string key = need<std::string>(c, "key");
            const bool has = s.data.contains(key);
            return Json::array({has ? s.data[key] : Json(nullptr), has});
        });
        on_store("set", [this](Store& s, const CommandCall& c) {
            const std::string key = need<std::string>(c, "key");
            s.data[key] = c.args.value("value", Json(nullptr));
            changed(s);
            return Json(nullptr);
        });
        on_store("has", [](Store& s, const CommandCall& c) {
            return Json(s.data.contains(need<std::string>(c, "key")));
        });
        on_store("delete", [this](Store& s, const CommandCall& c) {
            const bool removed = s.data.erase(need<std::string>(c, "key")) > 0;
            if (removed) changed(s);
            return Json(removed);
        });
        on_store("clear", [this](Store& s, const CommandCall&) {
            s.data = Json::object();
            changed(s);
            return Json(nullptr);
        });
        on_store("reset", [this](Store& s, const CommandCall&) {
            s.data = s.defaults;
            changed(s);
            return Json(nullptr);
        });
        on_store("keys", [](Store& s, const CommandCall&) {
            Json out = Json::array();
            for (const auto& [k, v] : s.data.items()) out.push_back(k);
            return out;
        });
        on_store("values", [](Store& s, const CommandCall&) {
            Json out = Json::array();
            for (const auto& [k, v] : s.data.items()) out.push_back(v);
            return out;
        });
        on_store("entries", [](Store& s, const CommandCall&) {
            Json out = Json::array();
            for (const auto& [k, v] : s.data.items()) out.push_back(Json::array({k, v}));
            return out;
        });
        on_store("length", [](Store& s, const CommandCall&) { return Json(s.data.size()); });
        on_store("reload", [](Store& s, const CommandCall&) {
            read(s);
            return Json(nullptr);
        });
        on_store("save", [](Store& s, const CommandCall&) {
            write(s);
            return Json(nullptr);
        });
    }

private:
    void on_store(std::string command, std::function<Json(Store&, const CommandCall&)> fn) {
        add(std::move(command), [this, fn = std::move(fn)](App&, const CommandCall& c) {
            const int rid = need<int>(c, "rid");
            std::lock_guard lock(mutex_);
            const auto it = stores_.find(rid);
            if (it == stores_.end())
                throw CommandError{"resource id " + std::to_string(rid) + " is invalid"};
            return fn(it->second, c);
        });
    }

    // Store names stay inside the store folder: relative, without "..".
    fs::path store_file(const CommandCall& c) const {
        const std::string name = need<std::string>(c, "path");
        const fs::path p(name);
        bool escapes = name.empty() || p.is_absolute();
        for (const auto& part : p) escapes = escapes || part == "..";
        if (escapes) throw CommandError{"invalid store path: " + name};
        return (folder_ / p).lexically_normal();
    }

    static void read(Store& s) {
        s.data = s.defaults;
        QFile file(QString::fromStdString(s.file.string()));
        if (!file.open(QIODevice::ReadOnly)) return;  // a missing file is an empty store
        Json parsed = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!parsed.is_object()) {
            throw CommandError{"failed to read store " + s.file.string() + ": not a JSON object"};
        }
        s.data = std::move(parsed);
    }

    static void write(const Store& s) {
        std::error_code ec;
        fs::create_directories(s.file.parent_path(), ec);
        QSaveFile file(QString::fromStdString(s.file.string()));
        const std::string text = s.data.dump(2, ' ', false, Json::error_handler_t::replace);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) < 0 ||
            !file.commit()) {
            throw CommandError{"failed to save store " + s.file.string() + ": " +
                               file.errorString().toStdString()};
        }
    }

    static void changed(const Store& s) {
        if (s.auto_save) write(s);
    }

    fs::path folder_;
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
