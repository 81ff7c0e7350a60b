// The program's stem reads under a hostile page or a local writer: a header stating frames no
// real file has costs no memory for them, a file of endless empty chunks is walked only so
// far, peak reads at once are few, and a folder swapped for a link while stems are read sends
// no read outside the granted folder. Memory and work are counted by the kernel: the peak
// resident size (reset before each step) and the bytes the process read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "known_folders.h"
#include "read_turns.h"
#include "shell_test_app.h"

using namespace tw;
using host::CommandResult;
using host::Json;
namespace fs = std::filesystem;

namespace {

std::size_t proc_number(const char* file, const std::string& field, std::size_t scale) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * scale;
    return 0;
}
std::size_t bytes_read() {
    return proc_number("/proc/self/io", "rchar", 1);
}

std::string u16(unsigned v) {
    return {char(v & 0xff), char(v >> 8 & 0xff)};
}
std::string u32(std::uint32_t v) {
    return u16(v & 0xffff) + u16(v >> 16);
}
std::string fmt_chunk(unsigned channels, unsigned bits) {
    return "fmt " + u32(16) + u16(1) + u16(channels) + u32(44100) +
           u32(44100 * channels * (bits / 8)) + u16(channels * (bits / 8)) + u16(bits);
}

// A mono 16-bit WAV of `seconds` of silence at 8 kHz.
std::string wav_of_seconds(unsigned seconds) {
    const std::uint32_t bytes = seconds * 8000 * 2;
    return "RIFF" + u32(36 + bytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
           u32(16000) + u16(2) + u16(16) + "data" + u32(bytes) + std::string(bytes, '\0');
}

fs::path stems_folder() {
    test_app();
    const fs::path folder = host::platform::standard_folders().app_cache / "stems" / "reads";
    fs::create_directories(folder);
    return folder;
}

// Many calls at once, as a page's results view sends them; their answers to come.
std::vector<std::future<CommandResult>> send_at_once(const std::string& name, const Json& args,
                                                     int count) {
    std::vector<std::future<CommandResult>> futures;
    for (int i = 0; i < count; ++i) {
        auto answer = std::make_shared<std::promise<CommandResult>>();
        futures.push_back(answer->get_future());
        test_app().dispatch(
            {name, args, std::string(config::kAppOrigin), "main", nullptr},
            host::Reply([answer](CommandResult r) { answer->set_value(std::move(r)); }));
    }
    return futures;
}

std::vector<CommandResult> answers_of(std::vector<std::future<CommandResult>>& futures) {
    std::vector<CommandResult> out;
    for (auto& f : futures) {
        while (f.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        out.push_back(f.get());
    }
    return out;
}

// The answers once all came.
std::vector<CommandResult> all_at_once(const std::string& name, const Json& args, int count) {
    auto futures = send_at_once(name, args, count);
    return answers_of(futures);
}

}  // namespace

// 65,535 channels of 4,096 bits: a frame of 33 MB, in a sparse file that claims it holds two.
TEST(StemReads, AFrameWiderThanARealFileCostsNothingToRefuse) {
    const fs::path wav = stems_folder() / "wide.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        out << "RIFF" << u32(0xfffffff0) << "WAVE" << fmt_chunk(65535, 4096) << "data"
            << u32(0xfffffff0);
    }
    fs::resize_file(wav, 80u * 1024 * 1024);  // sparse: no block of it is written
    const std::size_t before = reset_peak_resident();
    const auto answers =
        all_at_once("stems_stem_peaks", {{"path", wav.string()}, {"columns", 64}}, 12);
    const std::size_t grown = peak_resident_bytes() - before;
    for (const CommandResult& r : answers) {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["fmt"]["channels"], 65535);
        EXPECT_EQ((*r)["peaks"][0].dump(), "[0.0,0.0]");  // malformed: flat columns
    }
    // Twelve reads of one 33 MB frame each would hold 400 MB.
    EXPECT_LT(grown, 32u * 1024 * 1024) << "the peak grew by " << grown << " bytes";
    fs::remove(wav);
}

// A file of 200,000 empty chunks before its format: the walk reads the first few thousand.
TEST(StemReads, TheChunkWalkStopsAtABoundedNumberOfChunks) {
    const fs::path wav = stems_folder() / "chunks.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        out << "RIFF" << u32(0) << "WAVE";
        for (int i = 0; i < 200'000; ++i) out << "JUNK" << u32(0);
        out << fmt_chunk(1, 16) << "data" << u32(4) << u16(0x4000) << u16(0xc000);
    }
    const std::size_t file_bytes = fs::file_size(wav);
    const std::size_t read_before = bytes_read();
    const CommandResult r =
        all_at_once("stems_stem_peaks", {{"path", wav.string()}, {"columns", 2}}, 1)[0];
    const std::size_t read = bytes_read() - read_before;
    ASSERT_TRUE(r) << r.error();
    // The format lies beyond the walk: none is found, and the columns are flat.
    EXPECT_TRUE((*r)["fmt"].is_null()) << r->dump();
    EXPECT_EQ((*r)["peaks"].dump(), "[[0.0,0.0],[0.0,0.0]]");
    EXPECT_LT(read, 256u * 1024) << "read " << read << " of the file's " << file_bytes << " bytes";
    fs::remove(wav);
}

