// Which question the run proposes after each step by each best-question
// rule, with AutoBestQuestion and WarnNoQuestions on: the questions put on
// display in turn, "warn" for the "No more questions" message, "apart" for
// the message that the remaining solutions cannot be told apart.
#include <gtest/gtest.h>

#include "rule_run.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

struct BestCase {
    const char* name;
    std::vector<TestKey::Link> links;
    std::vector<std::string> setupSql;  // run on the key before the steps
    std::vector<std::string> steps;
    const char* spread;  // proposals by the key's own ranking
    const char* fewest;  // and by the fewest-left rule
};

const BestCase kCases[] = {
    // q1: examples shown by 1 and 2 solutions (xq 2, sq 0.5); q2: 1, 1, 1 (xq 3, sq 0).
    {"MostExamplesWins",
     {{"q1", "e1", "P"},
      {"q1", "e2", "Q"},
      {"q1", "e2", "R"},
      {"q2", "e3", "P"},
      {"q2", "e4", "Q"},
      {"q2", "e5", "R"}},
     {},
     {"start"},
     "q2",
     "q2"},
    // q1: 2 and 1 (sq 0.5); q2: 2 and 2 (sq 0).
    {"EvenerSplitBreaksTheTie",
     {{"q1", "e1", "P"},
      {"q1", "e1", "Q"},
      {"q1", "e2", "R"},
      {"q2", "e3", "P"},
      {"q2", "e3", "Q"},
      {"q2", "e4", "R"},
      {"q2", "e4", "S"}},
     {},
     {"start"},
     "q2",
     "q2"},
    // Equal on xq and sq: the smaller record number, whatever the titles.
    {"FullTieGoesToTheSmallerRecordNumber",
     {{"b", "e3", "P"},
      {"b", "e4", "Q"},
      {"b", "e4", "R"},
      {"a", "e1", "P"},
      {"a", "e2", "Q"},
      {"a", "e2", "R"}},
     {},
     {"start", "best"},
     "b b",
     "b b"},
    // q1's open links all show e1 (xq 1): proposed only once q2 is skipped.
    {"OneExampleQuestionOnlyWhenNothingBetter",
     {{"q1", "e1", "P"}, {"q1", "e1", "Q"}, {"q2", "e2", "P"}, {"q2", "e3", "Q"}},
     {},
     {"start", "skip q2"},
     "q2 q1",
     "q2 apart"},
    {"AnsweredAndSkippedQuestionsAreNotProposed",
     {{"q1", "e1", "P"},
      {"q1", "e2", "Q"},
      {"q1", "e2", "R"},
      {"q2", "e3", "P"},
      {"q2", "e4", "Q"},
      {"q2", "e5", "R"},
      {"q3", "e6", "P"},
      {"q3", "e7", "Q"}},
     {},
     {"start", "skip q2", "answer q3 e6", "answer q1 e1"},
     "q2 q3 q1 warn",
     "q2 q1 q1 identified:P"},
    // Answering q2 eliminates Q and R; clearing q2 reopens all its links,
    // theirs included, so it is counted with three examples again.
    {"ClearedQuestionIsACandidateAgainWithEliminatedSolutions",
     {{"q1", "e1", "P"},
      {"q1", "e2", "Q"},
      {"q2", "e3", "P"},
      {"q2", "e4", "Q"},
      {"q2", "e5", "R"}},
     {},
     {"start", "answer q2 e3", "clear q2"},
     "q2 q1 q2",
     "q2 identified:P identified:P"},
    {"NoOpenLinkLeftWarnsAndKeepsTheDisplay",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}},
     {},
     {"start", "answer q e1", "best"},
     "q warn warn",
     "q identified:P identified:P"},
    // The only open link names no question.
    {"OpenLinksThatNameNoQuestionLeaveNoQuestion",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}},
     {"insert into link (qst, sub, sol) select 999, 0, recno from info where title = 'P'"},
     {"start", "answer q e1", "best"},
     "q warn warn",
     "q identified:P identified:P"},
    // Open links whose question field names a solution (P) rank above q but
    // propose no question, before and after q is answered.
    {"OpenLinksThatNameASolutionLeaveNoQuestion",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}},
     {"insert into info (which, title) values (0, 'R')",
      "insert into link (qst, sub, sol) select p.recno, n.sub, r.recno from info p, info r,"
      " (select 1 as sub union all select 2 union all select 3) n"
      " where p.title = 'P' and r.title = 'R'"},
     {"start", "answer q e1"},
     "q warn",
     "q apart"},
    // With the fewest-left rule, "apart" where the key's own ranking would
    // propose questions that separate nothing, "identified" with the one
    // solution left. P and Q show the same example everywhere.
    {"IndistinctSolutionsSayTheyCannotBeToldApart",
     {{"q", "e1", "P"}, {"q", "e1", "Q"}, {"q", "e2", "R"}, {"r", "e3", "P"}, {"r", "e3", "Q"}},
     {},
     {"start", "answer q e1"},
     "q r",
     "q apart"},
    {"OneSolutionLeftIsIdentified",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}, {"r", "e4", "Q"}},
     {},
     {"start", "answer q e1", "best"},
     "q r r",
     "q identified:P identified:P"},
    // After every question is answered or skipped two solutions remain.
    {"NoOpenLinkWithSolutionsLeftSaysTheyCannotBeToldApart",
     {{"q", "e1", "P"}, {"q", "e1", "Q"}, {"q", "e2", "R"}, {"r", "e3", "P"}, {"r", "e4", "Q"}},
     {},
     {"start", "skip r", "answer q e1"},
     "r q warn",
     "q q apart"},
};

