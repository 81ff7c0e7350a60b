#pragma once
// A separation job's refusal: the text the user reads and the kind a caller acts on, so
// no caller has to recognise a refusal by its wording.

#include <ostream>
#include <string>
#include <string_view>

namespace stem_engine {

enum class JobErrorKind {
    failed,    // any refusal not named below; the text says why
    too_long,  // the audio (or the selection) is longer than can be split at once
};

struct JobError {
    JobErrorKind kind = JobErrorKind::failed;
    std::string text;

    // A text alone is a plain failure, as every job error was before it had a kind.
    JobError(std::string message) : text(std::move(message)) {}
    JobError(const char* message) : text(message) {}
    JobError(JobErrorKind k, std::string message) : kind(k), text(std::move(message)) {}

    friend bool operator==(const JobError& error, std::string_view message) {
        return error.text == message;
    }
    friend std::ostream& operator<<(std::ostream& out, const JobError& error) {
        return out << error.text;
    }
};

}  // namespace stem_engine
