/*
 * Maps the status numbers of the separation library to job error kinds, so callers can tell a
 * cancel from a real failure.
 */
#include "stem_engine/engine_status.hpp"

#include "separation.h"

namespace stem_engine {

JobErrorKind engine_status_kind(int status) {
    switch (status) {
        case SEPARATION_INVALID_ARGUMENTS:
            return JobErrorKind::engine_arguments;
        case SEPARATION_MODEL_LOAD_FAILED:
            return JobErrorKind::model_load;
        case SEPARATION_INPUT_OR_EXCEPTION:
            return JobErrorKind::engine_input;
        case SEPARATION_OUTPUT_FAILED:
            return JobErrorKind::engine_output;
        case SEPARATION_CANCELLED:
            return JobErrorKind::cancelled;
        case SEPARATION_UNKNOWN_ERROR:
            return JobErrorKind::engine_unknown;
        // A status without its own case becomes the general failure, so a newly added one needs a
        // case to be told apart.
        default:
            return JobErrorKind::failed;
    }
}

}  // namespace stem_engine
