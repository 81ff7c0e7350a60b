/*
 * Runs one stem separation by handing the engine a C parameter block whose three callbacks read
 * audio, report progress and poll for cancellation. The input WAV and both paths are checked
 * first, so a refusal there never reaches the engine. During the run the callbacks record failures
 * in one shared state object, because the engine only sees plain numbers from them. Afterwards
 * that state is examined before the engine's status, and the first match decides the result.
 */
#include "stem_inprocess/inprocess_backend.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "separation.h"
#include "stem_engine/engine_status.hpp"
#include "stem_engine/location.hpp"
#include "wav_format/wav_format.hpp"

namespace stem_inprocess {
namespace {

constexpr std::size_t kErrorBufferBytes = 512;

// Everything the three engine callbacks share; they all run on the thread that called
// separate_audio, so nothing here needs a lock.
struct EngineCallbackState {
    // Holds the first read failure; once it is set, later reads are refused, so the original cause
    // is kept.
    std::optional<std::string> pending_error;
    stem_engine::SeparationProgressCallback* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    WavWindowReader* reader = nullptr;
    // Set when a callback caught an exception: reads then fail, progress goes quiet and the cancel
    // poll answers 1.
    bool panicked = false;
};

int read_frames_callback(void* user, std::uint64_t start_frame, std::uint64_t frame_count,
                         float* out) {
    auto* state = static_cast<EngineCallbackState*>(user);
    if (!state || !out || state->panicked || state->pending_error) return 0;
    if (!state->reader) {
        state->pending_error = "internal error: streaming read callback missing";
        return 0;
    }
    // Two floats per frame. Doubling a count of 2^63 would wrap to 0, so such counts get the
    // largest length instead and read_window refuses them as "window too large".
    const std::uint64_t out_len =
        frame_count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::uint64_t>::max()
            : frame_count * 2;
    // The caller is a C entry point, so an exception, such as a failed allocation in read_window,
    // must end here and become a flag.
    try {
        auto read = state->reader->read_window(start_frame, frame_count, out, out_len);
        if (read) return 1;
        state->pending_error = read.error();
    } catch (...) {
        state->panicked = true;
    }
    return 0;
}

void progress_callback(void* user, float fraction) {
    auto* state = static_cast<EngineCallbackState*>(user);
    if (!state || state->panicked || !state->progress || !*state->progress) return;
    try {
        (*state->progress)(fraction);
    } catch (...) {
        state->panicked = true;
    }
}

int cancel_callback(void* user) {
    auto* state = static_cast<EngineCallbackState*>(user);
    if (!state) return 0;
    // This is how a throw in another callback stops the run: the engine sees it as a cancellation.
    if (state->panicked) return 1;
    return state->cancel && state->cancel->load() ? 1 : 0;
}

}  // namespace

int InProcessBackend::engine_threads(std::size_t requested) const {
    // std::clamp needs its lower bound not to exceed the upper one, so a max_threads of 0 is
    // raised to 1.
    const std::size_t limit = std::max<std::size_t>(options_.max_threads, 1);
    return static_cast<int>(std::clamp<std::size_t>(requested, 1, limit));
}

stem_engine::SeparationResult InProcessBackend::separate(
    const stem_engine::SeparationRequest& request,
    stem_engine::SeparationProgressCallback& progress) const {
    using stem_engine::job_failed;
    auto wav = stem_engine::check_prepared_wav(request.input_wav);
    if (!wav) return std::unexpected(job_failed(wav.error()));
    WavWindowReader reader(std::move(*wav));
    const int threads = engine_threads(request.threads);

    // The parameter block keeps bare pointers into these strings, the reader and the state, so all
    // of them must outlive separate_audio.
    auto model = path_to_c_string(request.model_path);
    if (!model) return std::unexpected(job_failed(model.error()));
    auto output = path_to_c_string(request.output_dir);
    if (!output) return std::unexpected(job_failed(output.error()));

    // Zero-filled, so if the engine writes no message the text reads as empty and the numbered
    // fallback below is used.
    std::array<char, kErrorBufferBytes> error{};
    EngineCallbackState state;
    state.progress = &progress;
    state.cancel = &request.cancel;
    state.reader = &reader;

    SeparationParams params = separation_default_params();
    params.model_path = model->c_str();
    params.read_frames = read_frames_callback;
    params.read_user = &state;
    params.total_frames = reader.frame_count();
    params.output_dir = output->c_str();
    params.threads = threads;
    params.segment_seconds = request.segment_seconds.value_or(0.0);
    params.progress = progress_callback;
    params.progress_user = &state;
    params.cancel = cancel_callback;
    params.cancel_user = &state;
    const SeparationStatus status = separate_audio(&params, error.data(), error.size());

    // Must come before the status check: a caught exception makes cancel_callback answer 1, and
    // the resulting status would otherwise pass for a cancellation by the user.
    if (state.panicked) return std::unexpected(job_failed("stem separation callback panicked"));
    // The input file failed under the engine's read: the engine's own answer to that is
    // "failed to read input audio", the stored error says why.
    if (state.pending_error)
        return std::unexpected(
            stem_engine::JobError(stem_engine::JobErrorKind::engine_input, *state.pending_error));
    if (status == SEPARATION_CANCELLED) return std::unexpected(stem_engine::job_cancelled());
    if (status == SEPARATION_OK) return {};
    const stem_engine::JobErrorKind kind = stem_engine::engine_status_kind(status);
    const std::string message = stem_engine::utf8_lossy(
        std::string_view(error.data(), strnlen(error.data(), error.size())));
    if (message.empty())
        return std::unexpected(stem_engine::JobError(
            kind, "stem separation failed (code " + std::to_string(status) + ")"));
    return std::unexpected(stem_engine::JobError(kind, message));
}

std::expected<void, std::string> WavWindowReader::read_window(std::uint64_t start_frame,
                                                              std::uint64_t frame_count, float* out,
                                                              std::uint64_t out_len) {
    // Comes first so that the doubling below cannot wrap.
    if (frame_count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(std::string("window too large"));
    if (out_len < frame_count * 2)
        return std::unexpected(std::string("internal error: window output buffer too small"));
    // The sum saturates: start 2^64-1 with 2 frames would wrap to 1 and pass the end check.
    const std::uint64_t end = start_frame > std::numeric_limits<std::uint64_t>::max() - frame_count
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : start_frame + frame_count;
    if (end > wav_.frame_count)
        return std::unexpected(std::string("internal error: window past end of input"));
    // A frame is 4 bytes, two 16-bit samples. Seeking from the data start on each call lets
    // windows be read in any order.
    if (auto seek = wav_.reader.seek(wav_.data_offset + start_frame * 4); !seek)
        return std::unexpected("Failed to seek input WAV: " + seek.error());
    scratch_.resize(frame_count * 4);
    // The frame count can exceed what the file really holds, which shows up here as a short read.
    // An empty window skips the read and succeeds.
    if (frame_count > 0 && !wav_.reader.read_exact(scratch_.data(), scratch_.size()))
        return std::unexpected(std::string("Truncated input WAV window"));
    const auto* bytes = reinterpret_cast<const unsigned char*>(scratch_.data());
    // Dividing by a power of two is exact in float: -32768 gives -1.0 and 16384 gives 0.5.
    constexpr float kScale = 1.0f / 32768.0f;
    for (std::uint64_t i = 0; i < frame_count * 2; ++i) {
        out[i] = static_cast<float>(wav_format::load_s16(bytes + 2 * i)) * kScale;
    }
    return {};
}

std::expected<std::string, std::string> path_to_c_string(const std::string& path) {
    // The lossy conversion leaves valid text unchanged, so any difference means invalid bytes.
    if (stem_engine::utf8_lossy(path) != path)
        return std::unexpected("path is not valid UTF-8: " + stem_engine::utf8_lossy(path));
    // A C string ends at the first NUL, so "/a\0b" would reach the engine as "/a".
    if (path.find('\0') != std::string::npos)
        return std::unexpected("path contains a NUL byte: " + path);
    return path;
}

}  // namespace stem_inprocess
