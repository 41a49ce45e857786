// The "fewest left" best-question rule: the question it picks on small keys
// where the right choice is clear, computed by the program's pass over the
// open links and by the engine's single statement alike, and the run
// session's BestRule setting and message.
#include "run/fewest_left.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/fewest_left_statement.h"
#include "keydb/run_readers.h"
#include "rule_run.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

struct FewestCase {
    const char* name;
    std::vector<TestKey::Link> links;  // records are made in order of first mention
    std::vector<std::string> steps;    // run with BestRule FEWEST before the choice
    const char* spread;                // the key's own ranking picks this ("" none)
    const char* fewest;                // the fewest-left rule picks this ("" none qualifies)
    double expectedLeft;               // its value (ignored when none)
};

const FewestCase kCases[] = {
    // q1 spreads over more examples (6/1/1: 4.75 left on average) than q2's
    // even 4/4 (4 left).
    {"EvenSplitBeatsALopsidedOneWithMoreExamples",
     {{"q1", "e1", "A"},
      {"q1", "e1", "B"},
      {"q1", "e1", "C"},
      {"q1", "e1", "D"},
      {"q1", "e1", "E"},
      {"q1", "e1", "F"},
      {"q1", "e2", "G"},
      {"q1", "e3", "H"},
      {"q2", "e4", "A"},
      {"q2", "e4", "B"},
      {"q2", "e4", "C"},
      {"q2", "e4", "D"},
      {"q2", "e5", "E"},
      {"q2", "e5", "F"},
      {"q2", "e5", "G"},
      {"q2", "e5", "H"}},
     {"start"},
     "q1",
     "q2",
     4.0},
    // q1 describes only P and Q, evenly: R and S stay whatever the answer
    // (3.5); q2 splits all four 3/1 (2.5).
    {"QuestionMostSolutionsLeaveUnknownLoses",
     {{"q1", "e1", "P"},
      {"q1", "e2", "Q"},
      {"r", "e9", "R"},
      {"r", "e9", "S"},
      {"q2", "e3", "P"},
      {"q2", "e3", "Q"},
      {"q2", "e3", "R"},
      {"q2", "e4", "S"}},
     {"start"},
     "q1",
     "q2",
     2.5},
    // Both leave 2.5: q2 covers four solutions (1/3), q1 three (1/1/1 with S
    // unknown); q1 has the smaller record number but coverage comes first.
    {"TieGoesToMoreSolutionsCovered",
     {{"q1", "e1", "P"},
      {"q1", "e2", "Q"},
      {"q1", "e3", "R"},
      {"q2", "e4", "P"},
      {"q2", "e5", "Q"},
      {"q2", "e5", "R"},
      {"q2", "e5", "S"}},
     {"start"},
     "q1",
     "q2",
     2.5},
    {"FullTieGoesToTheSmallerRecordNumber",
     {{"b", "e3", "P"}, {"b", "e4", "Q"}, {"a", "e1", "P"}, {"a", "e2", "Q"}},
     {"start"},
     "b",
     "b",
     1.0},
    // P shows e1 and e2: half of P for each. e1: c 1, w 0.5; e2: c 2, w 1.5;
    // e3: c 1, w 1; (0.5 + 3 + 1) / 3 = 1.5.
    {"ASolutionWithSeveralExamplesCountsForEachInProportion",
     {{"q", "e1", "P"}, {"q", "e2", "P"}, {"q", "e2", "Q"}, {"q", "e3", "R"}},
     {"start"},
     "q",
     "q",
     1.5},
    // A link entered twice is one link: q still splits P from Q evenly.
    {"RepeatedLinkCountsOnce",
     {{"q", "e1", "P"}, {"q", "e1", "P"}, {"q", "e2", "Q"}},
     {"start"},
     "q",
     "q",
     1.0},
    // Every open link of q shows e1, and r describes P alone: no answer
    // removes anyone. The key's own ranking still proposes q.
    {"NothingQualifiesWhenNoAnswerRemovesASolution",
     {{"q", "e1", "P"}, {"q", "e1", "Q"}, {"r", "e2", "P"}},
     {"start"},
     "q",
     "",
     0},
    // Answering q2 with e3 eliminates Q and R; clearing q2 opens their links
    // again, but only P and S are still possible: q2 splits nothing (its
    // open links of P and S both show e3), q1 does.
    {"ClearedQuestionWeighsOnlyWithSolutionsStillPossible",
     {{"q2", "e3", "P"},
      {"q2", "e3", "S"},
      {"q2", "e4", "Q"},
      {"q2", "e5", "R"},
      {"q1", "e1", "P"},
      {"q1", "e2", "S"},
      {"q1", "e2", "Q"}},
     {"start", "answer q2 e3", "clear q2"},
     "q2",
     "q1",
     1.0},
    // Skipped and answered questions have no open link.
    {"AnsweredAndSkippedQuestionsAreNotCandidates",
     {{"q1", "e1", "P"},
      {"q1", "e2", "Q"},
      {"q1", "e2", "R"},
      {"q2", "e3", "P"},
      {"q2", "e4", "Q"},
      {"q2", "e5", "R"},
      {"q3", "e6", "Q"},
      {"q3", "e7", "R"}},
     {"start", "skip q2", "answer q1 e2"},
     "q3",
     "q3",
     1.0},
};

