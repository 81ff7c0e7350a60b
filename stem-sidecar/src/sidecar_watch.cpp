/*
 * Bodies of the two helper threads that run beside a sidecar. One drains standard error into a
 * bounded tail until the stream ends and hands that text back. The other polls the shared
 * SidecarWatch and stops the process once the last output is too old.
 */
#include "sidecar_watch.hpp"

#include <unistd.h>

#include <thread>

#include "child_process.hpp"
#include "stem_engine/location.hpp"

namespace stem_sidecar {

using stem_engine::utf8_lossy;

void append_to_tail(std::string& tail, std::string_view line) {
    tail += utf8_lossy(line);
    if (tail.size() <= kSidecarTailLimit) return;
    std::size_t cut = tail.size() - kSidecarTailLimit;
    // Move forward past continuation bytes so the tail starts at a character.
    while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80) ++cut;
    tail.erase(0, cut);
}

std::string read_sidecar_output(int stderr_fd) {
    std::string tail;
    read_lines(stderr_fd, [&](std::string_view line) { append_to_tail(tail, line); });
    ::close(stderr_fd);
    return tail;
}

void watch_sidecar_stall(SidecarWatch& watch, ProcessSlot& process, const SidecarLimits& limits) {
    for (;;) {
        if (watch.output_ended.load()) return;
        std::this_thread::sleep_for(limits.stall_poll);
        // Output may have ended during the sleep, and the quiet that follows is then no stall.
        if (watch.output_ended.load()) return;
        std::chrono::steady_clock::duration silent;
        {
            std::lock_guard lock(watch.last_output_mutex);
            silent = std::chrono::steady_clock::now() - watch.last_output;
        }
        if (silent < std::chrono::steady_clock::duration::zero()) silent = {};
        if (std::chrono::duration_cast<std::chrono::seconds>(silent) < limits.stall_limit) continue;
        // Set before the stop, so whoever sees the process end can already tell a stall from an
        // ordinary exit.
        watch.stopped_for_stall.exchange(true);
        stem_engine::stop_process_in_slot(process);
        return;
    }
}

}  // namespace stem_sidecar
