// The sidecar path with fake sidecar scripts and shortened limits: command line, progress
// lines, error tail, exit codes, stall watchdog, exit wait, cancellation and the exit-time
// kill.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "fixtures.hpp"
#include "job_support.hpp"
#include "sidecar_run.hpp"
#include "stem_engine/job_progress.hpp"
#include "stem_engine/log.hpp"
#include "stem_engine/prepared_wav.hpp"
#include "stem_engine/separation_commands.hpp"
#include "stem_sidecar/sidecar_program.hpp"

using namespace stem_engine;
using namespace stem_sidecar;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SidecarLimits kShort{100ms, 1s, 1s, 20ms};

// Writes an executable /bin/sh script.
std::string script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

// Writes the four stems into the folder given as argument 3.
const std::string kWriteStems =
    "for s in 0_drums 1_bass 2_other 3_vocals; do head -c 2048 /dev/zero > \"$3target_$s.wav\"; "
    "done\n";

struct SidecarRun {
    fs::path dir;
    std::vector<std::pair<std::string, int>> events;
    JobProgress progress{[this](std::string_view, const nlohmann::ordered_json& p) {
                             events.emplace_back(p["stage"].get<std::string>(),
                                                 p["pct"].get<int>());
                         },
                         "job"};
    ProcessSlot slot;
    std::atomic<bool> cancel{false};

    explicit SidecarRun(const std::string& name) : dir(test_temp_dir("sidecar-" + name)) {}
    SidecarResult run(const std::string& program, std::size_t threads = 2) {
        return run_sidecar_job(program, "/models/m.bin", (dir / "input.wav").string(), dir.string(),
                               threads, progress, slot, cancel, kShort);
    }
};

}  // namespace

TEST(stem_Sidecar, ProgressLines) {
    struct Case {
        const char* line;
        std::size_t threads;
        std::optional<std::pair<std::size_t, float>> expected;
    };
    const Case cases[] = {
        {"demucs [THREAD 2] step ( 45%) encoder", 4, std::pair<std::size_t, float>{2, 45.0f}},
        {"[THREAD +1 ] (7.5%)", 2, std::pair<std::size_t, float>{1, 7.5f}},
        {"[THREAD 2] ( 45%)", 2, std::nullopt},   // index not below the thread count
        {"[THREAD -1] ( 45%)", 4, std::nullopt},  // negative
        {"[THREAD ] ( 45%)", 4, std::nullopt},    // empty
        {"[THREAD 1] %) ( 45", 4, std::nullopt},  // "%)" before "("
        {"[THREAD 1] (abc%)", 4, std::nullopt},   // no number
        {"[THREAD 1 ( 45%)", 4, std::nullopt},    // no "]"
        {"plain output", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        auto parsed = parse_progress_line(c.line, c.threads);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.line;
        if (parsed) {
            EXPECT_EQ(parsed->thread, c.expected->first) << c.line;
            EXPECT_EQ(parsed->percent, c.expected->second) << c.line;
        }
    }
    EXPECT_TRUE(std::isinf(parse_progress_line("[THREAD 0] (inf%)", 1)->percent));
    EXPECT_TRUE(std::isnan(parse_progress_line("[THREAD 0] (nan%)", 1)->percent));
}

TEST(stem_Sidecar, ErrorTailKeepsTheLastBytesAtACharacter) {
    std::string tail;
    append_to_tail(tail, std::string(100, 'a') + "\xff\n");
    EXPECT_EQ(tail, std::string(100, 'a') + "\xEF\xBF\xBD\n");

    SidecarRun r("tail");
    // One 100,000-byte line is cut to 64 KiB, of which the last 8 KiB stay; then euro signs
    // whose cut falls inside a character, and a last line without a line end.
    const std::string program =
        script(r.dir, "tail.sh",
               "head -c 100000 /dev/zero | tr '\\0' 'x' >&2; echo >&2\n"
               "i=0; while [ $i -lt 3000 ]; do printf '\\342\\202\\254' >&2; i=$((i+1)); done\n"
               "printf 'end' >&2; exit 3");
    auto result = r.run(program);
    ASSERT_FALSE(result.has_value());
    const std::string prefix = "Stem separation failed (exit code: 3): ";
    ASSERT_EQ(result.error().text.rfind(prefix, 0), 0u);
    const std::string text = result.error().text.substr(prefix.size());
    EXPECT_LE(text.size(), 8192u);
    EXPECT_EQ(text.substr(0, 3), "\xE2\x82\xAC");
    EXPECT_EQ(text.substr(text.size() - 3), "end");
}

TEST(stem_Sidecar, RunsWithArgumentsAndProgress) {
    SidecarRun r("ok");
    const std::string program = script(r.dir, "ok.sh",
                                       "printf '%s\\n' \"$@\" > \"$3args.txt\"\n"
                                       "echo '[THREAD 0] ( 50%) half'\n"
                                       "echo '[THREAD 1] (150%) over'\n"
                                       "echo '[THREAD 0] ( 20%) lower'\n"
                                       "echo ' diagnostics ' >&2\n" +
                                           kWriteStems);
    auto result = r.run(program, 2);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, " diagnostics \n");
    EXPECT_EQ(read_file(r.dir / "args.txt"), "/models/m.bin\n" + (r.dir / "input.wav").string() +
                                                 "\n" + r.dir.string() + "/\n2\n");
    // 5 + 0.92 * 25 = 28, then 5 + 0.92 * 75 = 74; the lower report changes nothing.
    EXPECT_EQ(r.events,
              (std::vector<std::pair<std::string, int>>{{"separating", 28}, {"separating", 74}}));
    EXPECT_EQ(r.slot.process, nullptr);
}

