// Suggestions for mistyped option and node names.

#include "tarnwick/Spelling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnwick;

TEST(Spelling, EditDistanceCountsInsertsDeletesReplacementsAndSwaps) {
    struct Case {
        std::string a, b;
        std::size_t distance;
    };
    const std::vector<Case> cases = {
        {"", "", 0},           {"seed", "seed", 0}, {"seeds", "seed", 1}, {"sed", "seed", 1},
        {"sead", "seed", 1},   {"sede", "seed", 1}, {"Lisbon", "lisbon", 0}, {"", "abc", 3},
        {"kitten", "sitting", 3}, {"ca", "abc", 3},  // a swap is not followed by an insert into it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

TEST(Spelling, ClosestWordsAreTheNearestWithinTheAllowance) {
    const std::vector<std::string> options = {"--help", "--problem", "--N", "--B", "--seed", "--rep", "--p", "--q"};
    struct Case {
        std::string word;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"--seeds", {"--seed"}},
        {"--N", {"--N"}},
        {"--n", {"--N"}},             // case is ignored
        {"--x", {"--N", "--B", "--p", "--q"}},  // ties in the candidates' order, cut at three below
        {"--problme", {"--problem"}},
        {"--completely-else", {}},
        {"--rho", {}},  // two edits in five letters is another word
        {"x", {}},      // one edit in one letter is any word
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.expected;
        if (expected.size() > 3) expected.resize(3);
        EXPECT_EQ(closestWords(c.word, options), expected) << c.word;
    }
    EXPECT_EQ(closestWords("Lisbn", {"Lisbon", "Lyon", "London"}, 5), std::vector<std::string>{"Lisbon"});
}