// Twelve thumbnails asked for at once, each read kept in its turn until all twelve are under
// way: four read, eight wait, and every one is answered with its columns once they may go on.
TEST(StemReads, AtMostFourPeakReadsRunAtOnce) {
    const fs::path wav = stems_folder() / "turns.wav";
    {
        // A second of a mono 16-bit level at half of full scale.
        const std::uint32_t frames = 44100;
        std::string samples;
        for (std::uint32_t i = 0; i < frames; ++i) samples += u16(0x4000);
        std::ofstream out(wav, std::ios::binary);
        out << "RIFF" << u32(36 + 2 * frames) << "WAVE" << fmt_chunk(1, 16) << "data"
            << u32(2 * frames) << samples;
    }
    app::ReadTurns& turns = app::peak_read_turns();
    std::mutex lock;
    std::condition_variable released;
    bool go_on = false;
    turns.hold_each_turn([&] {
        std::unique_lock held(lock);
        released.wait(held, [&] { return go_on; });
    });
    constexpr int kAsked = 12;
    auto futures =
        send_at_once("stems_stem_peaks", {{"path", wav.string()}, {"columns", 4}}, kAsked);
    // Every read has asked for its turn: it reads (held) or waits. Without a limit all twelve
    // would be reading by now.
    app::ReadTurns::Counts now = turns.counts();
    for (int looks = 0; now.waiting + now.reading < kAsked && looks < 60'000; ++looks) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
        now = turns.counts();
    }
    EXPECT_EQ(now.reading, 4);
    EXPECT_EQ(now.waiting, kAsked - 4);
    {
        std::lock_guard held(lock);
        go_on = true;
    }
    released.notify_all();
    const auto answers = answers_of(futures);
    turns.hold_each_turn(nullptr);
    for (const CommandResult& r : answers) {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["peaks"].dump(), "[[0.0,0.5],[0.0,0.5],[0.0,0.5],[0.0,0.5]]");
    }
    const app::ReadTurns::Counts after = turns.counts();
    EXPECT_EQ(after.most_reading, 4);
    EXPECT_EQ(after.reading, 0);
    EXPECT_EQ(after.waiting, 0);
    fs::remove(wav);
}

// A writer beside the page swaps the stems' folder for a link to a private folder holding a
// file of the same name; the program's own readers never return its bytes.
TEST(StemReads, AFolderSwappedForALinkSendsNoReadOutside) {
    const fs::path race = stems_folder() / "race";
    const fs::path box = race / "job";
    const fs::path swap = race / "swap";
    TempFolder private_folder;
    fs::remove_all(race);
    fs::create_directories(box);
    std::ofstream(box / "drums.wav") << "RIFF ours";
    std::ofstream(private_folder.path / "drums.wav") << "PRIVATE KEY";
    // A song of one second beside the page's, and one of three in the private folder: the
    // probe tells which it read.
    std::ofstream(box / "song.wav", std::ios::binary) << wav_of_seconds(1);
    std::ofstream(private_folder.path / "song.wav", std::ios::binary) << wav_of_seconds(3);
    fs::create_directory_symlink(private_folder.path, swap);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread racer([&] {
        while (!stop.load())
            if (::renameat2(AT_FDCWD, box.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0)
                swaps.fetch_add(1);
    });
    const std::string path = (box / "drums.wav").string();
    int leaks = 0;
    int probed_ok = 0;
    for (int i = 0; i < 300; ++i) {
        const auto piece =
            call_command("stems_read_stem", {{"path", path}, {"offset", 0}, {"length", 64}});
        if (piece && fetched_bytes(*piece).find("PRIVATE") != std::string::npos) ++leaks;
        const auto whole = call_command("read_file_bytes", {{"path", path}});
        if (whole && fetched_bytes(*whole).find("PRIVATE") != std::string::npos) ++leaks;
        if (i % 10 == 0) {
            const auto probed =
                call_command("stems_prepare_source", {{"sourcePath", (box / "song.wav").string()}});
            if (probed && (*probed)["durationSeconds"] != 1.0) {
                ++leaks;
                ADD_FAILURE() << probed->dump();
            }
            probed_ok += probed.has_value();
        }
    }
    stop.store(true);
    racer.join();
    EXPECT_GT(swaps.load(), 300);
    EXPECT_EQ(leaks, 0);
    // Unraced, the probe reads the page's song (the folder is in its place again).
    if (fs::is_symlink(box))
        ::renameat2(AT_FDCWD, box.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    const auto probed =
        call_command("stems_prepare_source", {{"sourcePath", (box / "song.wav").string()}});
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_EQ((*probed)["durationSeconds"], 1.0);
    EXPECT_EQ((*probed)["path"], (box / "song.wav").string());
    EXPECT_EQ((*probed)["name"], "song.wav");
    fs::remove(swap);
    fs::remove_all(race);
}
