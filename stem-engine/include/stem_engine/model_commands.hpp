#pragma once
// The model-pack commands of the stem service as plain functions for the program's
// command wiring. Each one blocks its calling thread: run it as a task. The JSON answers
// are `StemsModelStatus` records (keys in their order; dump() gives the compact text).
//
//   stems_model_status      {}                                  -> status
//   stems_import_model      {sourcePath}                        -> status
//   stems_delete_model      {model}                             -> status
//   stems_download_model    {model, acceptance, downloadId}     -> status
//   stems_cancel_model_download {downloadId}                    -> null (never waits)
//
// The engine's `events` sink receives "stems://download-progress"; `blocking` is the
// host's blocking pool (file work of status, import and delete runs there); `http` is the
// program's streaming GET (stem-engine/qt-http's QtHttpClient).

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "stem_engine/acceptance.hpp"
#include "stem_engine/engine.hpp"
#include "stem_engine/http_client.hpp"
#include "stem_engine/model_setup.hpp"
#include "stem_engine/refusal.hpp"
#include "stem_engine/tasks.hpp"

namespace stem_engine {

struct DownloadSettings {
    HttpGetLimits limits;  // 30 s connect, 60 s per wait, 10 redirects, 50 ms cancel poll
};

// What kind of refusal a pack command met, named where it happened; the text says why.
enum class ModelErrorKind {
    failed,      // anything not named below
    busy,        // a separation runs or another pack is installing
    io,          // the file system refused a read, copy, rename or delete
    not_a_pack,  // the file is no splitter pack (nor a catalogue ONNX file)
    damaged,     // a pack whose structure is cut short or broken
    no_space,    // not enough free disk space to install it
    cancelled,   // a download stopped on request (the user's Cancel, or its page ending)
};

using ModelError = Refusal<ModelErrorKind>;

// A pack refusal none of the kinds above names; the text says why.
inline ModelError model_failed(std::string text) {
    return {ModelErrorKind::failed, std::move(text)};
}

using ModelCommandResult = std::expected<nlohmann::ordered_json, ModelError>;

ModelCommandResult stems_model_status(const StemEngine& engine, Executor& blocking,
                                      const ModelSetup& setup = ModelSetup::standard());

// `source_location`: a path or a "file://" URL as the UI sends it.
ModelCommandResult stems_import_model(const StemEngine& engine, Executor& blocking,
                                      const std::string& source_location,
                                      const ModelSetup& setup = ModelSetup::standard());

ModelCommandResult stems_delete_model(const StemEngine& engine, Executor& blocking,
                                      const std::string& model_id,
                                      const ModelSetup& setup = ModelSetup::standard());

// `acceptance` as parsed by parse_acceptance from the call's "acceptance" value.
ModelCommandResult stems_download_model(const StemEngine& engine, const std::string& model_id,
                                        const Acceptance& acceptance,
                                        const std::string& download_id, HttpClient& http,
                                        const ModelSetup& setup = ModelSetup::standard(),
                                        const DownloadSettings& settings = {});

void stems_cancel_model_download(const StemEngine& engine, const std::string& download_id);

}  // namespace stem_engine
