/*
 * Checks the store that keeps byte answers until a page fetches them. hold files bytes for a
 * window and returns JSON with their size and a url; token_of cuts the token out of that url, and
 * take trades the token for the bytes once. Each test builds its own store, so its totals start
 * from zero.
 */
#include "host/byte_answers.h"

#include <gtest/gtest.h>

#include <set>

#include "config/app_context.h"

using namespace tw::host;

namespace {

std::string token(const Json& answer) {
    // A url that token_of does not accept becomes an empty token here, which the length check in
    // the first test would catch.
    return std::string(ByteAnswers::token_of(answer["url"].get<std::string>()).value_or(""));
}

}  // namespace

TEST(ByteAnswers, AnAnswerIsFetchedOnceUnderAnUnguessableAddress) {
    ByteAnswers answers;
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto held = answers.hold("main", QByteArray("abc"));
        ASSERT_TRUE(held) << held.error();
        EXPECT_EQ((*held)["size"], 3);
        const std::string t = token(*held);
        EXPECT_EQ(t.size(), 32u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        seen.insert(t);
        EXPECT_EQ(answers.take(t), QByteArray("abc"));
        EXPECT_EQ(answers.take(t), std::nullopt);
    }
    // The set drops duplicates, so 20 entries mean no token came twice.
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(answers.held(), 0u);
    // Addresses elsewhere, or beside the prefix, name no ticket.
    EXPECT_EQ(ByteAnswers::token_of("https://example.com/.bytes/abc"), std::nullopt);
    EXPECT_EQ(ByteAnswers::token_of(std::string(tw::config::kAppOrigin) + "/index.html"),
              std::nullopt);
    EXPECT_EQ(answers.take("../index.html"), std::nullopt);
}

TEST(ByteAnswers, WhatIsHeldIsBoundedInCountAndBytes) {
    ByteAnswers answers;
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < ByteAnswers::kMaxHeld; ++i) {
        auto held = answers.hold("main", QByteArray(1, 'x'));
        ASSERT_TRUE(held) << i;
        tokens.push_back(token(*held));
    }
    // 4096 answers of one byte are far below the byte limit, so the count is what refuses this
    // one.
    auto refused = answers.hold("main", QByteArray(1, 'x'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::busy);
    EXPECT_EQ(
        refused.error().message,
        "too many reads waiting to be fetched (at most 4096 reads of 1073741824 bytes in all)");
    // A fetch makes room again.
    ASSERT_TRUE(answers.take(tokens.back()));
    EXPECT_TRUE(answers.hold("main", QByteArray(1, 'x')));

    ByteAnswers by_size(ByteAnswers::kMaxHeld, 1000);
    ASSERT_TRUE(by_size.hold("main", QByteArray(990, '\0')));
    // 990 + 11 = 1001 is over the limit of 1000; 990 + 10 = 1000 still fits, so the limit is
    // inclusive and a refused answer adds nothing to the total.
    EXPECT_FALSE(by_size.hold("main", QByteArray(11, '\0')));
    EXPECT_TRUE(by_size.hold("main", QByteArray(10, '\0')));
    EXPECT_EQ(by_size.held_bytes(), 1000u);
}

TEST(ByteAnswers, AnEndedPageTakesItsWindowsAnswersWithIt) {
    ByteAnswers answers;
    const auto mine = answers.hold("main", QByteArray("mine"));
    const auto other = answers.hold("other", QByteArray("theirs"));
    ASSERT_TRUE(mine && other);
    answers.drop_window("main");
    EXPECT_EQ(answers.take(token(*mine)), std::nullopt);
    EXPECT_EQ(answers.take(token(*other)), QByteArray("theirs"));
    // One answer was dropped and one taken; both must give their bytes back to the total.
    EXPECT_EQ(answers.held_bytes(), 0u);
}
