#include <gtest/gtest.h>

#include <QApplication>

#include "dispatcher.h"
#include "host/app.h"
#include "host/services.h"

using namespace tw;
using host::CommandCall;
using host::CommandResult;
using host::Json;

namespace {

host::App& test_app() {
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication qt(argc, argv);
    static std::unique_ptr<host::App> app = [] {
        host::HostBuilder builder;
        builder.service(host::make_unavailable_service("fs")).service(host::make_app_service());
        builder.invoke_handler(app::dispatch_command);
        return std::move(*host::App::build(std::move(builder),
                                           config::build_app_context(config::embedded_asset_table())));
    }();
    return *app;
}

CommandResult call(std::string name, Json args = Json::object(),
                   std::string origin = std::string(config::kAppOrigin)) {
    CommandResult out = std::unexpected(std::string("no answer"));
    CommandCall c{std::move(name), std::move(args), std::move(origin), "main"};
    test_app().dispatch(c, host::Reply([&](CommandResult r) { out = std::move(r); }));
    return out;
}

}  // namespace

TEST(Dispatcher, UnknownNamesAreRefusedAsNotFound) {
    for (const char* name : {"nope", "Report_Startup_Phase", "plugin:fs|read_file", "plugin:nope|x",
                             "plugin:app|nope"}) {
        auto r = call(name);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), std::string("Command ") + name + " not found");
    }
}

TEST(Dispatcher, StartupReportsAreAcknowledgedWithNull) {
    for (const char* phase : {"main.started", "react.committed", "migration.settled"}) {
        auto r = call("report_startup_phase", {{"phase", phase}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->is_null());
    }
    EXPECT_TRUE(call("report_startup_hazards_settled", {{"ignored", 1}}));
    auto recovery = call("take_recovery_report");
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(recovery->is_null());
}

TEST(Dispatcher, MissingOrMistypedArgumentNamesTheKeyAndCommand) {
    for (Json args : {Json::object(), Json{{"phase", 3}}}) {
        auto r = call("report_startup_phase", args);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("invalid args `phase` for command `report_startup_phase`"),
                  std::string::npos)
            << r.error();
    }
}

TEST(Dispatcher, AppServiceAnswersTheConfiguredVersion) {
    auto r = call("plugin:app|version");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "1.6.0");
    EXPECT_EQ(*call("plugin:app|name"), "Tamblewick");
}

TEST(Dispatcher, CallsFromAnyOtherOriginAreRefused) {
    auto r = call("plugin:app|version", Json::object(), "https://evil.example");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("not allowed"), std::string::npos);
}
