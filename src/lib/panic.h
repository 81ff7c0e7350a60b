#pragma once
#include <string_view>

namespace tw::app {

// Installs the process-wide handler for fatal errors (uncaught exceptions, terminate)
// on every thread; it records the failure and then lets the previous handler run.
void install_panic_hook();

// Records one panic: the thread's name and the message.
void record_panic(std::string_view thread_name, std::string_view message);

}  // namespace tw::app
