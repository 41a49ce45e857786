// Answers, skips, clears and restarts on small keys: which solutions remain,
// each link's state, each record's answ1 and the count labels afterwards.
#include <gtest/gtest.h>

#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

struct RunCase {
    const char* name;
    std::vector<TestKey::Link> links;  // (question, example, solution)
    std::vector<TestKey::Link> extra;  // {"example", owner, name} or {"solution", name, ""}
    std::vector<std::string> steps;
    const char* remaining;
    const char* states;   // question/example/solution=tof, per link
    const char* answers;  // record=answ1, per info row
    const char* labels;
};

// P, Q and R on question q; the shape most cases start from.
const std::vector<TestKey::Link> kPqr = {{"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}};

const RunCase kCases[] = {
    {"ChosenExampleKeepsItsSolutionsAndEliminatesTheOthers",
     kPqr,
     {},
     {"start", "answer q e1"},
     "P,R",
     "q/e1/P=1 q/e2/Q=2 q/e1/R=1",
     "q=e1 P=1 Q=2 R=1",
     "Sol = 2, Qst = 0"},
    {"SolutionNotDescribedForTheQuestionIsUntouched",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "S"}, {"r", "e4", "P"}},
     {},
     {"start", "answer q e1"},
     "P,S",
     "q/e1/P=1 q/e2/Q=2 r/e3/S=0 r/e4/P=0",
     "q=e1 P=1 Q=2 r=0 S=0",
     "Sol = 2, Qst = 1"},
    {"UndescribedSolutionWithoutLinksStaysPossible",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}},
     {{"solution", "S", ""}},
     {"start", "answer q e2"},
     "Q,S",
     "q/e1/P=2 q/e2/Q=1",
     "q=e2 P=2 Q=1 S=0",
     "Sol = 2, Qst = 0"},
    {"ExampleNoSolutionShowsEliminatesEveryDescribedSolution",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}},
     {{"example", "q", "e3"}},
     {"start", "answer q e3"},
     "",
     "q/e1/P=2 q/e2/Q=2",
     "q=e3 P=2 Q=2",
     "Sol = 0, Qst = 0"},
    {"SolutionWithTwoExamplesOfTheQuestionBecomesTrueOnBoth",
     {{"q", "e1", "P"}, {"q", "e2", "P"}, {"q", "e2", "Q"}},
     {},
     {"start", "answer q e1"},
     "P",
     "q/e1/P=1 q/e2/P=1 q/e2/Q=2",
     "q=e1 P=1 Q=2",
     "Sol = 1, Qst = 0"},
    {"ReansweringNarrowsFurtherAndOverwritesTheAnswer",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}, {"q", "e3", "R"}},
     {},
     {"start", "answer q e1", "answer q e3"},
     "R",
     "q/e1/P=2 q/e2/Q=2 q/e1/R=1 q/e3/R=1",
     "q=e3 P=2 Q=2 R=1",
     "Sol = 1, Qst = 0"},
    {"AnswerAfterSkipEliminatesButLeavesSkippedLinks",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}, {"r", "e4", "Q"}},
     {},
     {"start", "skip q", "answer q e1"},
     "P",
     "q/e1/P=3 q/e2/Q=2 r/e3/P=0 r/e4/Q=2",
     "q=e1 P=0 Q=2 r=0",
     "Sol = 1, Qst = 1"},
    {"ClearAfterAnswerReopensLinksButKeepsEliminationAndAnswer",
     {{"q", "e1", "P"},
      {"q", "e2", "Q"},
      {"q", "e1", "R"},
      {"r", "e3", "P"},
      {"r", "e4", "Q"},
      {"r", "e3", "R"}},
     {},
     {"start", "answer q e1", "clear q"},
     "P,R",
     "q/e1/P=0 q/e2/Q=0 q/e1/R=0 r/e3/P=0 r/e4/Q=2 r/e3/R=0",
     "q=e1 P=1 Q=2 R=1 r=0",
     "Sol = 2, Qst = 1"},
    // Q, eliminated by the first answer, shows the second one: true on q, false
    // elsewhere, and eliminated it stays.
    {"AnswerAfterClearLeavesAnEliminatedSolutionEliminated",
     {{"q", "e1", "P"},
      {"q", "e2", "Q"},
      {"q", "e1", "R"},
      {"r", "e3", "P"},
      {"r", "e4", "Q"},
      {"r", "e3", "R"}},
     {},
     {"start", "answer q e1", "clear q", "answer q e2"},
     "",
     "q/e1/P=2 q/e2/Q=1 q/e1/R=2 r/e3/P=2 r/e4/Q=2 r/e3/R=2",
     "q=e2 P=2 Q=2 R=2 r=0",
     "Sol = 0, Qst = 1"},
    {"SkipChangesNoAnswerAndNoCount",
     {{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}, {"r", "e4", "Q"}},
     {},
     {"start", "answer q e1", "skip r"},
     "P",
     "q/e1/P=1 q/e2/Q=2 r/e3/P=3 r/e4/Q=3",
     "q=e1 P=1 Q=2 r=0",
     "Sol = 1, Qst = 1"},
    {"StopKeepsTheStatesAndEmptiesTheLabels",
     kPqr,
     {},
     {"start", "answer q e1", "stop"},
     "P,R",
     "q/e1/P=1 q/e2/Q=2 q/e1/R=1",
     "q=e1 P=1 Q=2 R=1",
     ""},
    {"StopThenStartForgetsThePreviousRun",
     kPqr,
     {},
     {"start", "answer q e1", "stop", "start"},
     "P,Q,R",
     "q/e1/P=0 q/e2/Q=0 q/e1/R=0",
     "q=0 P=0 Q=0 R=0",
     "Sol = 3, Qst = 1"},
    {"AnswerToASolutionDoesNothing",
     kPqr,
     {},
     {"start", "answer P e1"},
     "P,Q,R",
     "q/e1/P=0 q/e2/Q=0 q/e1/R=0",
     "q=0 P=0 Q=0 R=0",
     "Sol = 3, Qst = 1"},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Each case through the stored queries and through the run held in memory
