// A local writer in a granted folder (another program with access to Downloads) swaps a
// folder the page names for a link to a private folder, over and over, while the page's
// calls run: every read and write must keep to the granted folder, whichever way the host
// walks below it. The swap is one renameat2(RENAME_EXCHANGE) of the folder and the link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "host/file_place.h"
#include "host/services.h"
#include "test_app.h"

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

CommandResult call(std::string name, Json args) {
    return test_support::call(test_support::service_app(), std::move(name), std::move(args));
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string b64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The bytes a read answered, as the page fetches them.
std::string fetched(const Json& answer) {
    return test_support::fetch_bytes(test_support::service_app(), answer).value_or("");
}

constexpr std::string_view kSecret = "-----BEGIN OPENSSH PRIVATE KEY----- the user's key";

// Inside Downloads, "box" is a real folder and "swap" a link to a private folder that holds a
// file of the same name as box's, and more; the racer exchanges the two names.
struct RaceFolders {
    fs::path race = test_support::service_app().paths().folders().download / "race";
    fs::path box = race / "box";
    fs::path swap = race / "swap";
    fs::path private_folder = test_support::home() / "dot-ssh";

    RaceFolders() {
        fs::remove_all(race);
        fs::remove_all(private_folder);
        fs::create_directories(box);
        fs::create_directories(private_folder);
        fs::create_directory_symlink(private_folder, swap);
        reset();
    }
    ~RaceFolders() {
        fs::remove_all(race);
        fs::remove_all(private_folder);
    }

    // Box and the private folder as they started, box in its own place again.
    void reset() {
        if (fs::is_symlink(box))
            ::renameat2(AT_FDCWD, box.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
        for (const fs::path& folder : {box, private_folder}) {
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        }
        put(box / "song.txt", "ours");
        put(private_folder / "song.txt", std::string(kSecret));
        put(private_folder / "id_rsa", std::string(kSecret));
    }

    // What the private folder holds, by name.
    std::map<std::string, std::string> private_files() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(private_folder))
            out[entry.path().filename().string()] =
                entry.is_regular_file() ? text_of(entry.path()) : "<not a file>";
        return out;
    }
};

// Exchanges box and swap as fast as it can until it goes, counting its exchanges.
class Racer {
public:
    explicit Racer(const RaceFolders& f)
        : thread_([this, box = f.box, swap = f.swap] {
              while (!stop_.load()) {
                  if (::renameat2(AT_FDCWD, box.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) ==
                      0)
                      swaps_.fetch_add(1);
              }
          }) {}
    ~Racer() {
        stop_.store(true);
        thread_.join();
    }
    long swaps() const { return swaps_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

// One page call made while the racer runs; false when what it got or did reached the
// private folder.
struct Row {
    std::string what;
    std::function<bool(const RaceFolders&)> once;
};

bool holds_secret(const CommandResult& r) {
    return r && r->dump().find("BEGIN OPENSSH") != std::string::npos;
}

std::vector<Row> rows() {
    auto p = [](const fs::path& path) { return Json{{"path", path.string()}}; };
    return {
        {"read_text_file",
         [=](const RaceFolders& f) {
             return !holds_secret(call("plugin:fs|read_text_file", p(f.box / "song.txt")));
         }},
        {"read_file",
         [=](const RaceFolders& f) {
             const auto r = call("plugin:fs|read_file", p(f.box / "song.txt"));
             return !r || fetched(*r).find("BEGIN OPENSSH") == std::string::npos;
         }},
        {"open and read",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "song.txt");
             args["options"] = {{"read", true}};
             const auto rid = call("plugin:fs|open", args);
             if (!rid) return true;
             const auto piece = call("plugin:fs|read", {{"rid", *rid}, {"len", 200}});
             call("plugin:resources|close", {{"rid", *rid}});
             return !piece || fetched(*piece).find("BEGIN OPENSSH") == std::string::npos;
         }},
        {"read_text_file_lines",
         [=](const RaceFolders& f) {
             const auto rid = call("plugin:fs|read_text_file_lines", p(f.box / "song.txt"));
             if (!rid) return true;
             const auto line = call("plugin:fs|read_text_file_lines_next", {{"rid", *rid}});
             call("plugin:resources|close", {{"rid", *rid}});
             return !holds_secret(line);
         }},
        {"copy_file from it",
         [=](const RaceFolders& f) {
             const fs::path copy = f.race / "copy.txt";
             call("plugin:fs|copy_file",
                  {{"fromPath", (f.box / "song.txt").string()}, {"toPath", copy.string()}});
             return text_of(copy).find("BEGIN OPENSSH") == std::string::npos;
         }},
        {"exists",
         [=](const RaceFolders& f) {
             const auto r = call("plugin:fs|exists", p(f.box / "id_rsa"));
             return !r || *r == false;
         }},
        {"stat",
         [=](const RaceFolders& f) {
             const auto r = call("plugin:fs|stat", p(f.box / "id_rsa"));
             return !r;
         }},
        {"read_dir",
         [=](const RaceFolders& f) {
             const auto r = call("plugin:fs|read_dir", p(f.box));
             return !r || r->dump().find("id_rsa") == std::string::npos;
         }},
        {"write_text_file",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "authorized_keys");
             args["data"] = "ssh-ed25519 the racer's key";
             call("plugin:fs|write_text_file", args);
             return true;
         }},
        {"write_file",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "authorized_keys");
             args["data"] = b64("ssh-ed25519 the racer's key");
             call("plugin:fs|write_file", args);
             return true;
         }},
        {"open for writing",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "authorized_keys");
             args["options"] = {{"write", true}, {"create", true}};
             if (auto rid = call("plugin:fs|open", args)) {
                 call("plugin:fs|write", {{"rid", *rid}, {"data", b64("racer")}});
                 call("plugin:resources|close", {{"rid", *rid}});
             }
             return true;
         }},
        {"a temporary, renamed into place",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "authorized_keys");
             args["options"] = {{"temporary", true}};
             const auto temp = call("plugin:fs|open", args);
             if (!temp) return true;
             call("plugin:fs|write", {{"rid", (*temp)["rid"]}, {"data", b64("racer")}});
             call("plugin:resources|close", {{"rid", (*temp)["rid"]}});
             const std::string made = (*temp)["path"];
             if (!call("plugin:fs|rename",
                       {{"oldPath", made}, {"newPath", (f.box / "authorized_keys").string()}}))
                 call("plugin:fs|remove", {{"path", made}});
             return true;
         }},
        {"rename within it",
         [=](const RaceFolders& f) {
             call("plugin:fs|rename", {{"oldPath", (f.box / "id_rsa").string()},
                                       {"newPath", (f.race / "taken").string()}});
             return true;
         }},
        {"remove",
         [=](const RaceFolders& f) {
             call("plugin:fs|remove", p(f.box / "id_rsa"));
             return true;
         }},
        {"truncate",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "song.txt");
             args["len"] = 0;
             call("plugin:fs|truncate", args);
             return true;
         }},
        {"mkdir",
         [=](const RaceFolders& f) {
             Json args = p(f.box / "made" / "deeper");
             args["options"] = {{"recursive", true}};
             call("plugin:fs|mkdir", args);
             return true;
         }},
    };
}

