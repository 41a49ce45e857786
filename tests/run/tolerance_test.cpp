// A tolerance of mismatches: a solution is eliminated only once more answered
// questions that describe it disagree with it than the tolerance allows. The
// right taxon survives as many wrong answers as the tolerance and no more;
// the solutions kept say how many mismatches they have; the key's states are
// those a run of the stored queries reads (a solution eliminated has answ1
// 2, the others not); and a tolerance changed during a run, an undo or a
// forget give exactly the run that had the tolerance and the steps from its
// Start, in memory and in the key once written.
#include "run/tolerance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "keydb/key_database.h"
#include "keydb/run_steps.h"
#include "run/memory_back_end.h"
#include "run/run_engine.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

// Four solutions, each question splitting them two ways; P's own answers are
// q qa, r ra, t ta, u ua.
const std::initializer_list<TestKey::Link> kLinks = {
    {"q", "qa", "P"}, {"q", "qa", "Q"}, {"q", "qb", "R"}, {"q", "qb", "S"},
    {"r", "ra", "P"}, {"r", "rb", "Q"}, {"r", "ra", "R"}, {"r", "rb", "S"},
    {"t", "ta", "P"}, {"t", "tb", "Q"}, {"t", "tb", "R"}, {"t", "ta", "S"},
    {"u", "ua", "P"}, {"u", "ub", "Q"}, {"u", "ub", "R"}, {"u", "ub", "S"}};

struct ToleranceCase {
    const char* name;
    std::vector<std::string> steps;
    // The solutions still possible with their mismatches ("P:1,Q:0").
    const char* left;
    // The run that had the tolerance and the steps from its Start; empty: the
    // steps themselves, as one run.
    std::vector<std::string> same;
};

const ToleranceCase kCases[] = {
    {"NoWrongAnswer", {"start", "answer q qa", "answer r ra", "answer t ta"}, "P:0", {}},
    {"OneWrongWithoutTolerance",
     {"start", "answer q qa", "answer r rb", "answer t ta", "answer u ua"},
     "",
     {}},
    {"OneWrongToleranceOne",
     {"tolerance 1", "start", "answer q qa", "answer r rb", "answer t ta", "answer u ua"},
     "P:1",
     {}},
    {"TwoWrongToleranceOne",
     {"tolerance 1", "start", "answer q qa", "answer r rb", "answer t tb", "answer u ua"},
     "Q:1",
     {}},
    {"TwoWrongToleranceTwo",
     {"tolerance 2", "start", "answer q qa", "answer r rb", "answer t tb", "answer u ua"},
     "P:2,Q:1",
     {}},
    {"OneWrongToleranceTwo",
     {"tolerance 2", "start", "answer q qa", "answer r rb", "answer t ta", "answer u ua"},
     "P:1,Q:2,S:2",
     {}},
    // Each lacked one of the two answers: one mismatch each, not two.
    {"AQuestionAnsweredTwiceCountsOnce",
     {"tolerance 1", "start", "answer q qa", "answer q qb", "answer r ra"},
     "P:1,R:1",
     {}},
    {"SkipsAndClearsCountNothing",
     {"tolerance 1", "start", "answer q qa", "skip r", "clear q"},
     "P:0,Q:0,R:1,S:1",
     {}},
    {"ATolerancePutUpDuringARunReplaysIt",
     {"start", "answer q qa", "answer r rb", "tolerance 1", "answer t ta"},
     "P:1,Q:1,S:1",
     {"tolerance 1", "start", "answer q qa", "answer r rb", "answer t ta"}},
    {"AToleranceTakenDownDuringARunReplaysIt",
     {"tolerance 2", "start", "answer q qa", "answer r rb", "tolerance 0", "skip u"},
     "Q:0",
     {"start", "answer q qa", "answer r rb", "skip u"}},
    {"UndoUnderTolerance",
     {"tolerance 1", "start", "answer q qa", "answer r rb", "answer t tb", "undo"},
     "P:1,Q:0,S:1",
     {"tolerance 1", "start", "answer q qa", "answer r rb"}},
    {"ForgetTheWrongAnswer",
     {"tolerance 1", "start", "answer q qa", "answer r rb", "answer t tb", "forget r"},
     "P:1,Q:0,R:1",
     {"tolerance 1", "start", "answer q qa", "answer t tb"}},
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

// The solutions still possible in the key, with the run's mismatches.
std::string left(TestKey& key, run::RunSession& session) {
    std::map<run::RecNo, int> mismatches;
    for (const auto& [solution, count] : session.mismatches()) mismatches.emplace(solution, count);
    std::string out;
    std::string names = key.remaining();
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find(',', at), names.size());
        const std::string name = names.substr(at, end - at);
        out += (out.empty() ? "" : ",") + name + ":" + std::to_string(mismatches[key.rn(name)]);
        at = end + 1;
    }
    return out;
}

