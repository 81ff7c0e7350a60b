// The separation commands over a stand-in backend: every refusal text, job-id reuse,
// cancellation before the start and in each stage, clearing, and a job that cannot be
// started.

#include "stem_engine/separation_commands.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "job_support.hpp"
#include "jobs/start_job.hpp"
#include "platform/system_info.hpp"
#include "stem_engine/log.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

namespace {

const StemsRuntime kRuntime{"desktop", 4, std::nullopt};

struct Commands : JobFixture {
    SeparationContext context{present_model_check()};
    explicit Commands(const std::string& name) : JobFixture(name) {}

    SeparateArgs args(const std::string& job_id) const {
        return SeparateArgs{source, job_id, {}, {}, {}, {}};
    }
    std::expected<nlohmann::ordered_json, JobError> separate(const SeparateArgs& a) {
        return stems_separate(engine, kRuntime, a, context);
    }
    std::future<std::expected<nlohmann::ordered_json, JobError>> separate_async(
        const SeparateArgs& a) {
        return std::async(std::launch::async, [this, a] { return separate(a); });
    }
    bool table_empty() {
        std::lock_guard l(engine.shared->jobs_mutex);
        return engine.shared->jobs.empty();
    }
    fs::path folder(const std::string& id) const { return engine.jobs_dir / id; }
};

std::string error_of(const std::expected<nlohmann::ordered_json, JobError>& r) {
    return r ? std::string("<success>") : r.error().text;
}

// The refusal's kind beside its text: a stopped or refused job is told by its kind.
using KindAndText = std::pair<JobErrorKind, std::string>;
KindAndText refusal_of(const std::expected<nlohmann::ordered_json, JobError>& r) {
    return r ? KindAndText{JobErrorKind::failed, "<success>"}
             : KindAndText{r.error().kind, r.error().text};
}
const KindAndText kCancelled{JobErrorKind::cancelled, "cancelled"};
const KindAndText kBusy{JobErrorKind::busy, "busy"};

}  // namespace