TEST(stem_Sidecar, FailuresAndLimits) {
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"exit3", "echo '  broke  ' >&2; exit 3", "Stem separation failed (exit code: 3): broke"},
        {"silent", "sleep 30",
         "Stem separation stalled with no output for over 1 seconds and was stopped"},
        {"stderr-only", "while true; do echo busy >&2; sleep 0.2; done",
         "Stem separation stalled with no output for over 1 seconds and was stopped"},
        {"lingers", "exec 1>&- 2>&-; sleep 30",
         "The separation engine stopped producing output but did not exit within 1 seconds, so it "
         "was stopped."},
    };
    for (const Case& c : cases) {
        // The scripts outlast the limits (sleep 30 against 1 s), so only a limit that
        // fired gives the expected text.
        SidecarRun r(c.name);
        auto result = r.run(script(r.dir, "s.sh", c.body));
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().text, c.expected) << c.name;
        EXPECT_EQ(r.slot.process, nullptr) << c.name;
    }
    SidecarRun missing("missing");
    auto spawn = missing.run((missing.dir / "nope").string());
    ASSERT_FALSE(spawn.has_value());
    EXPECT_EQ(spawn.error().text.rfind("Failed to spawn stem separation sidecar: ", 0), 0u)
        << spawn.error();
}

// A sidecar exits with the engine's status: each one reaches the job as its kind, with the
// exit code and the sidecar's words in the text.
TEST(stem_Sidecar, TheExitCodeIsTheEnginesStatus) {
    const std::pair<int, JobErrorKind> cases[] = {
        {1, JobErrorKind::engine_arguments},
        {2, JobErrorKind::model_load},
        {3, JobErrorKind::engine_input},
        {4, JobErrorKind::engine_output},
        {5, JobErrorKind::cancelled},
        {6, JobErrorKind::engine_unknown},
        // Codes the engine never gives (a crash's signal, a program's own) are failures.
        {7, JobErrorKind::failed},
        {139, JobErrorKind::failed},
    };
    for (const auto& [code, kind] : cases) {
        SidecarRun r("status-" + std::to_string(code));
        auto result = r.run(script(r.dir, "s.sh", "echo why >&2; exit " + std::to_string(code)));
        ASSERT_FALSE(result.has_value()) << code;
        EXPECT_EQ(result.error().kind, kind) << code;
        EXPECT_EQ(result.error().text,
                  "Stem separation failed (exit code: " + std::to_string(code) + "): why");
    }
}

// The engine's own command-line front end run as the sidecar: what it could not do reaches
// the job as the engine's kind.
TEST(stem_Sidecar, TheEnginesToolAsTheSidecarTellsWhatFailed) {
    SidecarRun unread("tool-no-input");
    auto no_input = unread.run(TW_SEPARATE_TOOL);
    ASSERT_FALSE(no_input.has_value());
    EXPECT_EQ(no_input.error().kind, JobErrorKind::engine_input) << no_input.error();

    SidecarRun unloaded("tool-no-model");
    auto writer = create_prepared_input((unloaded.dir / "input.wav").string());
    ASSERT_TRUE(writer.has_value());
    const std::vector<float> silence(44100, 0.0f);
    ASSERT_TRUE(write_prepared_frames(*writer, silence, silence, silence.size()).has_value());
    ASSERT_TRUE(finalise_prepared_wav(std::move(*writer)).has_value());
    auto no_model = unloaded.run(TW_SEPARATE_TOOL);
    ASSERT_FALSE(no_model.has_value());
    EXPECT_EQ(no_model.error().kind, JobErrorKind::model_load) << no_model.error();
    const std::string& text = no_model.error().text;
    EXPECT_EQ(text.rfind("Stem separation failed (exit code: 2): ", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("separate: status 2: failed to load model")) << text;
}

TEST(stem_Sidecar, OutputWellWithinTheLimitKeepsItAlive) {
    SidecarRun r("chatty");
    // Lines a tenth of the limit apart for two and a half limits in all: the run outlasts
    // the limit, and even a busy machine keeps the gaps under it.
    auto result = r.run(
        script(r.dir, "s.sh", "for i in $(seq 25); do echo tick; sleep 0.1; done\n" + kWriteStems));
    EXPECT_TRUE(result.has_value()) << result.error();
}

// A named pipe in `dir`: the script and the test each block on it until the other side
// comes, so neither waits for a time to pass.
fs::path make_fifo(const fs::path& dir, const std::string& name) {
    const fs::path path = dir / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

std::string read_line_from(const fs::path& fifo) {
    std::ifstream in(fifo);  // blocks until the script opens the pipe to write
    std::string line;
    std::getline(in, line);
    return line;
}

void expect_cancelled(const SidecarResult& result) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "cancelled");
    EXPECT_EQ(result.error().kind, JobErrorKind::cancelled);
}

