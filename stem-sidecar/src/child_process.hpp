#pragma once
// Starting and stopping a sidecar child on Linux: argv only, never a shell; standard input
// from /dev/null, standard output and error into pipes; the child leads its own process
// group and gets SIGKILL when the program dies (the stand-in for a kill-on-close job
// object).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "stem_engine/engine.hpp"

namespace stem_sidecar {

using stem_engine::ProcessSlot;

// The child's process id and the read ends of its standard output and error.
struct ChildProcess {
    int pid = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
};

// Starts `program` with `arguments`; the system's error text when it cannot be started.
std::expected<ChildProcess, std::string> spawn_child(const std::string& program,
                                                     const std::vector<std::string>& arguments);

// Kills the child's process group (an exited child counts as done) and reaps it; errors
// are ignored. Closes nothing.
void terminate_and_wait(const ChildProcess& child);

// Exit code when the child has ended (reaped), none while it runs, or the error text.
struct ChildPoll {
    bool running = false;
    int exit_code = 0;  // a death by signal N reads as 128 + N
};
std::expected<ChildPoll, std::string> poll_child(const ChildProcess& child);

// Closes the pipe ends the child record still holds.
void close_child_handles(ChildProcess& child);

// Puts the child into a job's slot, where a cancel or the exit hook can stop it.
void store_child(ProcessSlot& slot, const ChildProcess& child);

// Takes the child out of the slot; whoever takes it owns it.
std::optional<ChildProcess> take_child(ProcessSlot& slot);

}  // namespace stem_sidecar