TEST(stem_SeparationCommands, RefusalsCarryTheirTexts) {
    Commands c("refusals");
    struct Case {
        SeparateArgs args;
        std::string expected;
    };
    const std::string id = "job-1";
    auto with = [&](auto change) {
        SeparateArgs a = c.args(id);
        change(a);
        return a;
    };
    const std::vector<Case> cases = {
        {with([](SeparateArgs& a) { a.source_path = "content://media/1"; }),
         "Unsupported file location: content://media/1"},
        {with([](SeparateArgs& a) { a.job_id = "a.b"; }), "Invalid job id 'a.b'"},
        {with([](SeparateArgs& a) { a.job_id = std::string(65, 'a'); }),
         "Invalid job id '" + std::string(65, 'a') + "'"},
        {with([](SeparateArgs& a) {
             a.job_id = "";
             a.start_seconds = 0;
         }),
         "Invalid job id ''"},
        {with([](SeparateArgs& a) { a.start_seconds = 0; }),
         "A selection needs both a start and an end"},
        {with([](SeparateArgs& a) {
             a.start_seconds = -0.5;
             a.end_seconds = 5;
         }),
         "The selection range is not valid"},
        {with([](SeparateArgs& a) {
             a.start_seconds = 5;
             a.end_seconds = 5;
         }),
         "The selection range is not valid"},
        {with([](SeparateArgs& a) {
             a.start_seconds = 10;
             a.end_seconds = 10.9;
         }),
         "Select at least one second of audio to separate"},
        {with([&](SeparateArgs& a) { a.source_path = (c.root / "missing.wav").string(); }),
         "Source file '" + (c.root / "missing.wav").string() + "' does not exist"},
        {with([&](SeparateArgs& a) { a.source_path = c.root.string(); }),
         "Source file '" + c.root.string() + "' does not exist"},
        {with([](SeparateArgs& a) { a.model = "HTDEMUCS-4S"; }),
         "Unknown separation model 'HTDEMUCS-4S'"},
    };
    for (const Case& k : cases) EXPECT_EQ(error_of(c.separate(k.args)), k.expected) << k.expected;
    EXPECT_TRUE(c.table_empty());
    EXPECT_FALSE(fs::exists(c.folder(id)));

    // A file:// location with escapes reaches the existence check decoded.
    SeparateArgs url = c.args(id);
    url.source_path = "file://" + (c.root / "My%20Song.wav").string();
    EXPECT_EQ(error_of(c.separate(url)),
              "Source file '" + (c.root / "My Song.wav").string() + "' does not exist");

    // The install check's own texts and kinds pass through; no folder is made.
    c.context.install_check = [](const StemEngine&,
                                 const stem_models::CatalogueEntry*) -> InstallResult {
        return std::unexpected(JobError(JobErrorKind::no_pack, "No splitter pack is installed."));
    };
    EXPECT_EQ(refusal_of(c.separate(c.args(id))),
              KindAndText(JobErrorKind::no_pack, "No splitter pack is installed."));
    EXPECT_FALSE(fs::exists(c.folder(id)));

    // A pack install under way refuses the job and leaves no entry.
    c.context.install_check = present_model_check();
    c.engine.shared->installing = true;
    EXPECT_EQ(error_of(c.separate(c.args(id))),
              "Wait for the splitter pack to finish installing before extracting stems.");
    EXPECT_TRUE(c.table_empty());
    c.engine.shared->installing = false;

    // The command validates ids for cancel and clear too.
    EXPECT_EQ(stems_cancel(c.engine, "a b").error(), "Invalid job id 'a b'");
    EXPECT_EQ(stems_clear_job(c.engine, "../x").error(), "Invalid job id '../x'");
    EXPECT_TRUE(stems_clear_job(c.engine, "never-ran").has_value());
}

TEST(stem_SeparationCommands, SuccessfulJobAnswersItsManifestAndKeepsItsFolder) {
    Commands c("success");
    c.backend->touched_bytes = std::size_t{128} << 20;
    auto result = c.separate(c.args("job-ok"));
    ASSERT_TRUE(result.has_value()) << result.error();
    const auto& r = *result;
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"source_name", "model", "duration_seconds", "stems",
                                              "measurement"}));
    EXPECT_EQ(r["source_name"], "song.wav");
    EXPECT_EQ(r["model"], "htdemucs-4s");
    EXPECT_DOUBLE_EQ(r["duration_seconds"].get<double>(), 2.0);
    ASSERT_EQ(r["stems"].size(), 4u);
    EXPECT_EQ(r["stems"][3]["key"], "vocals");
    EXPECT_EQ(r["stems"][3]["path"], (c.folder("job-ok") / "target_3_vocals.wav").string());
    // The folder's manifest.json also names the source, so the kept split can be split again.
    std::ifstream file(c.folder("job-ok") / "manifest.json");
    const auto written = nlohmann::ordered_json::parse(file);
    EXPECT_EQ(written["source_path"], c.source);
    EXPECT_EQ(written["stems"], r["stems"]);
    // The peak covers what the run held; the machine bounds it.
    const auto peak = r["measurement"]["peakResidentBytes"].get<std::uint64_t>();
    EXPECT_GE(peak, c.backend->touched_bytes);
    EXPECT_LE(peak, total_physical_memory());
    EXPECT_EQ(r["measurement"]["runtime"], kRuntime.to_json());
    EXPECT_EQ(c.backend->seen_threads, 2u);

    const auto events = c.events.snapshot();
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front(), (std::pair<std::string, int>{"preparing", 0}));
    EXPECT_EQ(events[events.size() - 2], (std::pair<std::string, int>{"writing", 97}));
    EXPECT_EQ(events.back(), (std::pair<std::string, int>{"writing", 100}));
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_TRUE(events[i].first != events[i - 1].first ||
                    events[i].second > events[i - 1].second);
    EXPECT_NE(
        std::find(events.begin(), events.end(), std::pair<std::string, int>{"separating", 51}),
        events.end());

    for (const char* f : {"input.wav", "manifest.json", "target_0_drums.wav"})
        EXPECT_TRUE(fs::exists(c.folder("job-ok") / f)) << f;
    EXPECT_TRUE(c.table_empty());

    // The id is used until the folder is cleared.
    EXPECT_EQ(error_of(c.separate(c.args("job-ok"))),
              "Job id 'job-ok' has already been used; clear it before reusing it");
    EXPECT_TRUE(fs::exists(c.folder("job-ok") / "manifest.json"));
    EXPECT_TRUE(c.table_empty());
    ASSERT_TRUE(stems_clear_job(c.engine, "job-ok").has_value());
    EXPECT_FALSE(fs::exists(c.folder("job-ok")));
    EXPECT_TRUE(c.separate(c.args("job-ok")).has_value());
}

