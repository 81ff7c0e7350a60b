#pragma once
// Files the page holds open by resource id, shared by the file-system service and
// "plugin:resources|close".

#include <QFile>
#include <map>
#include <memory>
#include <mutex>

namespace tw::host {

class FileTable {
public:
    int add(std::unique_ptr<QFile> file) {
        std::lock_guard lock(mutex_);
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

private:
    std::mutex mutex_;
    int next_ = 1;
    std::map<int, std::unique_ptr<QFile>> files_;
};

}  // namespace tw::host
