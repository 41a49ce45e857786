// What the run session reads from the settings and tells its caller to show
// after each operation.
#include <gtest/gtest.h>

#include <sstream>

#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

using run::ListWindow;

// Both questions split the two solutions: e1 and e3 belong to P, e2 and e4 to Q. One answer such
// as q e1 therefore leaves one solution (P) with r still open, so a question remains to propose.
TestKey twoQuestions() {
    return TestKey({{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}, {"r", "e4", "Q"}});
}

// The settings keys each operation reads, in order, with every switch on and
// every list window open. Every operation reads Tolerance first, even one
// that does nothing.
struct ReadCase {
    // Run after a start of its own, so the "start" row is a second start on a run already active.
    const char* step;
    const char* reads;
};

// AutoCount shows up only in the start and answer rows. No row lists WarnNoQuestions, because r or
// q is still open after each step; stop is expected to read nothing at all.
const ReadCase kReads[] = {
    {"start",
     "Tolerance AutoCount AutoBestQuestion BestRule AutoUpdateForms LinkWindow SolutWindow "
     "QuestWindow"},
    {"answer q e1",
     "Tolerance AutoCount AutoBestQuestion BestRule AutoUpdateForms LinkWindow SolutWindow "
     "QuestWindow"},
    {"skip q",
     "Tolerance AutoBestQuestion BestRule AutoUpdateForms LinkWindow SolutWindow QuestWindow"},
    {"clear q",
     "Tolerance AutoBestQuestion BestRule AutoUpdateForms LinkWindow SolutWindow QuestWindow"},
    {"best", "Tolerance BestRule"},
    {"stop", ""},
    {"answer P e1", "Tolerance"},  // not a question
};

TEST(RunSession, ReadsEachSwitchWhereItIsUsed) {
    for (const ReadCase& c : kReads) {
        TestKey key = twoQuestions();
        RunDriver run(key);
        run.step("start");
        // Taking the reads empties the log, so the reads of the start above don't show up in the
        // comparison below.
        run.settings.takeReads();
        run.step(c.step);
        EXPECT_EQ(c.reads, run.settings.takeReads()) << c.step;
    }
}

// The key has a single question. While q is open, best reads no further than BestRule; once q is
// answered nothing is left to propose, and WarnNoQuestions is read right after BestRule, before
// the refill switches.
TEST(RunSession, WarningIsReadOnlyWhenNoQuestionIsLeft) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}});
    RunDriver run(key);
    run.step("start");
    run.settings.takeReads();
    EXPECT_FALSE(run.step("best").warnNoQuestions);
    EXPECT_EQ("Tolerance BestRule", run.settings.takeReads());
    run.step("answer q e1");
    EXPECT_EQ(
        "Tolerance AutoCount AutoBestQuestion BestRule WarnNoQuestions AutoUpdateForms LinkWindow "
        "SolutWindow QuestWindow",
        run.settings.takeReads());
}

// Start and answer each look up the erased AutoCount, which gives two messages for two operations;
// neither outcome carries counts.
TEST(RunSession, MissingSwitchShowsTheMessageEachTimeAndCountsAsOff) {
    TestKey key = twoQuestions();
    RunDriver run(key);
    run.settings.values.erase("AutoCount");
    EXPECT_FALSE(run.step("start").counts);
    EXPECT_FALSE(run.step("answer q e1").counts);
    EXPECT_EQ(2u, run.settings.messages.size());
}

// The comparison is case-sensitive: "on" leaves the start without a proposal although q and r are
// both open.
TEST(RunSession, SwitchOtherThanExactlyOnIsOff) {
    TestKey key = twoQuestions();
    RunDriver run(key);
    run.settings.values["AutoBestQuestion"] = "on";
    EXPECT_FALSE(run.step("start").question);
}

struct RefillCase {
    const char* autoUpdate;
    const char* links;
    const char* solutions;
    const char* questions;
    std::vector<ListWindow> refill;
};

// A window is refilled only when its setting is exactly OPEN, so ICON, CLOSED and lowercase "open"
// all leave it alone. AutoUpdateForms set to OFF overrules three open windows.
const RefillCase kRefills[] = {
    {"ON",
     "OPEN",
     "OPEN",
     "OPEN",
     {ListWindow::Links, ListWindow::Solutions, ListWindow::Questions}},
    {"ON", "OPEN", "ICON", "CLOSED", {ListWindow::Links}},
    {"ON", "CLOSED", "OPEN", "ICON", {ListWindow::Solutions}},
    {"ON", "ICON", "CLOSED", "OPEN", {ListWindow::Questions}},
    {"ON", "open", "", "CLOSED", {}},
    {"OFF", "OPEN", "OPEN", "OPEN", {}},
};

// Start refills too: the windows showed the states it has just reset.
TEST(RunSession, RefillsTheOpenListWindowsAfterStartAnswerSkipAndClear) {
    for (const RefillCase& c : kRefills) {
        for (const char* step : {"start", "answer q e1", "skip r", "clear r"}) {
            TestKey key = twoQuestions();
            RunDriver run(key);
            run.settings.values["AutoUpdateForms"] = c.autoUpdate;
            run.settings.values["LinkWindow"] = c.links;
            run.settings.values["SolutWindow"] = c.solutions;
            run.settings.values["QuestWindow"] = c.questions;
            // The other steps need a run under way; for "start" the call below is itself the first
            // start.
            if (std::string(step) != "start") run.step("start");
            EXPECT_EQ(c.refill, run.step(step).refill)
                << step << " " << c.autoUpdate << " " << c.links << c.solutions << c.questions;
        }
    }
}

