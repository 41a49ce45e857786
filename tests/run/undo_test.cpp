// Taking a step back, doing it again and forgetting an earlier answer: each
// replays the run from Start with the steps that remain, so every state
// equals that of the run that never had the step (or always had it), in
// memory and in the key once written. The list of steps is kept in the key
// with the run, and a key whose states someone else changed starts a new one.
#include <gtest/gtest.h>

#include "keydb/run_states.h"
#include "keydb/run_steps.h"
#include "run/memory_back_end.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

// q: e1 for P and R, e2 for Q; r: e3 for P and Q, e4 for R; s: the branch
// examples b1 (P) and b2 (Q, R) of its example sb; t: e5 for P, Q and R.
const std::initializer_list<TestKey::Link> kLinks = {
    {"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}, {"r", "e3", "P"},
    {"r", "e3", "Q"}, {"r", "e4", "R"}, {"s", "b1", "P"}, {"s", "b2", "Q"},
    {"s", "b2", "R"}, {"t", "e5", "P"}, {"t", "e5", "Q"}, {"t", "e5", "R"}};

void makeBranch(TestKey& key) {
    const run::RecNo sb = key.example("s", "sb");
    key.db().exec("update subi set lnkgo = recno where recno = ?", {sb});
    key.db().exec("update subi set lnkno = ? where recno in (?, ?)",
                  {sb, key.rn("b1"), key.rn("b2")});
}

struct UndoCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> same;  // the run that never had the step
    bool lastRefused;               // the last step does nothing
};

const UndoCase kCases[] = {
    {"UndoAfterAnAnswer",
     {"start", "answer q e1", "answer r e3", "undo"},
     {"start", "answer q e1"},
     false},
    {"UndoAfterASkip", {"start", "answer r e3", "skip q", "undo"}, {"start", "answer r e3"}, false},
    // The clear reopened q's links, the solutions q eliminated stayed so.
    {"UndoAfterAClear",
     {"start", "answer q e1", "clear q", "undo"},
     {"start", "answer q e1"},
     false},
    {"UndoAfterABranchAnswer",
     {"start", "answer q e1", "answer s b2", "undo"},
     {"start", "answer q e1"},
     false},
    {"UndoBackToStart", {"start", "answer q e1", "skip r", "undo", "undo"}, {"start"}, false},
    {"UndoPastStartIsRefused", {"start", "answer q e1", "undo", "undo"}, {"start"}, true},
    {"UndoWithoutAStartIsRefused", {"undo"}, {}, true},
    {"RedoAfterUndo",
     {"start", "answer q e1", "answer r e3", "undo", "redo"},
     {"start", "answer q e1", "answer r e3"},
     false},
    {"RedoTwice",
     {"start", "answer q e1", "clear q", "undo", "undo", "redo", "redo"},
     {"start", "answer q e1", "clear q"},
     false},
    {"RedoWithNothingTakenBackIsRefused",
     {"start", "answer q e1", "redo"},
     {"start", "answer q e1"},
     true},
    {"ANewStepEndsRedo",
     {"start", "answer q e1", "undo", "skip r", "redo"},
     {"start", "skip r"},
     true},
    {"StartEndsTheList", {"start", "answer q e1", "start", "undo"}, {"start"}, true},
    {"ForgetTheFirstOfThreeAnswers",
     {"start", "answer q e2", "answer r e3", "answer t e5", "forget q"},
     {"start", "answer r e3", "answer t e5"},
     false},
    // Q was eliminated by q e2's solutions; forgetting it brings Q back.
    {"ForgetTheMiddleAnswer",
     {"start", "answer q e1", "answer r e3", "answer s b1", "forget r"},
     {"start", "answer q e1", "answer s b1"},
     false},
    {"ForgetKeepsTheSkipsAndClears",
     {"start", "skip t", "answer q e1", "clear q", "answer r e3", "forget q"},
     {"start", "skip t", "clear q", "answer r e3"},
     false},
    {"ForgetAChangedAnswerForgetsBoth",
     {"start", "answer q e1", "clear q", "answer q e2", "answer r e3", "forget q"},
     {"start", "clear q", "answer r e3"},
     false},
    {"ForgetAnUnansweredQuestionIsRefused",
     {"start", "answer q e1", "forget r"},
     {"start", "answer q e1"},
     true},
    {"UndoAfterForgetBringsNothingBack",
     {"start", "answer q e1", "answer r e3", "forget q", "undo"},
     {"start"},
     false},
};

