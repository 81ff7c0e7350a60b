// Stand-ins for the Demucs network: source s of a chunk is gain[s] x the chunk.
// With every gain 1 the network is the identity, so the engine's bookkeeping
// must give back its input exactly (up to float rounding).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "chunk_network.hpp"

namespace separation::testing {

// Called with the padded chunk before each run; may throw to make the run fail.
using chunk_hook = std::function<void(const Eigen::MatrixXf& mix)>;

class gain_network final : public chunk_network {
public:
    explicit gain_network(std::vector<float> gains, chunk_hook hook = {})
        : gains_(std::move(gains)), hook_(std::move(hook)) {}

    int source_count() const override { return static_cast<int>(gains_.size()); }
    std::unique_ptr<chunk_session> open_session(int spare_threads) const override;

    int runs() const { return runs_.load(); }
    // The spare threads the last session was opened with (-1: none opened).
    int last_spare_threads() const { return last_spare_threads_.load(); }

private:
    friend class gain_session;
    std::vector<float> gains_;
    chunk_hook hook_;
    mutable std::atomic<int> runs_{0};
    mutable std::atomic<int> last_spare_threads_{-1};
};

class gain_session final : public chunk_session {
public:
    explicit gain_session(const gain_network& network)
        : network_(network),
          mix_(2, chunk_samples_in_use),
          targets_(network.source_count(), 2, chunk_samples_in_use) {}

    Eigen::MatrixXf& mix() override { return mix_; }
    const stem_block& targets() const override { return targets_; }

    void run(const progress_fn& progress, float progress_base, float progress_span) override {
        progress(progress_base, "fake chunk");
        if (network_.hook_) {
            network_.hook_(mix_);
        }
        const Eigen::Index sources = targets_.dimension(0);
        for (Eigen::Index t = 0; t < mix_.cols(); ++t) {
            for (int c = 0; c < 2; ++c) {
                for (Eigen::Index s = 0; s < sources; ++s) {
                    targets_(s, c, t) = network_.gains_[static_cast<std::size_t>(s)] * mix_(c, t);
                }
            }
        }
        progress(progress_base + progress_span, "fake chunk done");
        ++network_.runs_;
    }

private:
    const gain_network& network_;
    Eigen::MatrixXf mix_;
    stem_block targets_;
};

inline std::unique_ptr<chunk_session> gain_network::open_session(int spare_threads) const {
    last_spare_threads_ = spare_threads;
    return std::make_unique<gain_session>(*this);
}

// Source s of a chunk is the chunk plus s plus the chunk's mean. Unlike a gain,
// what a frame gets depends on the chunk that separated it, so any change in
// which chunks cover a frame, or in how they are blended, shows in its stems.
class chunk_mean_network final : public chunk_network {
public:
    explicit chunk_mean_network(int sources) : sources_(sources) {}

    int source_count() const override { return sources_; }
    std::unique_ptr<chunk_session> open_session(int spare_threads) const override;

    int runs() const { return runs_.load(); }
    int sessions_opened() const { return sessions_opened_.load(); }

private:
    friend class chunk_mean_session;
    int sources_;
    mutable std::atomic<int> runs_{0};
    mutable std::atomic<int> sessions_opened_{0};
};

class chunk_mean_session final : public chunk_session {
public:
    explicit chunk_mean_session(const chunk_mean_network& network)
        : network_(network),
          mix_(2, chunk_samples_in_use),
          targets_(network.source_count(), 2, chunk_samples_in_use) {}

    Eigen::MatrixXf& mix() override { return mix_; }
    const stem_block& targets() const override { return targets_; }

    void run(const progress_fn&, float, float) override {
        const float mean = mix_.mean();
        for (Eigen::Index t = 0; t < mix_.cols(); ++t) {
            for (int c = 0; c < 2; ++c) {
                for (Eigen::Index s = 0; s < targets_.dimension(0); ++s) {
                    targets_(s, c, t) = mix_(c, t) + static_cast<float>(s) + mean;
                }
            }
        }
        ++network_.runs_;
    }

private:
    const chunk_mean_network& network_;
    Eigen::MatrixXf mix_;
    stem_block targets_;
};

inline std::unique_ptr<chunk_session> chunk_mean_network::open_session(int) const {
    ++sessions_opened_;
    return std::make_unique<chunk_mean_session>(*this);
}

inline std::vector<float> unit_gains(int sources) {
    return std::vector<float>(static_cast<std::size_t>(sources), 1.0f);
}

// A setup whose loader hands out gain networks built by `make` (null on a
// model path of "missing.bin") and whose shifts cycle through `shifts`.
inline engine_setup fake_setup(std::function<std::unique_ptr<chunk_network>()> make,
                               std::vector<int> shifts = {0}) {
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    return engine_setup{
        [make = std::move(make)](const std::string& path) -> std::unique_ptr<chunk_network> {
            if (path == "missing.bin") {
                return nullptr;
            }
            return make();
        },
        [shifts = std::move(shifts), next] { return shifts[next->fetch_add(1) % shifts.size()]; }};
}

}  // namespace separation::testing