// The settings keep their defaults, with every window open, so the empty lists come from the
// operations and not from closed windows.
TEST(RunSession, BestAndStopRefillNothing) {
    TestKey key = twoQuestions();
    RunDriver run(key);
    run.step("start");
    EXPECT_TRUE(run.step("best").refill.empty());
    EXPECT_TRUE(run.step("stop").refill.empty());
}

// Start finds P and Q with q and r open, hence 2 and 2; q e1 rules out Q and closes q, hence 1 and
// 1. The extra parentheses keep the macro from splitting its arguments at the comma inside the
// braces.
TEST(RunSession, OnlyStartAndAnswerCount) {
    TestKey key = twoQuestions();
    RunDriver run(key);
    EXPECT_EQ((run::Counts{2, 2}), run.step("start").counts);
    EXPECT_EQ((run::Counts{1, 1}), run.step("answer q e1").counts);
    EXPECT_FALSE(run.step("skip r").counts);
    EXPECT_FALSE(run.step("clear r").counts);
    EXPECT_FALSE(run.step("best").counts);
    EXPECT_FALSE(run.step("stop").counts);
}

TEST(RunSession, AnswerToANonQuestionRecordsCountsProposesAndRefreshesNothing) {
    TestKey key = twoQuestions();
    RunDriver run(key);
    run.step("start");
    std::string before = key.dump();
    // P is a record but not a question; 0 and 999 are given as bare numbers. The session is called
    // directly because a step's text can only name records by title.
    for (run::RecNo qrn : {key.rn("P"), run::RecNo{0}, run::RecNo{999}}) {
        run::RunOutcome out = run.session().answer(qrn, key.rn("e1"));
        EXPECT_FALSE(out.recorded);
        EXPECT_FALSE(out.counts);
        EXPECT_FALSE(out.question);
        EXPECT_TRUE(out.refill.empty());
        EXPECT_FALSE(out.warnNoQuestions);
    }
    // Compared once after the loop, so a change made by any of the three calls would show.
    EXPECT_EQ(before, key.dump());
}

TEST(RunSession, RunActiveFromStartToStop) {
    TestKey key = twoQuestions();
    RunDriver run(key);
    EXPECT_FALSE(run.session().runActive());
    run.step("start");
    EXPECT_TRUE(run.session().runActive());
    run::RunOutcome out = run.step("stop");
    EXPECT_FALSE(run.session().runActive());
    EXPECT_TRUE(out.clearCounts);
    EXPECT_FALSE(out.question);
}

// Only start puts up a question, so "q" is logged once; a warning from the answer or from best
// would add "warn". The display keeps q because the driver changes it only for a new question or
// an identified solution.
TEST(RunSession, WithWarningOffNoQuestionLeftShowsNothing) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}});
    RunDriver run(key);
    run.settings.values["WarnNoQuestions"] = "OFF";
    run.steps({"start", "answer q e1", "best"});
    EXPECT_EQ("q", run.proposals());
    EXPECT_EQ("q", run.display());
}

}  // namespace
}  // namespace tarsel::testing

namespace tarsel::testing {
namespace {

// What the session says when fewest-left has nothing to propose: the one
// solution left (to put on display, named instead of "No more questions"),
// or the solutions nothing left can tell apart, by title. The key's own
// ranking still says "No more questions" once the open links are gone.
TEST(RunSession, SaysWhatIsLeftWhenTheRuleStops) {
    struct Case {
        const char* rule;
        const char* steps;
        const char* said;
    };
    // With q e1 only P fits. With q e2 both Q and R fit, and r cannot split them since both have
    // e4. SPREAD goes on to ask r although P alone is left, so its case answers r too. In the last
    // case e1 leaves P and e4 then rules it out.
    const Case cases[] = {
        {"FEWEST", "answer q e1", "identified P"},
        {"FEWEST", "answer q e2", "indistinct Q R"},
        {"SPREAD", "answer q e1 answer r e3", "no more questions"},
        {"FEWEST", "answer q e1 answer r e4", "no more questions"},  // none fits
    };
    for (run::RunMode mode : {run::RunMode::StoredQueries, run::RunMode::InMemory}) {
        for (const Case& c : cases) {
            // R is described exactly as Q.
            TestKey key({{"q", "e1", "P"},
                         {"q", "e2", "Q"},
                         {"q", "e2", "R"},
                         {"r", "e3", "P"},
                         {"r", "e4", "Q"},
                         {"r", "e4", "R"}});
            RunDriver run(key, mode);
            run.settings.values["BestRule"] = c.rule;
            run.step("start");
            std::istringstream steps(c.steps);
            // The variable run doesn't hide the namespace here, since lookup of a name before ::
            // ignores variables.
            run::RunOutcome out;
            // Takes three words per step, so each step in the table must have an operation and two
            // titles. Only the outcome of the last step is kept and judged.
            for (std::string op, a, b; steps >> op >> a >> b;)
                out = run.step(op + " " + a + " " + b);
            // Stays empty if no flag is set, which matches none of the cases. The title of an
            // identified solution is read only after checking that one is present.
            std::string said;
            if (out.warnNoQuestions) said = "no more questions";
            if (out.warnIdentified && out.identified) said = "identified " + out.identified->title;
            if (out.warnIndistinct) {
                said = "indistinct";
                for (const run::NamedRecord& s : out.indistinct) said += " " + s.title;
            }
            EXPECT_EQ(c.said, said) << c.rule << " " << c.steps << " " << static_cast<int>(mode);
            EXPECT_FALSE(out.question);
        }
    }
}

}  // namespace
}  // namespace tarsel::testing
