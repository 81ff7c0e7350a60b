/*
 * Runs one separation in a child program and turns what it prints into progress and a single
 * result. The calling thread reads standard output, while one helper thread collects standard
 * error and another watches for stalls. Once standard output ends, the watchdog is joined first,
 * because its verdict decides whether the reader is waited for. The child sits in the job's slot
 * during the reading, so others can stop it, and is then taken out and polled until it exits.
 * Whoever empties the slot owns the child, so an empty slot at that point is reported as a
 * cancelled job.
 */
#include "sidecar_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "stem_engine/engine_status.hpp"
#include "stem_engine/location.hpp"

namespace stem_sidecar {

using stem_engine::job_failed;
using stem_engine::report_job_progress;
using stem_engine::utf8_lossy;
namespace {

// Returns a view into the caller's text. The fixed list of characters does not depend on the
// locale.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Codes with the top bit set are shown in hex, so -1 reads "0xffffffff"; others, such as 137, stay
// decimal.
std::string exit_status_text(int code) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value & 0x80000000u) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x", value);
        return std::string("exit code: ") + buffer;
    }
    return "exit code: " + std::to_string(code);
}

// Joins a thread that may still be needed later, or lets it go on its own.
struct Threads {
    // Destroying a thread that is still joinable ends the program, so each return after the start
    // must have joined or detached both.
    std::thread reader;
    std::thread watchdog;
};

}  // namespace

// With 4 threads, "[THREAD 2] x ( 37.5%)" gives thread 2 and 37.5. Text before the tag is allowed;
// a line that does not fit gives none.
std::optional<ProgressLine> parse_progress_line(std::string_view line, std::size_t threads) {
    const std::size_t tag = line.find("[THREAD ");
    if (tag == std::string_view::npos) return std::nullopt;
    const std::size_t index_start = tag + 8;
    const std::size_t close = line.find(']', index_start);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view index = trim(line.substr(index_start, close - index_start));
    // from_chars takes no plus sign, so a single one is dropped here.
    if (!index.empty() && index.front() == '+') index.remove_prefix(1);
    if (index.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), n);
    // The whole index must be a number: "1x", "-1" and a value beyond 64 bits are refused.
    if (error != std::errc() || end != index.data() + index.size()) return std::nullopt;

    // The percentage is searched only after the bracket, so parentheses earlier in the line do not
    // matter.
    const std::string_view rest = line.substr(close);
    const std::size_t open = rest.find('(');
    const std::size_t percent = rest.find("%)");
    if (open == std::string_view::npos || percent == std::string_view::npos || percent < open)
        return std::nullopt;
    // Copied into a string because strtof needs a terminating zero, which a view does not have.
    const std::string number(trim(rest.substr(open + 1, percent - open - 1)));
    if (number.empty()) return std::nullopt;
    char* parsed_end = nullptr;
    // strtof also accepts "nan" and "inf"; the caller has to deal with those.
    const float p = std::strtof(number.c_str(), &parsed_end);
    if (parsed_end != number.c_str() + number.size()) return std::nullopt;
    // Keeps the index within the caller's per-thread list. With zero threads every line is
    // refused, so the caller's division by the thread count is not reached.
    if (n >= threads) return std::nullopt;
    return ProgressLine{static_cast<std::size_t>(n), p};
}

