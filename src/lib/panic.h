#pragma once
#include <source_location>
#include <string>
#include <string_view>

namespace tw::app {

// Installs the process-wide handler for fatal errors on every thread (terminate, and
// the exceptions the host catches at command and task boundaries); it records each
// one and then lets the previous handler run.
void install_panic_hook();

// Records one panic given its standard description ("panicked at <file>:<line>:<column>"
// with ":\n<message>"): the error log line, the panic log record, the error output.
void record_panic(const std::string& description);

// A fatal error: recorded as a panic at the caller's place, then the process aborts.
// For failures the program cannot go on from; code that answers std::expected calls
// this instead of throwing through its callers.
[[noreturn]] void fatal_error(std::string_view message,
                              const std::source_location& where = std::source_location::current());

}  // namespace tw::app
