// The look-ahead best-question rule: small keys where its choice differs from
// fewest-left's and needs fewer questions, where it keeps fewest-left's
// choice (no candidate 3 % better, ties, one candidate, the work bound), in
// both run modes, and whole identifications with each rule.
#include "run/look_ahead.h"

#include <gtest/gtest.h>

#include <map>

#include "rule_run.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

// Five solutions. Shape leaves 1.8 on average (1 / 2 / 2), Colour 2.2 (1 / 3
// / 1), so fewest-left asks Shape and then needs a second question for each
// pair: 9 questions over the five. After Colour one question (Shape) splits
// the three blue ones at once: 8.
const std::vector<TestKey::Link> kGreedyLoses = {
    {"Colour", "red", "S0"},  {"Colour", "blue", "S1"},  {"Colour", "blue", "S2"},
    {"Colour", "blue", "S3"}, {"Colour", "green", "S4"}, {"Size", "small", "S0"},
    {"Size", "small", "S1"},  {"Size", "large", "S2"},   {"Size", "small", "S3"},
    {"Size", "large", "S4"},  {"Shape", "long", "S0"},   {"Shape", "round", "S1"},
    {"Shape", "long", "S2"},  {"Shape", "flat", "S3"},   {"Shape", "flat", "S4"},
};

