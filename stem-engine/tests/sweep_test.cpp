// The start-up sweep and job clearing: stale entries go, newer ones stay, and links are
// removed as links, never followed out of the jobs and inputs folders.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "fixtures.hpp"
#include "models/install_claim.hpp"
#include "stem_engine/log.hpp"
#include "stem_engine/separation_commands.hpp"
#include "stem_engine/stale_sweep.hpp"

using namespace stem_engine;
namespace fs = std::filesystem;

namespace {

// Sets the entry's own modification time (not a link's target) to `seconds` from now.
void age(const fs::path& path, long seconds) {
    const auto now = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = since / 1'000'000'000;
    times[0].tv_nsec = times[1].tv_nsec = since % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

StemEngine engine_over(const fs::path& root) {
    return StemEngine{root / "models",
                      root / "stems",
                      root / "stems-inputs",
                      nullptr,
                      nullptr,
                      {},
                      std::make_shared<StemEngineShared>()};
}

}  // namespace

TEST(stem_Sweep, RemovesStaleEntriesWithoutFollowingLinks) {
    const fs::path root = test_temp_dir("sweep");
    const fs::path jobs = root / "stems", outside = root / "outside";
    fs::create_directories(outside / "keep");
    touch(outside / "keep" / "precious.wav");
    touch(outside / "precious.txt");
    for (const char* job : {"old-1", "old-2", "old-3"}) {
        fs::create_directories(jobs / job);
        touch(jobs / job / "input.wav");
        age(jobs / job, -3600);
    }
    // A stale job folder holding a link out, and stale links to a folder and a file outside.
    fs::create_directory_symlink(outside / "keep", jobs / "old-1" / "escape");
    fs::create_directory_symlink(outside / "keep", jobs / "link-dir");
    age(jobs / "link-dir", -3600);
    fs::create_symlink(outside / "precious.txt", jobs / "link-file");
    age(jobs / "link-file", -3600);
    // Written after the sweep began, and dated in the future: both stay.
    fs::create_directories(jobs / "fresh");
    age(jobs / "fresh", 3600);

    std::vector<std::string> lines;
    set_log_sink([&](LogLevel level, std::string_view target, std::string_view m) {
        EXPECT_EQ(target, kEngineTarget);
        EXPECT_EQ(level, LogLevel::info);
        lines.emplace_back(m);
    });
    sweep_stale_stem_files(engine_over(root));  // the inputs folder does not exist
    set_log_sink({});

    EXPECT_EQ(lines, std::vector<std::string>{"Swept 5 stale stem separation item(s) from " +
                                              jobs.string()});
    for (const char* gone : {"old-1", "old-2", "old-3", "link-dir", "link-file"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(jobs / gone))) << gone;
    EXPECT_TRUE(fs::exists(jobs / "fresh"));
    EXPECT_TRUE(fs::exists(outside / "keep" / "precious.wav"));
    EXPECT_TRUE(fs::exists(outside / "precious.txt"));

    // A second pass over nothing stale logs nothing; the inputs folder is swept too.
    fs::create_directories(root / "stems-inputs");
    touch(root / "stems-inputs" / "staged.wav");
    age(root / "stems-inputs" / "staged.wav", -60);
    sweep_stale_stem_files(engine_over(root));
    EXPECT_FALSE(fs::exists(root / "stems-inputs" / "staged.wav"));
}

// A kill right after a split keeps its stems: the newest finished job stays (without the
// prepared input it no longer needs), older finished ones and unfinished ones go.
TEST(stem_Sweep, TheLastFinishedJobKeepsItsStems) {
    const fs::path root = test_temp_dir("sweep-finished");
    const fs::path jobs = root / "stems";
    const auto job = [&](const char* id, bool finished, long manifest_age) {
        fs::create_directories(jobs / id);
        touch(jobs / id / "input.wav");
        touch(jobs / id / "target_0_drums.wav");
        if (finished) {
            touch(jobs / id / "manifest.json");
            age(jobs / id / "manifest.json", manifest_age);
        }
        age(jobs / id, -7200);
    };
    job("earlier-finished", true, -5400);
    job("last-finished", true, -3600);
    job("later-unfinished", false, 0);
    // A link to a finished job elsewhere is a link, never a job to keep.
    fs::create_directories(root / "elsewhere");
    touch(root / "elsewhere" / "manifest.json");
    age(root / "elsewhere" / "manifest.json", -60);
    fs::create_directory_symlink(root / "elsewhere", jobs / "linked");
    age(jobs / "linked", -7200);

    std::vector<std::string> lines;
    set_log_sink([&](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    sweep_stale_stem_files(engine_over(root));
    set_log_sink({});

    EXPECT_TRUE(fs::exists(jobs / "last-finished" / "manifest.json"));
    EXPECT_TRUE(fs::exists(jobs / "last-finished" / "target_0_drums.wav"));
    EXPECT_FALSE(fs::exists(jobs / "last-finished" / "input.wav"));
    for (const char* gone : {"earlier-finished", "later-unfinished", "linked"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(jobs / gone))) << gone;
    EXPECT_TRUE(fs::exists(root / "elsewhere" / "manifest.json"));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Kept the stems of finished job 'last-finished' until it is cleared",
                         "Swept 3 stale stem separation item(s) from " + jobs.string()}));

