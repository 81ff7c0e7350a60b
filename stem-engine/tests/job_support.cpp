/*
 * Lets job tests run the pipeline without a real model, over a temp folder and a generated tone.
 * The fixture builds an engine around a fake backend and a sink that records progress as stage and
 * percent pairs. A test can hold the backend inside a run, wait until it has started, then cancel
 * or release it. The hold has to be set before the run starts, or the run may finish first.
 */
#include "job_support.hpp"

#include <chrono>
#include <cmath>
#include <fstream>

#include "fixtures.hpp"
#include "stem_engine/prepared_wav.hpp"

namespace stem_engine {
namespace fs = std::filesystem;

SeparationResult FakeBackend::separate(const SeparationRequest& request,
                                       SeparationProgressCallback& progress) const {
    {
        std::unique_lock l(m_);
        started_ = true;
        cv_.notify_all();
        seen_threads = request.threads;
        // The cancel flag has no way to wake us: look at it every few milliseconds.
        while (held_ && (through_cancel_ || !request.cancel.load()))
            cv_.wait_for(l, std::chrono::milliseconds(5));
    }
    // A cancel wins over a set error and leaves no progress or stems. A set error is returned
    // after the half-way progress, so a failing run has already reported 0.5.
    if (request.cancel.load()) return std::unexpected(job_cancelled());
    progress(0.5f);
    if (!error.empty()) return std::unexpected(job_failed(error));
    if (touched_bytes) touch_memory(touched_bytes);
    for (const char* name :
         {"target_0_drums.wav", "target_1_bass.wav", "target_2_other.wav", "target_3_vocals.wav"})
        std::ofstream(fs::path(request.output_dir) / name, std::ios::binary)
            << std::string(stem_bytes, 'x');
    progress(1.0f);
    return {};
}

// Gives up after ten seconds, so a run that never starts cannot hang the test.
bool FakeBackend::wait_started() const {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::seconds(10), [&] { return started_; });
}

// The callback keeps a pointer to this object, which must outlive every engine that holds the
// sink.
EngineEvents RecordedEvents::sink() {
    return [this](std::string_view name, const nlohmann::ordered_json& payload) {
        if (name != kProgressEvent) return;
        const std::string stage = payload["stage"];
        const int pct = payload["pct"];
        {
            std::lock_guard l(mutex);
            progress.emplace_back(stage, pct);
        }
        // Called with the lock released, so the hook may call snapshot() without deadlocking.
        if (on_event) on_event(stage, pct);
    };
}

std::vector<std::pair<std::string, int>> RecordedEvents::snapshot() {
    std::lock_guard l(mutex);
    return progress;
}

JobFixture::JobFixture(const std::string& name) : root(test_temp_dir("jobs-" + name)) {
    engine = StemEngine{root / "models",
                        root / "cache" / "stems",
                        root / "cache" / "stems-inputs",
                        std::make_shared<const NoDesktopSidecar>(),
                        backend,
                        events.sink(),
                        std::make_shared<StemEngineShared>()};
    source = (root / "song.wav").string();
    // Any WAV will do: the prepared-input writer makes a valid 16-bit PCM file.
    fs::create_directories(root / "src");
    auto writer = create_prepared_input((root / "src" / "tone.wav").string());
    // 88,200 frames at 44,100 a second make two seconds.
    std::vector<float> left(88200), right(88200);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.2f * std::sin(0.03f * float(i));
    (void)write_prepared_frames(*writer, left, right, left.size());
    (void)finalise_prepared_wav(std::move(*writer));
    fs::rename(root / "src" / "tone.wav", source);
}

// Neither the requested entry nor the disk is looked at, so no model file has to exist.
InstallCheck present_model_check() {
    return [](const StemEngine& engine,
              const stem_models::CatalogueEntry*) -> std::expected<ModelChoice, JobError> {
        return ModelChoice{stem_models::find_catalogue_model("htdemucs-4s"),
                           engine.models_dir / "model.bin"};
    };
}

}  // namespace stem_engine
