#pragma once
// Where the host catches what escapes a command or a task: the failure is reported as
// a panic to the handler the program installs, and the thread goes on.

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "host/command.h"

namespace tw::host {

using PanicReporter = std::function<void(const std::string& description)>;

void set_panic_reporter(PanicReporter reporter);

// "panicked at <file>:<line>:<column>" plus ":\n<message>" when there is one.
std::string panic_description(std::string_view message,
                              const std::source_location& where = std::source_location::current());

// Reports the exception in flight (call inside a catch block); answers its message.
std::string report_current_exception(const std::source_location& where);

// Runs `work` on the task pool; an exception that escapes it is reported as a panic.
void spawn_task(std::function<void()> work,
                const std::source_location& where = std::source_location::current());

// Answers `call` from the task pool with what `work` answers; what escapes `work` is
// reported as a panic and answered as the call's error, as on the main thread.
void spawn_command(const CommandCall& call, const Reply& reply, std::function<CommandResult()> work,
                   const std::source_location& where = std::source_location::current());

}  // namespace tw::host