    // Kept until cleared: the next start keeps it again, the clearing removes it.
    sweep_stale_stem_files(engine_over(root));
    EXPECT_TRUE(fs::exists(jobs / "last-finished" / "manifest.json"));
    ASSERT_TRUE(stems_clear_job(engine_over(root), "last-finished").has_value());
    EXPECT_FALSE(fs::exists(jobs / "last-finished"));
}

TEST(stem_Sweep, AStagedImportLeftByAKilledRunGoesAndANewOneStays) {
    const fs::path root = test_temp_dir("sweep-staging");
    const fs::path staged = root / "models" / ".pending-import.bin";
    fs::create_directories(staged.parent_path());
    touch(root / "models" / "pack.bin");
    age(root / "models" / "pack.bin", -3600);
    for (const long age_seconds : {3600L, -3600L}) {
        touch(staged);
        age(staged, age_seconds);
        sweep_stale_stem_files(engine_over(root));
        // A staging file written since the sweep began belongs to a running import.
        EXPECT_EQ(fs::exists(staged), age_seconds > 0) << age_seconds;
    }
    EXPECT_TRUE(fs::exists(root / "models" / "pack.bin"));  // packs are never swept
}

// The sweep's thread may run late, and a file's time comes from the kernel's coarse clock:
// neither may take what this run's import or split has begun to write.
TEST(stem_Sweep, WhatThisRunBeganStaysHoweverLateTheSweepRuns) {
    const fs::path root = test_temp_dir("sweep-late");
    const fs::path staged = root / "models" / ".pending-import.bin";
    fs::create_directories(staged.parent_path());
    fs::create_directories(root / "stems" / "job-now");
    const StemEngine engine = engine_over(root);
    const auto asked = std::chrono::system_clock::now() - std::chrono::minutes(10);
    age(root / "stems" / "job-now", -60);  // begun after the sweep was asked for
    // an import running: it holds the pack claim, and its copy reads as older than the sweep
    touch(staged);
    age(staged, -3600);
    {
        const auto import = InstallClaim::take(engine.shared);
        ASSERT_TRUE(import.has_value());
        sweep_stale_stem_files(engine, asked);
        EXPECT_TRUE(fs::exists(staged));
    }
    EXPECT_TRUE(fs::exists(root / "stems" / "job-now"));
    // with no pack operation running, the copy is one a killed run left
    sweep_stale_stem_files(engine, asked);
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_TRUE(InstallClaim::take(engine.shared).has_value());  // the sweep gave its claim back
}

TEST(stem_Sweep, ClearingALinkedJobFolderRemovesOnlyTheLink) {
    const fs::path root = test_temp_dir("clear-link");
    fs::create_directories(root / "stems");
    fs::create_directories(root / "elsewhere");
    touch(root / "elsewhere" / "song.wav");
    fs::create_directory_symlink(root / "elsewhere", root / "stems" / "job-1");
    ASSERT_TRUE(stems_clear_job(engine_over(root), "job-1").has_value());
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "stems" / "job-1")));
    EXPECT_TRUE(fs::exists(root / "elsewhere" / "song.wav"));
}