TEST(stem_SeparationCommands, FailedRunRemovesItsFolder) {
    Commands c("failed");
    c.backend->stem_bytes = 1024;  // exactly the limit: no usable output
    const std::string id = "job-small";
    EXPECT_EQ(error_of(c.separate(c.args(id))),
              "Stem separation produced no usable 'drums' output (" +
                  (c.folder(id) / "target_0_drums.wav").string() + "): ");
    EXPECT_FALSE(fs::exists(c.folder(id)));
    c.backend->stem_bytes = 1025;
    c.backend->error = "failed to load model";
    EXPECT_EQ(error_of(c.separate(c.args(id))), "failed to load model");
    EXPECT_FALSE(fs::exists(c.folder(id)));
    EXPECT_TRUE(c.table_empty());
}

TEST(stem_SeparationCommands, CancelBeforeStartIsRememberedOnce) {
    Commands c("early-cancel");
    ASSERT_TRUE(stems_cancel(c.engine, "early").has_value());
    ASSERT_TRUE(stems_cancel(c.engine, "early").has_value());
    EXPECT_EQ(c.engine.shared->cancelled_jobs.size(), 1u);
    EXPECT_EQ(refusal_of(c.separate(c.args("early"))), kCancelled);
    EXPECT_FALSE(fs::exists(c.folder("early")));
    EXPECT_TRUE(c.separate(c.args("early")).has_value());

    // Seventeen cancels keep the newest sixteen.
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(stems_cancel(c.engine, "id-" + std::to_string(i)).has_value());
    EXPECT_EQ(c.engine.shared->cancelled_jobs.size(), 16u);
    EXPECT_TRUE(c.separate(c.args("id-0")).has_value());
    EXPECT_EQ(refusal_of(c.separate(c.args("id-1"))), kCancelled);
}

TEST(stem_SeparationCommands, BusyWhileRunningAndCancelledIdWinsOverBusy) {
    Commands c("busy");
    c.backend->hold();
    auto first = c.separate_async(c.args("first"));
    ASSERT_TRUE(c.backend->wait_started());
    EXPECT_EQ(refusal_of(c.separate(c.args("second"))), kBusy);
    ASSERT_TRUE(stems_cancel(c.engine, "third").has_value());
    EXPECT_EQ(refusal_of(c.separate(c.args("third"))), kCancelled);
    EXPECT_EQ(stems_clear_job(c.engine, "first").error(), "Cannot clear a running job");
    EXPECT_TRUE(fs::exists(c.folder("first")));
    c.backend->release();
    EXPECT_TRUE(first.get().has_value());
}

