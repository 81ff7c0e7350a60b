#include "bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include "test_app.h"

using namespace tw::host;

namespace {

// What the page's script receives for one raw call over the web channel.
std::pair<bool, Json> raw_call(const QString& name, const QString& args_json) {
    App& app = test_support::service_app();
    Bridge bridge(app, "main", nullptr);
    bridge.set_page_origin_source([] { return QString::fromUtf8(tw::config::kAppOrigin.data()); });
    std::optional<std::pair<bool, Json>> answer;
    QObject::connect(&bridge, &Bridge::reply, [&](int id, bool ok, const QString& payload) {
        EXPECT_EQ(id, 7);
        answer = {ok, Json::parse(payload.toStdString())};
    });
    bridge.invoke(7, name, args_json);
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answer.value_or(std::pair{false, Json("no answer")});
}

}  // namespace

// Whatever arrives over the channel is answered with one error, never a crash.
TEST(Bridge, MalformedCallsAreAnsweredWithAnError) {
    struct Case {
        const char* name;
        const char* args;
        const char* error_starts;
        const char* kind;
    };
    const Case cases[] = {
        {"plugin:app|version", "{not json", "invalid args for command `plugin:app|version`",
         "malformed"},
        {"plugin:app|version", "[1,2]",
         "invalid args for command `plugin:app|version`: expected an object", "malformed"},
        {"plugin:app|version", "null",
         "invalid args for command `plugin:app|version`: expected an object", "malformed"},
        {"plugin:fs|read_file", R"({"path":"\u0000"})", "forbidden path", "out-of-scope"},
        {"plugin:fs|read_file", R"({"path":{"nested":[1,2,3]}})", "invalid args `path`",
         "malformed"},
        {"\xff\xfe", "{}", "Command", "not-found"},
    };
    for (const Case& c : cases) {
        auto [ok, payload] = raw_call(QString::fromUtf8(c.name), QString::fromUtf8(c.args));
        EXPECT_FALSE(ok) << c.name << " " << c.args;
        // A refusal reaches the page as its kind beside the text.
        ASSERT_TRUE(payload.is_object() && payload["message"].is_string()) << payload.dump();
        EXPECT_TRUE(payload["message"].get<std::string>().starts_with(c.error_starts))
            << payload.dump();
        EXPECT_EQ(payload["kind"], c.kind) << payload.dump();
    }
    // An empty argument text is an empty object.
    auto [ok, version] = raw_call("plugin:app|version", "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(version, "1.6.0");
}

// A reloaded page numbers its calls from 1 again: an answer to the page before must never
// reach the new one, whose call of the same number is still waiting.
TEST(Bridge, AnswersOnlyThePageThatAsked) {
    App& app = test_support::service_app();
    Bridge bridge(app, "main", nullptr);
    bridge.set_page_origin_source([] { return QString::fromUtf8(tw::config::kAppOrigin.data()); });
    std::vector<int> delivered;
    QObject::connect(&bridge, &Bridge::reply,
                     [&](int id, bool, const QString&) { delivered.push_back(id); });
    // Answers reach the page as events queued on the application, in the order they were
    // given; a marker queued after them runs once every answer given before it was handled.
    const auto settle = [] {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        QElapsedTimer timer;
        timer.start();
        while (!reached && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(reached) << "the queued answers were never handled";
    };
    bridge.ready();
    bridge.invoke(1, "plugin:app|version", "{}");
    bridge.ready();  // the page was loaded again before its answer came
    settle();
    EXPECT_TRUE(delivered.empty());
    bridge.invoke(2, "plugin:app|version", "{}");
    bridge.page_ended();  // its process ended
    settle();
    EXPECT_TRUE(delivered.empty());
    bridge.ready();
    bridge.invoke(1, "plugin:app|version", "{}");
    settle();
    EXPECT_EQ(delivered, std::vector<int>{1});
}
