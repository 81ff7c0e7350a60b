// What a page was granted or held ends with it, through the web channel's bridge object the
// page talks to: a page whose process ended, or that a new page replaced, leaves the next one
// none of its picks, open files or temporaries, and a full file table is empty again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <optional>

#include "bridge.h"
#include "host/write_journal.h"
#include "services/file_table.h"
#include "test_app.h"

using namespace tw::host;
namespace fs = std::filesystem;

namespace {

// The window's bridge and the page on the other end of it: each page numbers its calls from 1.
class Window {
public:
    Window() : bridge_(test_support::service_app(), "main", nullptr) {
        bridge_.set_page_origin_source(
            [] { return QString::fromUtf8(tw::config::kAppOrigin.data()); });
        QObject::connect(&bridge_, &Bridge::reply, [this](int id, bool ok, const QString& payload) {
            if (id == waiting_) answer_ = {ok, Json::parse(payload.toStdString())};
        });
    }

    void new_page() {
        next_id_ = 1;
        bridge_.ready();
    }
    // The page's process ended, as the window tells the bridge and the host.
    void process_ended() {
        bridge_.page_ended();
        test_support::service_app().page_ended(PageEnd{"main", "killed", 9, 0, true});
    }

    // A call of the page now loaded: its answer, or the error's message.
    std::pair<bool, Json> call(const std::string& name, const Json& args) {
        waiting_ = next_id_++;
        answer_.reset();
        bridge_.invoke(waiting_, QString::fromStdString(name), QString::fromStdString(args.dump()));
        QElapsedTimer timer;
        timer.start();
        while (!answer_ && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!answer_) return {false, "no answer"};
        if (!answer_->first) return {false, answer_->second["message"]};
        return *answer_;
    }

private:
    Bridge bridge_;
    int next_id_ = 1;
    int waiting_ = 0;
    std::optional<std::pair<bool, Json>> answer_;
};

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The user picks `path` in the scripted dialog of `kind` ("open" or "save").
void pick(Window& window, const std::string& kind, const fs::path& path) {
    const fs::path script = test_support::home() / "page-end-picks.json";
    std::ofstream(script) << Json::array({{{"dialog", kind}, {"path", path.string()}}}).dump();
    setenv("TAMBLEWICK_SCRIPTED_DIALOGS", script.c_str(), 1);
    const auto picked = window.call("plugin:dialog|" + kind, Json::object());
    unsetenv("TAMBLEWICK_SCRIPTED_DIALOGS");
    ASSERT_TRUE(picked.first) << picked.second;
}

enum class End { process_ended, replaced };

}  // namespace

TEST(PageEnd, TheNextPageGetsNothingTheEndedPageHeld) {
    const BaseFolders& folders = test_support::service_app().paths().folders();
    const fs::path music = test_support::home() / "PageEndMusic";
    const fs::path picked = music / "song.wav";
    const fs::path saved = music / "mix.zip";
    const fs::path download = folders.download / "page-end.txt";
    put(picked, "picked song");
    put(download, "a download");
    use_write_journal(test_support::home() / "page-end-journal");

    for (const End end : {End::process_ended, End::replaced}) {
        const std::string how = end == End::process_ended ? "process ended" : "page replaced";
        test_support::service_app().end_page_state();  // what earlier tests' pages held
        Window window;
        window.new_page();
        pick(window, "open", picked);
        pick(window, "save", saved);
        ASSERT_TRUE(window.call("plugin:fs|read_text_file", {{"path", picked.string()}}).first);
        const auto rid = window.call("plugin:fs|open",
                                     {{"path", download.string()}, {"options", {{"read", true}}}});
        ASSERT_TRUE(rid.first) << rid.second;
        const auto temp = window.call(
            "plugin:fs|open", {{"path", saved.string()}, {"options", {{"temporary", true}}}});
        ASSERT_TRUE(temp.first) << temp.second;
        const fs::path temporary = temp.second["path"].get<std::string>();
        ASSERT_TRUE(
            window.call("plugin:fs|write", {{"rid", temp.second["rid"]}, {"data", "UEs="}}).first);
        ASSERT_TRUE(fs::exists(temporary));
        // The rest of the table, all but a few ids, held by the page when it ends.
        int held = 2;
        while (held < int(FileTable::kMaxOpen) - 6 &&
               window
                   .call("plugin:fs|open",
                         {{"path", download.string()}, {"options", {{"read", true}}}})
                   .first)
            ++held;
        ASSERT_EQ(held, int(FileTable::kMaxOpen) - 6) << how;

        if (end == End::process_ended) window.process_ended();
        window.new_page();

        // The picks are gone: the picked song and the save target are outside every scope.
        EXPECT_EQ(window.call("plugin:fs|read_text_file", {{"path", picked.string()}}).second,
                  "forbidden path: " + picked.string())
            << how;
        EXPECT_EQ(
            window.call("plugin:fs|write_text_file", {{"path", saved.string()}, {"data", "x"}})
                .second,
            "forbidden path: " + saved.string())
            << how;
        // The open files are closed, the temporary removed and no longer the page's.
        EXPECT_EQ(window.call("plugin:fs|read", {{"rid", rid.second}, {"len", 10}}).second,
                  "resource id " + rid.second.dump() + " is invalid")
            << how;
        EXPECT_EQ(
            window.call("plugin:fs|write", {{"rid", temp.second["rid"]}, {"data", "UEs="}}).second,
            "resource id " + temp.second["rid"].dump() + " is invalid")
            << how;
        EXPECT_FALSE(fs::exists(temporary)) << how;
        EXPECT_FALSE(is_held_temporary(temporary)) << how;
        EXPECT_FALSE(window
                         .call("plugin:fs|rename",
                               {{"oldPath", temporary.string()}, {"newPath", saved.string()}})
                         .first)
            << how;
        EXPECT_FALSE(fs::exists(saved)) << how;
        // The table is the new page's whole.
        int opened = 0;
        while (opened < 20 && window
                                  .call("plugin:fs|open", {{"path", download.string()},
                                                           {"options", {{"read", true}}}})
                                  .first)
            ++opened;
        EXPECT_EQ(opened, 20) << how;
        // What the user grants the new page, it has.
        pick(window, "open", picked);
        EXPECT_EQ(window.call("plugin:fs|read_text_file", {{"path", picked.string()}}).second,
                  "picked song")
            << how;
        window.process_ended();
    }
    use_write_journal({});
}