std::string fileStates(TestKey& key) {
    keydb::KeyDatabase::AsStored asTheFileHoldsIt(key.db());
    return key.dump();
}

class ToleranceCases : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceCases, KeepTheRightSolutionsAndWriteWhatTheStoredQueriesRead) {
    const ToleranceCase& c = GetParam();
    TestKey key(kLinks), reference(kLinks);
    RunDriver run(key, run::RunMode::InMemory);
    run.steps(c.steps);
    RunDriver same(reference, run::RunMode::InMemory);
    same.steps(c.same.empty() ? c.steps : c.same);

    EXPECT_EQ(c.left, left(key, run.session()));
    EXPECT_EQ(same.session().counts(), run.session().counts());
    EXPECT_EQ(same.session().mismatches(), run.session().mismatches());
    for (run::BestRule rule :
         {run::BestRule::Spread, run::BestRule::FewestLeft, run::BestRule::LookAhead})
        EXPECT_EQ(same.session().bestChoice(rule), run.session().bestChoice(rule));

    // The stored queries read the key's states as the run left them.
    run.session().finishWriting();
    same.session().finishWriting();
    EXPECT_EQ(fileStates(reference), fileStates(key));
    run::RunEngine engine(key.db());
    EXPECT_EQ(run.session().counts(), engine.counts());
    EXPECT_EQ(run.session().bestChoice(run::BestRule::Spread),
              engine.bestQuestion(run::BestRule::Spread));
}

INSTANTIATE_TEST_SUITE_P(Tolerance, ToleranceCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key keeps the tolerance with the run's steps: a new session with the
// same tolerance counts the mismatches again, one with another replays.
TEST(Tolerance, IsKeptWithTheRunInTheKey) {
    TestKey key(kLinks);
    {
        RunDriver run(key, run::RunMode::InMemory);
        run.steps({"tolerance 1", "start", "answer q qa", "answer r rb"});
    }
    EXPECT_EQ(1, keydb::readRunSteps(key.db())->tolerance);
    {
        RunDriver again(key, run::RunMode::InMemory);
        again.step("tolerance 1");
        EXPECT_EQ("P:1,Q:0,S:1", left(key, again.session()));
    }
    // Over the stored queries, with no tolerance: replayed without one.
    RunDriver plain(key);
    plain.step("skip t");
    EXPECT_EQ("Q", key.remaining());
    EXPECT_EQ(0, keydb::readRunSteps(key.db())->tolerance);
    plain.step("undo");
    EXPECT_EQ("Q", key.remaining());
}

// A settings value that is no whole number is no tolerance.
TEST(Tolerance, OnlyAWholeNumberIsATolerance) {
    struct Case {
        const char* text;
        int tolerance;
    };
    for (const Case& c :
         {Case{"", 0}, Case{"0", 0}, Case{"2", 2}, Case{"02", 2}, Case{"-1", 0}, Case{"1.5", 0},
          Case{"two", 0}, Case{" 1", 0}, Case{"99", 99}, Case{"100", run::kMaxTolerance},
          Case{"99999999999999999999", run::kMaxTolerance}})
        EXPECT_EQ(c.tolerance, run::toleranceFromSetting(c.text)) << c.text;
}

}  // namespace
}  // namespace tarsel::testing