void PrintTo(const BestCase& c, std::ostream* os) { *os << c.name; }

// Each case through the stored queries and through the run held in memory
// (whose states the key gets behind it, complete when the test reads them).
class BestCases : public ::testing::TestWithParam<std::tuple<BestCase, run::RunMode>> {};

// BestRule SPREAD, and every value other than FEWEST, choose by the key's own
// ranking; an empty value is what a missing key reads as.
TEST_P(BestCases, ProposeInThisOrder) {
    const BestCase& c = std::get<0>(GetParam());
    for (const char* rule : {"SPREAD", "fewest", "FEWEST1", "", "FEWEST"}) {
        RuleRun fixture(c.links, rule, std::get<1>(GetParam()), c.setupSql);
        TestKey& key = fixture.key;
        RunDriver& run = fixture.run();
        run.steps(c.steps);
        EXPECT_EQ(std::string(rule) == "FEWEST" ? c.fewest : c.spread, run.proposals())
            << "BestRule=" << rule;
        EXPECT_FALSE(key.db().tableExists("tmp1"));
        EXPECT_FALSE(key.db().tableExists("tmp2"));
        EXPECT_TRUE(run.settings.messages.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Best, BestCases, inBothModes(kCases), caseAndModeName);

TEST(Best, ProposalNamesTheQuestionAndChangesNothing) {
    TestKey key({{"q1", "e1", "P"}, {"q1", "e2", "Q"}, {"q2", "e3", "P"}});
    RunDriver run(key);
    run.step("start");
    std::string before = key.dump();
    run::RunOutcome out = run.step("best");
    ASSERT_TRUE(out.question);
    EXPECT_EQ((run::ProposedQuestion{key.rn("q1"), "q1"}), *out.question);
    EXPECT_EQ(before, key.dump());
}

TEST(Best, QuestionWithoutTitleIsProposedWithEmptyTitle) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}});
    key.db().exec("update info set title = null where which");
    run::RunEngine engine(key.db());
    EXPECT_EQ((run::ProposedQuestion{key.rn("q"), ""}), engine.bestQuestion());
}

}  // namespace
}  // namespace tarsel::testing
