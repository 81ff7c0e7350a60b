// The C model handle and log entry points: a weight file loaded once and used
// by many separations, and the sink of the engine's log lines.
#include <memory>
#include <string>

#include "entry.hpp"
#include "error_message.hpp"
#include "separation.h"
#include "separation/log.hpp"

// The opaque handle behind the C interface. It holds a share of the network, not sole ownership,
// so a separation that took its own share can outlast the handle.
struct SeparationModel {
    std::shared_ptr<const separation::chunk_network> network;
};

// Levels outside 0 .. 3 are clamped before the cast, so -1 becomes 0 and 7 becomes 3.
extern "C" void separation_set_log(SeparationLogCallback callback, void* user, int minimum_level) {
    const auto minimum = static_cast<separation::log_level>(
        minimum_level < 0 ? 0 : (minimum_level > 3 ? 3 : minimum_level));
    if (callback == nullptr) {
        separation::set_log_sink(nullptr, minimum);
        return;
    }
    separation::set_log_sink(
        [callback, user](separation::log_level level, std::string_view line) {
            // A string_view need not end in a null character, so the line is copied for the C
            // callback. The copy dies when the callback returns; a host that keeps the line must
            // copy it.
            const std::string text(line);
            callback(user, static_cast<int>(level), text.c_str());
        },
        minimum);
}

extern "C" SeparationStatus separation_model_load(const char* model_path, SeparationModel** model,
                                                  char* error_buffer, size_t error_buffer_size) {
    using namespace separation;
    return status_of(
        [&]() -> SeparationStatus {
            if (model_path == nullptr || model == nullptr) {
                copy_error_message(error_buffer, error_buffer_size, "invalid arguments");
                return SEPARATION_INVALID_ARGUMENTS;
            }
            *model = nullptr;
            // Has to exist before the load starts, since the failure message below is built from
            // the first error it holds.
            const error_capture capture;
            // Loads afresh rather than through the cached loader, so two handles for one file hold
            // separate networks.
            std::shared_ptr<const chunk_network> network = load_demucs_network(model_path);
            if (!network) {
                std::string message = "failed to load model";
                if (!capture.first_error().empty()) {
                    message += ": " + capture.first_error();
                }
                copy_error_message(error_buffer, error_buffer_size, message);
                return SEPARATION_MODEL_LOAD_FAILED;
            }
            *model = new SeparationModel{std::move(network)};
            return SEPARATION_OK;
        },
        error_buffer, error_buffer_size);
}

extern "C" void separation_model_free(SeparationModel* model) {
    delete model;
}

extern "C" SeparationStatus separate_audio_with_model(const SeparationModel* model,
                                                      const SeparationParams* params,
                                                      char* error_buffer,
                                                      size_t error_buffer_size) {
    using namespace separation;
    // params is dereferenced below, before separate_audio_with could check it for null, so the
    // check has to stand here as well.
    if (model == nullptr || params == nullptr) {
        copy_error_message(error_buffer, error_buffer_size, "invalid arguments");
        return SEPARATION_INVALID_ARGUMENTS;
    }
    // This share and the one inside the loader keep the network alive until the run ends, even if
    // the handle is freed meanwhile.
    const std::shared_ptr<const chunk_network> network = model->network;
    const engine_setup setup{[network](const std::string&) { return network; }, draw_random_shift};
    // The path only satisfies the argument checks; nothing is loaded from it.
    SeparationParams loaded = *params;
    loaded.model_path = "";
    return separate_audio_with(setup, &loaded, error_buffer, error_buffer_size);
}
