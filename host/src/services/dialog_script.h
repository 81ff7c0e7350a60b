#pragma once
// Scripted answers for the open, save and message dialogs, so that end-to-end tests
// can drive file flows through the real dialog and file services without a person
// at the screen. Only active when the environment names an answers file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "host/command.h"

namespace tw::host {

// The environment variable naming the answers file.
inline constexpr const char* kDialogScriptVariable = "TAMBLEWICK_SCRIPTED_DIALOGS";

// The answers file named by the environment, when the switch is set.
std::optional<std::filesystem::path> dialog_script_from_environment();

// Takes the first answer from the file (a JSON array), writes the rest back and
// records the request as one JSON line in "<file>.log". An empty or missing queue
// answers as a cancelled dialog. An answer for another kind of dialog is an error, so
// a test that lost step with the program fails instead of feeding the wrong dialog.
// Answers: {"dialog":"open","paths":[...]} (one path for a single pick),
// {"dialog":"save","path":"..."}, {"dialog":"message","answer":true}, and
// {"dialog":<kind>,"cancel":true}.
// The result is what the dialog command returns: a path, a list of paths, null or a
// boolean.
std::expected<Json, std::string> take_scripted_answer(const std::filesystem::path& script,
                                                      std::string_view kind,
                                                      const CommandCall& request);

}  // namespace tw::host
