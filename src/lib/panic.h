#pragma once
#include <string>

namespace tw::app {

// Installs the process-wide handler for fatal errors on every thread (terminate, and
// the exceptions the host catches at command and task boundaries); it records each
// one and then lets the previous handler run.
void install_panic_hook();

// Records one panic given its standard description ("panicked at <file>:<line>:<column>"
// with ":\n<message>"): the error log line, the panic log record, the error output.
void record_panic(const std::string& description);

}  // namespace tw::app