void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }

// Every state of the key, as the file holds it.
std::string fileStates(TestKey& key) {
    keydb::KeyDatabase::AsStored asTheFileHoldsIt(key.db());
    return key.dump();
}

// The states of the run in memory, in the order of fileStates' rows.
std::string memoryStates(run::MemoryRun& m) {
    std::string out;
    for (run::MemoryRun::Index k = 0; k < m.infoCount(); ++k)
        out += std::to_string(m.answ1(k)) + "/" + std::to_string(m.answ2(k)) + " ";
    for (std::uint8_t t : m.linkStates()) out += std::to_string(t);
    return out;
}

std::string keyStates(TestKey& key) {
    std::string out;
    for (const keydb::InfoStateRow& r : keydb::readInfoStates(key.db()))
        out += std::to_string(r.answ1) + "/" + std::to_string(r.answ2) + " ";
    keydb::forEachLinkState(key.db(),
                            [&](const keydb::LinkStateRow& l) { out += std::to_string(l.tof); });
    return out;
}

class UndoCases : public ::testing::TestWithParam<std::tuple<UndoCase, run::RunMode>> {};

TEST_P(UndoCases, EqualTheRunThatNeverHadTheStep) {
    const auto& [c, mode] = GetParam();
    TestKey key(kLinks), reference(kLinks);
    makeBranch(key);
    makeBranch(reference);
    RunDriver run(key, mode), same(reference);
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) run.step(c.steps[i]);
    const run::RunOutcome last = run.step(c.steps.back());
    EXPECT_EQ(!c.lastRefused, last.recorded);
    same.steps(c.same);

    EXPECT_EQ(same.session().counts(), run.session().counts());
    for (run::BestRule rule : {run::BestRule::Spread, run::BestRule::FewestLeft})
        EXPECT_EQ(same.session().bestChoice(rule), run.session().bestChoice(rule));
    if (!c.lastRefused) {
        EXPECT_EQ(same.labels(), run.labels());
        EXPECT_EQ(same.display(), run.display());
    }
    if (mode == run::RunMode::InMemory) {
        auto& memory = static_cast<run::MemoryBackEnd&>(run.session().backEnd()).run();
        EXPECT_EQ(keyStates(reference), memoryStates(memory));
    }
    run.session().finishWriting();
    EXPECT_EQ(fileStates(reference), fileStates(key));
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoCases, inBothModes(kCases), caseAndModeName);

// The list survives closing and opening the key: a new session (the
// tool's next command, the program after reopening) takes the step back.
TEST(Undo, TheListIsKeptWithTheKey) {
    for (run::RunMode first : {run::RunMode::StoredQueries, run::RunMode::InMemory}) {
        for (run::RunMode second : {run::RunMode::StoredQueries, run::RunMode::InMemory}) {
            TestKey key(kLinks), reference(kLinks);
            {
                RunDriver run(key, first);
                run.steps({"start", "answer q e1", "answer r e3", "undo"});
            }
            RunDriver again(key, second), same(reference);
            again.steps({"redo", "undo", "undo"});
            EXPECT_TRUE(again.session().steps().anchored());
            EXPECT_FALSE(again.session().steps().canUndo());
            EXPECT_TRUE(again.session().steps().canRedo());
            again.step("redo");
            same.steps({"start", "answer q e1"});
            again.session().finishWriting();
            EXPECT_EQ(fileStates(reference), fileStates(key));
        }
    }
}

TEST(Undo, AKeyWhoseStatesSomeoneElseChangedStartsANewList) {
    for (run::RunMode mode : {run::RunMode::StoredQueries, run::RunMode::InMemory}) {
        TestKey key(kLinks);
        {
            RunDriver run(key, mode);
            run.steps({"start", "answer q e1", "answer r e3"});
        }
        key.db().exec("update link set tof = 0 where tof = 2");
        RunDriver again(key, mode);
        EXPECT_FALSE(again.step("undo").recorded);
        EXPECT_FALSE(again.session().steps().anchored());
        // Steps from there on are not taken back either: the run's
        // beginning is unknown until the next Start.
        again.step("answer t e5");
        EXPECT_FALSE(again.step("undo").recorded);
        again.steps({"start", "answer q e2", "undo"});
        EXPECT_EQ("P,Q,R", key.remaining());
    }
}

}  // namespace
}  // namespace tarsel::testing