void PrintTo(const FewestCase& c, std::ostream* os) { *os << c.name; }

class FewestCases : public ::testing::TestWithParam<FewestCase> {};

std::string nameOf(TestKey& key, const FewestCase& c, run::RecNo recno) {
    for (const TestKey::Link& l : c.links)
        if (key.rn(l[0]) == recno) return l[0];
    return "#" + std::to_string(recno);
}

TEST_P(FewestCases, PicksThisQuestion) {
    const FewestCase& c = GetParam();
    RuleRun fixture(c.links, "FEWEST");
    TestKey& key = fixture.key;
    fixture.run().steps(c.steps);
    const std::string before = key.dump();

    run::RunEngine engine(key.db());
    const auto spread = engine.bestQuestion();
    EXPECT_EQ(c.spread, spread ? nameOf(key, c, spread->recno) : "");

    const run::BestChoice fewest = engine.bestQuestion(run::BestRule::FewestLeft);
    EXPECT_EQ(c.fewest, fewest.question ? nameOf(key, c, fewest.question->recno) : "");
    if (fewest.question) {
        EXPECT_EQ(fewest.question->title, nameOf(key, c, fewest.question->recno));
    }

    // The pass over the open links and the single statement agree.
    std::vector<run::OpenLink> links;
    for (const auto& r : keydb::readOpenLinks(key.db())) links.push_back({r.qst, r.sub, r.sol});
    const auto pass = run::fewestLeft(links, keydb::countPossibleSolutions(key.db()));
    const auto statement = fewestLeftByStatement(key.db());
    ASSERT_EQ(pass.has_value(), statement.has_value());
    if (pass) {
        EXPECT_NEAR(c.expectedLeft, pass->expectedLeft, 1e-12);
        EXPECT_EQ(pass->question, statement->question);
        EXPECT_NEAR(pass->expectedLeft, statement->expectedLeft, 1e-12);
        EXPECT_EQ(pass->covered, statement->covered);
    }
    EXPECT_EQ(before, key.dump());
}

INSTANTIATE_TEST_SUITE_P(Fewest, FewestCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FewestLeft, ValueCountsSolutionsWithoutALinkAsStaying) {
    // n = 5, q covers P, Q (one example each): (1*(1+3) + 1*(1+3) + 3*5) / 5.
    const std::vector<run::OpenLink> links = {{1, 10, 100}, {1, 11, 101}};
    const auto choice = run::fewestLeft(links, 5);
    ASSERT_TRUE(choice);
    EXPECT_EQ(1, choice->question);
    EXPECT_EQ(2, choice->covered);
    EXPECT_DOUBLE_EQ(23.0 / 5, choice->expectedLeft);
    EXPECT_FALSE(run::fewestLeft({}, 5));
}

TEST(FewestLeft, MessageFollowsWarnNoQuestions) {
    TestKey key({{"q", "e1", "P"}, {"q", "e1", "Q"}, {"q", "e2", "R"}});
    RunDriver run(key);
    run.settings.values["BestRule"] = "FEWEST";
    run.settings.values["WarnNoQuestions"] = "OFF";
    run.steps({"start", "answer q e1"});
    EXPECT_EQ("q", run.proposals());
    EXPECT_EQ("q", run.display());
}

TEST(FewestLeft, MissingBestRuleShowsTheSettingsMessageAndUsesTheKeysRanking) {
    TestKey key({{"q1", "e1", "P"},
                 {"q1", "e2", "Q"},
                 {"q1", "e3", "R"},
                 {"q2", "e4", "P"},
                 {"q2", "e4", "Q"},
                 {"q2", "e5", "R"}});
    RunDriver run(key);
    run.settings.values.erase("BestRule");
    run.steps({"start", "best"});
    EXPECT_EQ("q1 q1", run.proposals());
    EXPECT_EQ(2u, run.settings.messages.size());
}

TEST(FewestLeft, SettingValues) {
    EXPECT_EQ(run::BestRule::FewestLeft, run::bestRuleFromSetting("FEWEST"));
    for (const char* other : {"SPREAD", "", "fewest", "FEWEST1", "ON"})
        EXPECT_EQ(run::BestRule::Spread, run::bestRuleFromSetting(other)) << other;
}

}  // namespace
}  // namespace tarsel::testing