// (whose states the key gets behind it, complete when the test reads them).
class RunCases : public ::testing::TestWithParam<std::tuple<RunCase, run::RunMode>> {};

TEST_P(RunCases, LeaveTheKeyInThisState) {
    const RunCase& c = std::get<0>(GetParam());
    TestKey key;
    for (const TestKey::Link& l : c.links) key.link(l[0], l[1], l[2]);
    for (const TestKey::Link& x : c.extra) {
        if (std::string(x[0]) == "example") key.example(x[1], x[2]);
        if (std::string(x[0]) == "solution") key.solution(x[1]);
    }
    RunDriver run(key, std::get<1>(GetParam()));
    run.steps(c.steps);
    EXPECT_EQ(c.remaining, key.remaining());
    EXPECT_EQ(c.states, key.states());
    EXPECT_EQ(c.answers, key.answers());
    EXPECT_EQ(c.labels, run.labels());
}

INSTANTIATE_TEST_SUITE_P(Run, RunCases, inBothModes(kCases), caseAndModeName);

TEST(Run, StartResetsAnsw2AndEveryStateWhateverTheKeyHolds) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}, {"r", "e4", "Q"}});
    key.db().exec("update info set answ1 = 2, answ2 = 9; update link set tof = 3");
    RunDriver run(key);
    run.step("start");
    EXPECT_EQ("q/e1/P=0 q/e2/Q=0 r/e3/P=0 r/e4/Q=0", key.states());
    EXPECT_EQ(0, key.db().scalar("select count(*) from info where answ1 <> 0 or answ2 <> 0"));
}

TEST(Run, WithAutoCountOffTheLabelsStayEmptyAllRun) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}, {"r", "e4", "Q"}});
    RunDriver run(key);
    run.settings.values["AutoCount"] = "OFF";
    for (const char* s : {"start", "answer q e1", "skip r", "clear r", "best"}) {
        run::RunOutcome out = run.step(s);
        EXPECT_FALSE(out.counts) << s;
    }
    EXPECT_EQ("", run.labels());
}

}  // namespace
}  // namespace tarsel::testing
