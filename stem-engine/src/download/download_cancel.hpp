#pragma once
// The download side and the command side of cancelling a pack download: a cancel for the
// running download raises its flag; one that comes first is remembered (at most 16 ids)
// and raises the flag when that download registers.

#include <expected>
#include <string>

#include "stem_engine/engine.hpp"
#include "stem_engine/model_commands.hpp"

namespace stem_engine {

inline constexpr std::string_view kDownloadCancelled =
    "Download cancelled. Partial download removed.";

// The command `stems_cancel_model_download`: never waits for the download.
void cancel_model_download(StemEngineShared& shared, const std::string& download_id);

// Registers the starting download, turning an early cancel of its id into the flag.
void take_cancelled_download(StemEngineShared& shared, const std::string& download_id);

// Takes the download out of the record when its command ends.
void release_download_registration(StemEngineShared& shared, const std::string& download_id);

// The refusal of a download stopped on request, where the stop is seen.
ModelError download_cancelled();

std::expected<void, ModelError> check_download_cancelled(const StemEngineShared& shared);

}  // namespace stem_engine
