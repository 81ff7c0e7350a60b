#pragma once
// Test support for the job pipeline: an engine over a temp folder, a stand-in backend
// that writes stems, a recorded event sink, and a short source WAV.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "stem_engine/engine.hpp"
#include "stem_engine/install_check.hpp"
#include "stem_engine/separation_backend.hpp"

namespace stem_engine {

// Writes the four stems of the 4-stem model (2,048 bytes each) unless told otherwise;
// can hold the run until released, and reads the cancel flag like a real backend.
class FakeBackend final : public SeparationBackend {
public:
    SeparationResult separate(const SeparationRequest& request,
                              SeparationProgressCallback& progress) const override;
    std::string name() const override { return "fake"; }
    BackendOptions options() const override { return {12.0, 2, 2, max_frames}; }
    BackendOptions options_for_format(ModelFormat) const override { return options(); }
    bool supports_format(ModelFormat) const override { return true; }

    void hold() {
        std::lock_guard l(m_);
        held_ = true;
    }
    // Holds the run past its cancel too, as a backend still finishing its chunk does.
    void hold_through_cancel() {
        std::lock_guard l(m_);
        held_ = true;
        through_cancel_ = true;
    }
    void release() {
        std::lock_guard l(m_);
        held_ = false;
        cv_.notify_all();
    }
    bool wait_started() const;  // true once a run has entered separate

    mutable std::string error;  // returned when set
    mutable std::uintmax_t stem_bytes = 2048;
    mutable std::size_t seen_threads = 0;
    mutable std::size_t touched_bytes = 0;            // memory the run makes resident
    mutable std::optional<std::uint64_t> max_frames;  // the most input it takes

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    mutable bool held_ = false;
    mutable bool through_cancel_ = false;
    mutable bool started_ = false;
};

struct RecordedEvents {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> progress;  // stage, pct
    std::function<void(const std::string&, int)> on_event;
    EngineEvents sink();
    std::vector<std::pair<std::string, int>> snapshot();
};

struct JobFixture {
    std::filesystem::path root;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    RecordedEvents events;
    StemEngine engine;
    std::string source;  // a 2-second stereo 16-bit WAV at 44.1 kHz

    explicit JobFixture(const std::string& name);
};

// An install check that always answers the 4-stem GGML model at <models>/model.bin.
InstallCheck present_model_check();

}  // namespace stem_engine