std::vector<TestKey::Link> withFirst(std::vector<TestKey::Link> first,
                                     const std::vector<TestKey::Link>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Hue splits the five exactly as Colour does.
const std::vector<TestKey::Link> kHue = {
    {"Hue", "rose", "S0"}, {"Hue", "sky", "S1"},  {"Hue", "sky", "S2"},
    {"Hue", "sky", "S3"},  {"Hue", "lime", "S4"},
};

struct AheadCase {
    const char* name;
    std::vector<TestKey::Link> links;
    std::vector<std::string> steps;  // before the choice
    const char* fewest;
    const char* ahead;
};

const AheadCase kCases[] = {
    {"LookingAheadBeatsTheGreedySplit", kGreedyLoses, {"start"}, "Shape", "Colour"},
    // Colour and Hue score alike: the earlier candidate, by fewest-left's
    // ranking (equal values, then record number), wins.
    {"TiesGoToTheEarlierCandidate", withFirst(kHue, kGreedyLoses), {"start"}, "Shape", "Hue"},
    {"TiesGoToTheEarlierCandidateEitherWay",
     withFirst(kGreedyLoses, kHue),
     {"start"},
     "Shape",
     "Colour"},
    // After Shape: long, S0 and S2 are left and Colour and Size split them
    // alike; fewest-left's tie order stands.
    {"EqualCandidatesKeepFewestLeftsChoice",
     kGreedyLoses,
     {"start", "answer Shape long"},
     "Colour",
     "Colour"},
    // Lump scores 0.96 against Split's 0.98 (Split leaves D and E, or A, B
    // and D, that nothing tells apart): not 3 % better, so fewest-left's
    // Split stays.
    {"LessThanThreePercentBetterIsNotEnough",
     {{"Lump", "x0", "A"},
      {"Lump", "x0", "B"},
      {"Lump", "x1", "C"},
      {"Lump", "x0", "D"},
      {"Lump", "x0", "E"},
      {"Split", "y1", "A"},
      {"Split", "y1", "B"},
      {"Split", "y0", "C"},
      {"Split", "y1", "D"},
      {"Split", "y0", "E"}},
     {"start"},
     "Split",
     "Split"},
    // Only Size can narrow S2 and S4 (Shape shows flat and long, Colour blue
    // and green: both split them too): after Colour: green, one solution is
    // left and neither rule proposes anything.
    {"OneSolutionLeftProposesNothing", kGreedyLoses, {"start", "answer Colour green"}, "", ""},
};

class LookAheadCases : public ::testing::TestWithParam<std::tuple<AheadCase, run::RunMode>> {};

TEST_P(LookAheadCases, ProposesTheQuestion) {
    const auto& [c, mode] = GetParam();
    for (const char* rule : {"FEWEST", "AHEAD"}) {
        RuleRun fixture(c.links, rule, mode);
        RunDriver& run = fixture.run();
        run.steps(c.steps);
        const run::BestChoice choice = run.session().bestChoice(
            std::string(rule) == "AHEAD" ? run::BestRule::LookAhead : run::BestRule::FewestLeft);
        const std::string expected = std::string(rule) == "AHEAD" ? c.ahead : c.fewest;
        EXPECT_EQ(expected, choice.question ? choice.question->title : "") << rule;
        // The session follows the setting.
        const run::RunOutcome out = run.step("best");
        EXPECT_EQ(expected, out.question ? out.question->title : "") << rule;
    }
}

INSTANTIATE_TEST_SUITE_P(LookAhead, LookAheadCases, inBothModes(kCases), caseAndModeName);

// Every solution identified in turn, answering truthfully: the questions
// asked in all.
int questionsForAll(const std::vector<TestKey::Link>& links, run::BestRule rule) {
    TestKey key;
    std::map<std::string, std::map<std::string, std::string>>
        shows;  // solution -> question -> example
    for (const TestKey::Link& l : links) {
        key.link(l[0], l[1], l[2]);
        shows[l[2]][l[0]] = l[1];
    }
    int total = 0;
    for (const auto& [solution, answers] : shows) {
        RunDriver run(key, run::RunMode::InMemory);
        run.session().start();
        while (run.session().counts().solutions > 1) {
            const run::BestChoice choice = run.session().bestChoice(rule);
            if (!choice.question) break;
            ++total;
            auto it = answers.find(choice.question->title);
            if (it == answers.end()) {
                run.session().skip(choice.question->recno);
            } else {
                run.session().answer(choice.question->recno, key.rn(it->second));
            }
        }
        EXPECT_EQ(solution, key.remaining()) << solution;
    }
    return total;
}

TEST(LookAhead, NeedsFewerQuestionsWhereTheGreedySplitLoses) {
    EXPECT_EQ(9, questionsForAll(kGreedyLoses, run::BestRule::FewestLeft));
    EXPECT_EQ(8, questionsForAll(kGreedyLoses, run::BestRule::LookAhead));
}

run::LookAheadInput input(std::span<const run::OpenLink> links, std::int64_t n,
                          std::span<const std::int64_t> asked = {}) {
    return {links, n, asked, {}, 0};
}

// The rule on its own: the open links of the five solutions, numbered.
struct Links {
    std::vector<run::OpenLink> links;
    Links() {
        std::map<std::string, std::int64_t> numbers;
        auto number = [&](const std::string& name) {
            return numbers.try_emplace(name, static_cast<std::int64_t>(numbers.size()) + 1)
                .first->second;
        };
        for (const TestKey::Link& l : kGreedyLoses)
            links.push_back({number(l[0]), number(l[0] + std::string("/") + l[1]), number(l[2])});
    }
};

TEST(LookAhead, AWorkBoundDropsTheCandidatesNotScoredWithinIt) {
    const Links k;
    constexpr std::int64_t kColour = 1, kShape = 13;
    const auto full = run::lookAhead(input(k.links, 5));
    ASSERT_TRUE(full);
    EXPECT_EQ(kColour, full->question);
    EXPECT_EQ(3, full->candidates);
    EXPECT_EQ(3, full->scored);
    EXPECT_GT(full->steps, 0);
    // With no work allowed nothing is scored: fewest-left's own choice.
    const auto bounded = run::lookAhead(input(k.links, 5), run::LookAheadLimits{0, 0});
    ASSERT_TRUE(bounded);
    EXPECT_EQ(kShape, bounded->question);
    EXPECT_EQ(0, bounded->scored);
    // Enough for the first candidate (Shape) only: it stays.
    const auto first =
        run::lookAhead(input(k.links, 5), run::LookAheadLimits{1000000, full->steps / 3});
    ASSERT_TRUE(first);
    EXPECT_EQ(kShape, first->question);
    EXPECT_LT(first->scored, 3);
}

TEST(LookAhead, AskedQuestionsAreNeverProposedAndTheRepeatedLinkCountsOnce) {
    Links k;
    constexpr std::int64_t kColour = 1, kShape = 13;
    const std::int64_t asked[] = {kColour};
    const auto choice = run::lookAhead(input(k.links, 5, asked));
    ASSERT_TRUE(choice);
    EXPECT_EQ(kShape, choice->question);
    const std::int64_t all[] = {1, 10, 13};  // Colour, Size, Shape
    EXPECT_FALSE(run::lookAhead(input(k.links, 5, all)));
    // The same links twice, in another order, with a solution that has no
    // open link (a sixth): the same choice as with the sixth alone.
    std::vector<run::OpenLink> twice(k.links.rbegin(), k.links.rend());
    twice.insert(twice.end(), k.links.begin(), k.links.end());
    EXPECT_EQ(run::lookAhead(input(k.links, 6))->question,
              run::lookAhead(input(twice, 6))->question);
    EXPECT_FALSE(run::lookAhead(input({}, 5)));
}

}  // namespace
}  // namespace tarsel::testing