namespace {

// Tells when the engine has logged a line that holds `needle`, from whichever thread logs it.
class LoggedLine {
public:
    explicit LoggedLine(std::string needle) : needle_(std::move(needle)) {
        set_log_sink([this](LogLevel, std::string_view, std::string_view message) {
            if (message.find(needle_) == std::string_view::npos) return;
            std::lock_guard l(m_);
            seen_ = true;
            told_.notify_all();
        });
    }
    ~LoggedLine() { set_log_sink({}); }
    bool wait() {
        std::unique_lock l(m_);
        return told_.wait_for(l, std::chrono::seconds(30), [this] { return seen_; });
    }

private:
    std::string needle_;
    std::mutex m_;
    std::condition_variable told_;
    bool seen_ = false;
};

// "first" held in the backend past its cancel, as a run finishing its chunk is, and "second"
// started after it. The backend is let go when the test leaves, before the runs are joined.
struct StoppingJobAndANewOne {
    Commands c;
    LoggedLine waiting{"'second' waits for a cancelled job to stop"};
    std::future<std::expected<nlohmann::ordered_json, JobError>> first;
    std::future<std::expected<nlohmann::ordered_json, JobError>> second;

    explicit StoppingJobAndANewOne(const std::string& name) : c(name) {}
    ~StoppingJobAndANewOne() { c.backend->release(); }

    // True once "second" says it waits for "first".
    bool start() {
        c.backend->hold_through_cancel();
        first = c.separate_async(c.args("first"));
        if (!c.backend->wait_started() || !stems_cancel(c.engine, "first")) return false;
        second = c.separate_async(c.args("second"));
        return waiting.wait();
    }
};

}  // namespace

// A split started while the one before is still stopping (cancelled by the user, or because
// its page is gone) waits for it instead of being refused as busy.
TEST(stem_SeparationCommands, AJobWaitsForACancelledOneToStopInsteadOfBusy) {
    StoppingJobAndANewOne s("stopping");
    ASSERT_TRUE(s.start());
    s.c.backend->release();
    EXPECT_EQ(error_of(s.first.get()), "cancelled");
    EXPECT_TRUE(s.second.get().has_value());
    EXPECT_TRUE(s.c.table_empty());
}

