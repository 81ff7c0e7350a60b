// The origins the set-up step grants the microphone and clipboard: the program's own, and the
// development server's only in a development build.

#include "../lib/setup.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(Setup, TheDevelopmentOriginIsOwnOnlyInADevelopmentBuild) {
    config::AppConfig shipped = config::build_app_context(config::embedded_asset_table()).config;
    shipped.development_build = false;
    EXPECT_EQ(app::own_origins(shipped), std::vector<std::string>{std::string(config::kAppOrigin)});

    config::AppConfig development = shipped;
    development.development_build = true;
    EXPECT_EQ(app::own_origins(development),
              (std::vector<std::string>{std::string(config::kAppOrigin), "http://localhost:1420"}));
}

// This build is what the build's switch says it is.
TEST(Setup, TheBuiltConfigurationIsAShippedBuildUnlessBuiltForDevelopment) {
    const config::AppConfig built =
        config::build_app_context(config::embedded_asset_table()).config;
    EXPECT_EQ(built.development_build, TAMBLEWICK_DEVELOPMENT_BUILD != 0);
}
