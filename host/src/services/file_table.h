#pragma once
// Files the page holds open by resource id, shared by the file-system service and
// "plugin:resources|close". Their number is capped, so a page that never closes
// what it opens runs out of ids instead of the program running out of descriptors.

#include <QFile>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tw::host {

class FileTable {
public:
    static constexpr std::size_t kMaxOpen = 256;

    // The new id, or nothing when kMaxOpen files are open already.
    std::optional<int> add(std::unique_ptr<QFile> file) {
        std::lock_guard lock(mutex_);
        if (files_.size() >= kMaxOpen) return std::nullopt;
        const int rid = next_++;
        files_[rid] = std::move(file);
        return rid;
    }
    // The open file, or nullptr for an unknown id.
    QFile* get(int rid) {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(rid);
        return it == files_.end() ? nullptr : it->second.get();
    }
    bool close(int rid) {
        std::lock_guard lock(mutex_);
        return files_.erase(rid) > 0;
    }
    // Closes every file (the page that opened them ended); ids are never given again.
    void close_all() {
        std::map<int, std::unique_ptr<QFile>> closing;
        std::lock_guard lock(mutex_);
        closing.swap(files_);
    }

private:
    std::mutex mutex_;
    int next_ = 1;
    std::map<int, std::unique_ptr<QFile>> files_;
};

}  // namespace tw::host