stem_engine::SidecarResult run_sidecar_job(
    const std::string& sidecar_program, const std::string& model_path, const std::string& input_wav,
    const std::string& job_folder, std::size_t threads, JobProgress& progress,
    ProcessSlot& child_slot, const std::atomic<bool>& cancel, const SidecarLimits& limits) {
    const std::vector<std::string> arguments = {model_path, input_wav, utf8_lossy(job_folder) + "/",
                                                std::to_string(threads)};
    auto spawned = spawn_child(sidecar_program, arguments);
    if (!spawned)
        return std::unexpected(
            job_failed("Failed to spawn stem separation sidecar: " + spawned.error()));
    ChildProcess child = *spawned;
    const int stdout_fd = child.stdout_fd;
    const int stderr_fd = child.stderr_fd;
    // The slot's copy holds no descriptors, so a stop from another thread cannot close a pipe that
    // is still being read here.
    child.stdout_fd = child.stderr_fd = -1;  // the run owns the read ends
    store_child(child_slot, child);
    // A cancel that came before the child was stored found nothing in the slot to stop. Checking
    // after storing closes that gap; the order matters.
    if (cancel.load()) {
        stem_engine::stop_process_in_slot(child_slot);
        ::close(stdout_fd);
        ::close(stderr_fd);
        return std::unexpected(stem_engine::job_cancelled());
    }

    auto watch = std::make_shared<SidecarWatch>();
    // Shared with the reader thread, which may be detached after a stall and write its text when
    // this call has already returned.
    std::shared_ptr<std::string> tail_result = std::make_shared<std::string>();
    Threads helpers;
    helpers.reader =
        std::thread([stderr_fd, tail_result] { *tail_result = read_sidecar_output(stderr_fd); });
    // Starts the idle time here, before the watchdog runs and before the first line arrives.
    watch->touch();
    // The watchdog holds its own share of the slot; the job's slot outlives the run anyway.
    try {
        helpers.watchdog = std::thread(
            [watch, &child_slot, limits] { watch_sidecar_stall(*watch, child_slot, limits); });
    } catch (...) {
        // No supervision without the watchdog: stop the sidecar, let the reader end, fail the job.
        stem_engine::stop_process_in_slot(child_slot);
        ::close(stdout_fd);
        // The reader comes to its end once the stopped sidecar's pipe closes, and it must be
        // joined before the exception destroys it.
        helpers.reader.join();
        throw;
    }

    std::vector<float> per_thread(std::max<std::size_t>(threads, 1), 0.0f);
    read_lines(stdout_fd, [&](std::string_view line) {
        // Any line counts as a sign of life, including those that carry no progress.
        watch->touch();
        const std::string text = utf8_lossy(line);
        auto report = parse_progress_line(text, threads);
        if (!report) return;
        // NaN would spread through the sum, so such a line leaves the thread's last value in
        // place.
        if (!std::isnan(report->percent)) {
            const float value = std::clamp(report->percent, 0.0f, 100.0f);
            // Keeps the highest value seen, so a thread that reports less than before does not
            // move the progress back.
            per_thread[report->thread] = std::max(per_thread[report->thread], value);
        }
        // The mean is mapped to the range 5 to 97. Four threads at 50, 50, 0 and 0 give a mean of
        // 25 and a progress of 5 + 0.92 * 25 = 28.
        const float sum = std::accumulate(per_thread.begin(), per_thread.end(), 0.0f);
        report_job_progress(progress, "separating",
                            5.0f + 0.92f * (sum / static_cast<float>(threads)));
    });
    ::close(stdout_fd);

    // Set before the join, as the watchdog's cue that no more lines will come.
    watch->output_ended.store(true);
    helpers.watchdog.join();
    if (watch->stopped_for_stall.load()) {
        helpers.reader.detach();  // ends by itself once the killed sidecar's pipe closes
        return std::unexpected(job_failed("Stem separation stalled with no output for over " +
                                          std::to_string(limits.stall_limit.count()) +
                                          " seconds and was stopped"));
    }
    helpers.reader.join();
    // Read only after the join, when the reader can no longer be writing to it.
    const std::string output = *tail_result;

    std::optional<ChildProcess> owned = take_child(child_slot);
    if (!owned) return std::unexpected(stem_engine::job_cancelled());
    // The exit limit counts from the end of the output, not from the start of the run.
    const auto deadline = std::chrono::steady_clock::now() + limits.exit_limit;
    for (;;) {
        // Polling comes before the cancel and deadline checks, so a child that has already ended
        // is not killed but judged by its exit.
        auto polled = poll_child(*owned);
        if (!polled) {
            terminate_and_wait(*owned);
            return std::unexpected(
                job_failed("Could not wait for the separation engine: " + polled.error()));
        }
        if (!polled->running) {
            // A cancel wins even over exit code 0.
            if (cancel.load()) return std::unexpected(stem_engine::job_cancelled());
            if (polled->exit_code == 0) return output;
            // A sidecar exits with the engine's status, which names the kind of failure.
            return std::unexpected(stem_engine::JobError(
                stem_engine::engine_status_kind(polled->exit_code),
                "Stem separation failed (" + exit_status_text(polled->exit_code) +
                    "): " + std::string(trim(output))));
        }
        // The child has left the slot, so stopping the slot no longer reaches it; this loop has to
        // watch the flag and kill the child itself.
        if (cancel.load()) {
            terminate_and_wait(*owned);
            return std::unexpected(stem_engine::job_cancelled());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            terminate_and_wait(*owned);
            return std::unexpected(job_failed(
                "The separation engine stopped producing output but did not exit within " +
                std::to_string(limits.exit_limit.count()) + " seconds, so it was stopped."));
        }
        // Also bounds how long a cancel can go unnoticed here.
        std::this_thread::sleep_for(limits.exit_poll);
    }
}

// The program to start comes from the job, not from this object's own path; only the limits are
// taken from the provider.
stem_engine::SidecarResult SidecarProgram::run(const stem_engine::SidecarJob& job,
                                               JobProgress& progress, ProcessSlot& process,
                                               const std::atomic<bool>& cancel) const {
    return run_sidecar_job(job.program, job.model_path, job.input_wav, job.job_folder, job.threads,
                           progress, process, cancel, limits_);
}

}  // namespace stem_sidecar
