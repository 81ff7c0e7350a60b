// The production side of the network seam: the Demucs weights and infer_chunk.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "chunk_network.hpp"
#include "part_pool.hpp"
#include "separation/branch_helper.hpp"
#include "separation/kernel_team.hpp"

namespace separation {

namespace {

constexpr int max_shift = 22050;

class demucs_session final : public chunk_session {
public:
    demucs_session(const demucs_weights& weights, int spare_threads)
        : weights_(weights),
          buffers_(2, chunk_samples_in_use, weights.source_count()),
          stft_(buffers_.padded_length),
          // One spare thread runs the time branch beside the frequency branch.
          // With more, they form a kernel team that shares every stage's
          // products instead: nearly all of a chunk's work splits, while the
          // branches alone would leave the longer one waited for.
          // Without spares the team has no threads of its own: threads of
          // the driver's pool with no part left to start may visit it.
          helper_(spare_threads == 1 ? std::make_unique<branch_helper>() : nullptr),
          team_(spare_threads != 1 ? std::make_unique<kernel_team>(std::max(spare_threads, 0))
                                   : nullptr) {}

    Eigen::MatrixXf& mix() override { return buffers_.mix; }
    const stem_block& targets() const override { return buffers_.targets; }

    void run(const progress_fn& progress, float progress_base, float progress_span) override {
        const kernel_team_scope team(team_.get());
        const open_for_visits visits(team_.get());
        infer_chunk(weights_, buffers_, stft_, progress, progress_base, progress_span, nullptr,
                    helper_.get());
    }

private:
    const demucs_weights& weights_;
    chunk_buffers buffers_;
    stft_buffers stft_;
    std::unique_ptr<branch_helper> helper_;
    std::unique_ptr<kernel_team> team_;
};

class demucs_network final : public chunk_network {
public:
    demucs_network() : weights_(std::make_unique<demucs_weights>()) {}

    bool load(const std::string& model_path) { return load_demucs_model(model_path, *weights_); }

    int source_count() const override { return weights_->source_count(); }

    std::unique_ptr<chunk_session> open_session(int spare_threads) const override {
        return std::make_unique<demucs_session>(*weights_, spare_threads);
    }

private:
    std::unique_ptr<demucs_weights> weights_;
};

}  // namespace

std::unique_ptr<chunk_network> load_demucs_network(const std::string& model_path) {
    auto network = std::make_unique<demucs_network>();
    if (!network->load(model_path)) {
        return nullptr;
    }
    return network;
}

namespace {

// What tells a weight file apart from its next version at the same path.
struct file_identity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified_ns = 0;

    bool operator==(const file_identity&) const = default;
};

std::optional<file_identity> identify(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return file_identity{
        path, info.st_dev, info.st_ino, info.st_size,
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace

std::shared_ptr<const chunk_network> load_demucs_network_cached(const std::string& model_path) {
    static std::mutex lock;
    static std::optional<file_identity> kept_identity;
    static std::shared_ptr<const chunk_network> kept;
    const std::optional<file_identity> identity = identify(model_path);
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (identity && kept && kept_identity == identity) {
            return kept;
        }
    }
    // Loading runs outside the lock; two first calls may both load, and the
    // later one is kept.
    std::shared_ptr<const chunk_network> network = load_demucs_network(model_path);
    const std::lock_guard<std::mutex> hold(lock);
    if (network && identity) {
        kept = network;
        kept_identity = identity;
    } else {
        // A file that no longer loads must not be answered from memory later.
        kept.reset();
        kept_identity.reset();
    }
    return network;
}

// Never seeded, as the engine has always done: the offsets of a fresh process
// follow the C library's default sequence.
int draw_random_shift() {
    return std::rand() % max_shift;
}

engine_setup demucs_engine_setup() {
    return engine_setup{load_demucs_network_cached, draw_random_shift};
}

}  // namespace separation