// The waiting split cancelled in turn ends "cancelled" at once, while the one it waited for
// is still stopping, and never runs.
TEST(stem_SeparationCommands, AWaitingJobCancelledEndsWithoutWaitingOn) {
    StoppingJobAndANewOne s("stopping-cancelled");
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(stems_cancel(s.c.engine, "second").has_value());
    // Well inside the engine's own wait for the stopping job, which the backend still holds.
    ASSERT_EQ(s.second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(error_of(s.second.get()), "cancelled");
    EXPECT_EQ(s.first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_FALSE(fs::exists(s.c.folder("second")));
    s.c.backend->release();
    EXPECT_EQ(error_of(s.first.get()), "cancelled");
}

TEST(stem_SeparationCommands, CancelInEachStageEndsCancelledWithoutFolder) {
    // The model check, preparing, separating and writing stages: the cancel arrives when the
    // stage's first event is sent (or while the check runs) and the job ends "cancelled".
    for (const std::string stage : {"check", "preparing", "separating", "writing"}) {
        Commands c("cancel-" + stage);
        const std::string id = "job-" + stage;
        if (stage == "check") {
            c.context.install_check = [&c, id](const StemEngine& e,
                                               const stem_models::CatalogueEntry* m) {
                EXPECT_TRUE(stems_cancel(c.engine, id).has_value());
                return present_model_check()(e, m);
            };
        } else {
            c.events.on_event = [&c, id, stage](const std::string& s, int) {
                if (s == stage) (void)stems_cancel(c.engine, id);
            };
        }
        EXPECT_EQ(refusal_of(c.separate(c.args(id))), kCancelled) << stage;
        EXPECT_FALSE(fs::exists(c.folder(id))) << stage;
        EXPECT_TRUE(c.table_empty()) << stage;
        // Only the writing stage, which no longer reads the flag, gets to its last event.
        if (stage != "writing")
            for (const auto& [s, pct] : c.events.snapshot()) EXPECT_NE(pct, 100) << stage;
    }
}

TEST(stem_SeparationCommands, CancelWhileTheBackendHoldsTheRun) {
    Commands c("cancel-held");
    c.backend->hold();
    auto run = c.separate_async(c.args("held"));
    ASSERT_TRUE(c.backend->wait_started());
    ASSERT_TRUE(stems_cancel(c.engine, "held").has_value());
    EXPECT_EQ(refusal_of(run.get()), kCancelled);
    EXPECT_FALSE(fs::exists(c.folder("held")));
    EXPECT_TRUE(c.table_empty());
}

TEST(stem_SeparationCommands, FailureAtATaskEdgeUnregistersTheJob) {
    // An exception escaping the install check or the run ends the job with that task's
    // failure text; the job leaves no entry and no folder behind.
    for (const std::string stage : {"check", "run"}) {
        Commands c("throws-" + stage);
        if (stage == "check")
            c.context.install_check =
                [](const StemEngine&,
                   const stem_models::CatalogueEntry*) -> std::expected<ModelChoice, JobError> {
                throw std::runtime_error("models folder \"gone\"");
            };
        else
            c.events.on_event = [](const std::string& s, int) {
                if (s == "separating") throw std::runtime_error("models folder \"gone\"");
            };
        auto result = c.separate(c.args("thrown"));
        ASSERT_FALSE(result.has_value());
        const std::string prefix = stage == "check" ? "Model check task failed: task "
                                                    : "Stem separation task failed: task ";
        EXPECT_EQ(result.error().text.rfind(prefix, 0), 0u) << result.error();
        EXPECT_TRUE(
            result.error().text.ends_with(" panicked with message \"models folder \\\"gone\\\"\""))
            << result.error();
        EXPECT_TRUE(c.table_empty()) << stage;
        EXPECT_FALSE(fs::exists(c.folder("thrown"))) << stage;
        // Later jobs are not "busy".
        c.context.install_check = present_model_check();
        c.events.on_event = nullptr;
        EXPECT_TRUE(c.separate(c.args("next")).has_value()) << stage;
    }
}

TEST(stem_JobStart, ThreadCountFollowsBackendOrHardware) {
    class Options final : public SeparationBackend {
    public:
        explicit Options(BackendOptions o) : o_(o) {}
        SeparationResult separate(const SeparationRequest&,
                                  SeparationProgressCallback&) const override {
            return {};
        }
        std::string name() const override { return "o"; }
        BackendOptions options() const override { return o_; }
        BackendOptions options_for_format(ModelFormat) const override { return o_; }
        bool supports_format(ModelFormat) const override { return true; }
        BackendOptions o_;
    };
    const auto ggml = stem_models::ModelFormat::ggml;
    const Options eight({std::nullopt, 4, 8}), three({12.0, 3, 3}), zero_default({12.0, 0, 4}),
        zero_max({12.0, 2, 0});
    EXPECT_EQ(settle_thread_count(&eight, ggml, 0, 8), 4u);
    EXPECT_EQ(settle_thread_count(&eight, ggml, 16, 8), 8u);
    EXPECT_EQ(settle_thread_count(&three, ggml, std::nullopt, 8), 3u);
    EXPECT_EQ(settle_thread_count(&zero_default, ggml, std::nullopt, 8), 1u);
    EXPECT_EQ(settle_thread_count(&zero_max, ggml, 6, 8), 1u);
    EXPECT_EQ(settle_thread_count(nullptr, ggml, 12, 8), 8u);
    EXPECT_EQ(settle_thread_count(nullptr, ggml, std::nullopt, 2), 2u);
    EXPECT_EQ(settle_thread_count(nullptr, ggml, std::nullopt, 64), 4u);
    EXPECT_EQ(settle_thread_count(nullptr, ggml, std::nullopt, 0), 4u);
}
