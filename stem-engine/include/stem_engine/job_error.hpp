#pragma once
// A separation job's refusal: the text the user reads and the kind a caller acts on. The
// kind is named where the refusal happens (the cancel flag seen, the engine's status, the job
// table taken) and travels with the text to the command that answers the page.

#include "stem_engine/refusal.hpp"

namespace stem_engine {

enum class JobErrorKind {
    failed,     // any refusal not named below; the text says why
    too_long,   // the audio (or the selection) is longer than can be split at once
    cancelled,  // the job's cancel flag stopped it, or it was cancelled before it started
    busy,       // another job holds the engine
    no_pack,    // the job names no model and no splitter pack is installed
    // What the separation engine answered, one kind per status of its C entry (the engine's
    // `cancelled` is the kind above), whichever backend ran it: engine_status.hpp.
    engine_arguments,  // an argument missing or outside the engine's limits
    model_load,        // the weight file could not be loaded
    engine_input,      // the input could not be read, or the engine met an exception
    engine_output,     // a stem file could not be opened, written or finalised
    engine_unknown,    // the engine met an exception of no known type
};

using JobError = Refusal<JobErrorKind>;

// A refusal none of the kinds above names; the text says why.
inline JobError job_failed(std::string text) {
    return {JobErrorKind::failed, std::move(text)};
}

// A stopped job and one refused while another runs, with the short texts the page has
// always received for them; the page ends such a job without a message, knowing it by kind.
inline JobError job_cancelled() {
    return {JobErrorKind::cancelled, "cancelled"};
}
inline JobError job_busy() {
    return {JobErrorKind::busy, "busy"};
}

}  // namespace stem_engine