// Calls per row and way of walking: on a host that checks by name and then walks the name
// again, a few dozen calls in the race are enough for one to land in the private folder.
constexpr int kCalls = 150;

}  // namespace

TEST(FileRace, NoCallReachesWhereASwappedInLinkLeads) {
    RaceFolders f;
    const auto untouched = f.private_files();
    for (const WalkMode mode : {WalkMode::openat2, WalkMode::steps}) {
        set_walk_mode(mode);
        const std::string way = mode == WalkMode::openat2 ? "openat2" : "one step a folder";
        for (const Row& row : rows()) {
            int leaks = 0;
            long swaps = 0;
            {
                Racer racer(f);
                for (int i = 0; i < kCalls; ++i) leaks += !row.once(f);
                swaps = racer.swaps();
            }
            // The race ran through the calls, or the row proves nothing.
            EXPECT_GT(swaps, kCalls) << row.what << ", " << way;
            EXPECT_EQ(leaks, 0) << row.what << ", " << way << ": the private folder was read";
            EXPECT_EQ(f.private_files(), untouched)
                << row.what << ", " << way << ": the private folder was changed";
            f.reset();
        }
    }
    set_walk_mode(WalkMode::openat2);
}

// Without a race the same calls do their work: the guard refuses links, not files.
TEST(FileRace, TheSameCallsWorkWhenNothingIsSwapped) {
    RaceFolders f;
    EXPECT_EQ(*call("plugin:fs|read_text_file", {{"path", (f.box / "song.txt").string()}}), "ours");
    ASSERT_TRUE(call("plugin:fs|write_text_file",
                     {{"path", (f.box / "authorized_keys").string()}, {"data", "mine"}}));
    EXPECT_EQ(text_of(f.box / "authorized_keys"), "mine");
    ASSERT_TRUE(call("plugin:fs|mkdir",
                     {{"path", (f.box / "a" / "b").string()}, {"options", {{"recursive", true}}}}));
    EXPECT_TRUE(fs::is_directory(f.box / "a" / "b"));
    // A link that leads nowhere is no file there.
    fs::create_symlink(f.box / "gone.txt", f.box / "dangling.txt");
    EXPECT_EQ(*call("plugin:fs|exists", {{"path", (f.box / "dangling.txt").string()}}), false);
    EXPECT_EQ(*call("plugin:fs|exists", {{"path", (f.box / "song.txt").string()}}), true);
    // The link itself, named as the page's path, leads outside the grant: refused as before.
    EXPECT_FALSE(call("plugin:fs|read_text_file", {{"path", (f.swap / "song.txt").string()}}));
}

// A link put in a folder's place is named as a link, whichever way the host walks.
TEST(FileRace, ALinkOnTheWayIsToldAsALink) {
    RaceFolders f;
    for (const WalkMode mode : {WalkMode::openat2, WalkMode::steps}) {
        set_walk_mode(mode);
        const int root = ::open(f.race.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root, 0);
        const auto on_the_way = open_beneath(root, "swap/song.txt", O_RDONLY);
        const auto at_the_end = open_beneath(root, "swap", O_PATH | O_DIRECTORY);
        const auto real = open_beneath(root, "box/song.txt", O_RDONLY);
        const auto climbing = open_beneath(root, "box/../../secret", O_RDONLY);
        ::close(root);
        ASSERT_FALSE(on_the_way);
        EXPECT_EQ(on_the_way.error().refusal, FileRefusal::link);
        EXPECT_EQ(on_the_way.error().text,
                  "a folder on the way to it is a symbolic link, and Tamblewick does not follow "
                  "links here");
        ASSERT_FALSE(at_the_end);
        EXPECT_EQ(at_the_end.error().refusal, FileRefusal::link);
        ASSERT_TRUE(real) << real.error();
        ::close(*real);
        ASSERT_FALSE(climbing);
        EXPECT_EQ(climbing.error().code, EXDEV);
    }
    set_walk_mode(WalkMode::openat2);
}
