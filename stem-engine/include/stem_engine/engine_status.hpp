#pragma once
// The separation engine's answer as a job refusal. Each failing status of the engine's C entry
// (separation.h) is a kind of its own, whether the engine ran in the program (the in-process
// backend reads the status) or in a sidecar (its exit code is the status), so the command that
// answers the page decides by kind, never by the engine's text.

#include "stem_engine/job_error.hpp"

namespace stem_engine {

// The kind of a failing engine status; a number the engine never gives (a sidecar that
// crashed, or one with codes of its own) is `failed`.
JobErrorKind engine_status_kind(int status);

}  // namespace stem_engine
