#pragma once

namespace tw::app {

// Assembles the host, builds the configuration on its own thread and runs the event
// loop until the process ends.
[[noreturn]] void run(int argc, char** argv);

}  // namespace tw::app
