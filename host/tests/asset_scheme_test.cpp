/*
 * Checks that with_policy_meta makes the policy a page's first meta element, with its double
 * quotes escaped.
 */
#include "../src/asset_scheme.h"

#include <gtest/gtest.h>

using tw::host::with_policy_meta;

TEST(PolicyMeta, GoesFirstInTheHeadAndEscapesQuotes) {
    const std::string html = "<!doctype html><html><head><title>x</title></head></html>";
    const std::string out = with_policy_meta(html, "default-src 'self'; a \"b\"");
    EXPECT_EQ(out,
              "<!doctype html><html><head><meta http-equiv=\"Content-Security-Policy\" "
              "content=\"default-src 'self'; a &quot;b&quot;\"><title>x</title></head></html>");
}

TEST(PolicyMeta, PageWithoutHeadStillGetsThePolicyFirst) {
    // rfind limited to position 0 can find a match only at the very start.
    EXPECT_EQ(with_policy_meta("<p>x</p>", "p").rfind("<meta http-equiv", 0), 0u);
}