TEST(stem_Sidecar, CancelStopsTheChildAtOnce) {
    SidecarRun r("cancel");
    // The script tells its process id and process group through a pipe, then waits to be
    // stopped.
    const fs::path told = make_fifo(r.dir, "group.fifo");
    const std::string program = script(r.dir, "s.sh",
                                       "read -r pid comm state ppid pgrp rest < /proc/$$/stat\n"
                                       "echo \"$pid $pgrp\" > \"$3group.fifo\"\n"
                                       "echo started; sleep 30");
    auto running = std::async(std::launch::async, [&] { return r.run(program); });
    int pid = 0, group = -1;
    std::istringstream(read_line_from(told)) >> pid >> group;
    EXPECT_GT(pid, 0);
    EXPECT_EQ(group, pid);  // leads its own group
    // The child can write its pipe before the run has put it in the slot.
    for (;; std::this_thread::yield()) {
        std::lock_guard lock(r.slot.mutex);
        if (r.slot.process) break;
    }
    r.cancel = true;
    EXPECT_TRUE(stop_process_in_slot(r.slot));
    EXPECT_NE(::kill(pid, 0), 0);  // stopped and reaped by the time the stop returns
    expect_cancelled(running.get());

    // Already cancelled when the child was stored: stopped and "cancelled" at once.
    SidecarRun early("cancel-early");
    early.cancel = true;
    expect_cancelled(early.run(script(early.dir, "s.sh", "sleep 30")));

    // Exit code 0 while the cancel flag is set is still a cancellation: the flag is set while
    // the script waits on its pipe, and only then is it let go to exit with 0.
    SidecarRun late("cancel-late");
    const fs::path ready = make_fifo(late.dir, "ready.fifo");
    const fs::path go = make_fifo(late.dir, "go.fifo");
    const std::string quick = script(
        late.dir, "s.sh", "echo ready > \"$3ready.fifo\"; read -r _ < \"$3go.fifo\"; exit 0");
    auto flagged = std::async(std::launch::async, [&] { return late.run(quick); });
    EXPECT_EQ(read_line_from(ready), "ready");
    late.cancel = true;
    std::ofstream(go) << "go\n";
    expect_cancelled(flagged.get());
}

TEST(stem_Sidecar, ExitKillsEveryRunningSidecarAndEmptiesTheTable) {
    JobFixture f("exit-kill");
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    std::vector<int> pids;
    for (const char* id : {"a", "b", "c"}) {
        SeparationJob job;
        if (std::string(id) != "c") {
            auto child = spawn_child("/bin/sleep", {"30"});
            ASSERT_TRUE(child.has_value()) << child.error();
            pids.push_back(child->pid);
            close_child_handles(*child);
            store_child(*job.process, *child);
        }
        f.engine.shared->jobs.emplace(id, job);
    }
    auto jobs = f.engine.shared->jobs;
    kill_running_sidecars(f.engine);
    set_log_sink({});
    EXPECT_TRUE(f.engine.shared->jobs.empty());
    for (auto& [id, job] : jobs) EXPECT_TRUE(job.cancel->load()) << id;
    for (int pid : pids) EXPECT_NE(::kill(pid, 0), 0);  // reaped: gone
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Killed stem separation sidecar for job 'a' on exit",
                                        "Killed stem separation sidecar for job 'b' on exit"}));
}

TEST(stem_Sidecar, EngineWithoutBackendRunsTheSidecarOrRefuses) {
    JobFixture f("no-backend");
    f.engine.backend = nullptr;
    SeparationContext context{present_model_check()};
    const StemsRuntime runtime;
    SeparateArgs args{f.source, "side", 3, {}, {}, {}};
    EXPECT_EQ(stems_separate(f.engine, runtime, args, context).error().text,
              "No desktop sidecar selected");

    f.engine.sidecar = std::make_shared<SidecarProgram>(
        script(f.root, "side.sh", "echo '[THREAD 2] (100%) done'\n" + kWriteStems), kShort);
    auto result = stems_separate(f.engine, runtime, args, context);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["stems"].size(), 4u);
    const auto events = f.events.snapshot();
    // Thread 2 of 3 at 100: 5 + 0.92 * 33.3 = 35.7, sent as 36.
    EXPECT_NE(
        std::find(events.begin(), events.end(), std::pair<std::string, int>{"separating", 36}),
        events.end());
}
