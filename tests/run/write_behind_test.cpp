// The run held in memory writes the key behind its results: what the key
// holds between and during the writing, every other reader finding current
// states, record lists reading them from the run without waiting, changes
// made elsewhere reloading the run, and batches that land whole or not at
// all.
#include <gtest/gtest.h>

#include "keydb/record_list.h"
#include "keydb/run_states.h"
#include "run/memory_run.h"
#include "run/state_writer.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

using run::RunMode;

// Every tof, read without setting off the use hook: what the key's rows hold
// at this moment, written or not.
std::string rawStates(keydb::KeyDatabase& db) {
    keydb::KeyDatabase::AsStored pause(db);
    std::string out;
    keydb::forEachLinkState(db,
                            [&](const keydb::LinkStateRow& l) { out += std::to_string(l.tof); });
    for (const keydb::InfoStateRow& r : keydb::readInfoStates(db))
        out += " " + std::to_string(r.answ1);
    return out;
}

const std::initializer_list<TestKey::Link> kKey = {
    {"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}, {"r", "e3", "P"}, {"r", "e4", "R"}};

TEST(WriteBehind, TheKeyGetsTheStatesAfterTheResultAndReadersCompleteTheWriting) {
    TestKey key(kKey);
    key.db().exec("update link set tof = 3");
    RunDriver run(key, RunMode::InMemory);
    run.step("start");
    // The result is there, the key not yet.
    EXPECT_EQ("Sol = 3, Qst = 2", run.labels());
    EXPECT_EQ("33333", rawStates(key.db()).substr(0, 5));
    EXPECT_TRUE(run.session().writePending());
    // Another reader of the key completes the writing first.
    EXPECT_EQ("q/e1/P=0 q/e2/Q=0 q/e1/R=0 r/e3/P=0 r/e4/R=0", key.states());
    EXPECT_FALSE(run.session().writePending());
    run.step("answer q e1");
    EXPECT_TRUE(run.session().writePending());
    while (run.session().writeSome(std::chrono::microseconds(1))) {
    }
    EXPECT_EQ("12100", rawStates(key.db()).substr(0, 5));
    EXPECT_EQ("q/e1/P=1 q/e2/Q=2 q/e1/R=1 r/e3/P=0 r/e4/R=0", key.states());
    EXPECT_EQ("q=e1 P=1 Q=2 R=1 r=0", key.answers());
}

TEST(WriteBehind, RecordListsReadTheRunsStatesWithoutWaiting) {
    TestKey key(kKey);
    RunDriver run(key, RunMode::InMemory);
    auto links = keydb::RecordList::openQuery(key.db(), "lnkset");
    auto solutions = keydb::RecordList::openQuery(key.db(), "solset");
    run.steps({"start", "answer q e2"});
    ASSERT_TRUE(run.session().writePending());
    std::string tof;
    for (links->moveFirst(); !links->eof(); links->moveNext())
        tof += std::to_string(links->intField("tof"));
    std::string answ1;
    for (solutions->moveFirst(); !solutions->eof(); solutions->moveNext())
        answ1 += solutions->textField("title") + "=" +
                 std::to_string(solutions->intField("answ1")) + " ";
    // lnkset is by question, then example: q/e1/P, q/e1/R, q/e2/Q, r/e3/P, r/e4/R.
    EXPECT_EQ("22122", tof);
    EXPECT_EQ("P=2 Q=1 R=2 ", answ1);
    EXPECT_TRUE(run.session().writePending());
}

// A key that is only read: the run goes on in memory, the list windows show
// its states, and the key keeps those it had.
TEST(WriteBehind, WithWritingOffTheKeyKeepsItsStatesAndTheListsShowTheRuns) {
    TestKey key(kKey);
    RunDriver run(key, RunMode::InMemoryUnwritten);
    auto links = keydb::RecordList::openQuery(key.db(), "lnkset");
    run.steps({"start", "answer q e2"});
    EXPECT_EQ("Sol = 1, Qst = 1", run.labels());
    EXPECT_FALSE(run.session().writePending());
    std::string tof;
    for (links->moveFirst(); !links->eof(); links->moveNext())
        tof += std::to_string(links->intField("tof"));
    EXPECT_EQ("22122", tof);
    run.session().finishWriting();
    EXPECT_EQ("q/e1/P=0 q/e2/Q=0 q/e1/R=0 r/e3/P=0 r/e4/R=0", key.states());
    EXPECT_EQ("q=0 P=0 Q=0 R=0 r=0", key.answers());
}

// What is left is the run's, not what the key still holds: the one solution
// left is named, whether the key is written or only read.
TEST(WriteBehind, TheSolutionsLeftAreTheRunsWithWritingOnOrOff) {
    for (RunMode mode : {RunMode::InMemory, RunMode::InMemoryUnwritten}) {
        SCOPED_TRACE(mode == RunMode::InMemory ? "written" : "only read");
        TestKey key(kKey);
        RunDriver run(key, mode);
        run.settings.values["BestRule"] = "FEWEST";
        run.settings.values["AutoBestQuestion"] = "ON";
        run.settings.values["WarnNoQuestions"] = "ON";
        run.steps({"start", "answer q e2"});
        EXPECT_EQ("q identified:Q", run.proposals());
        std::string left;
        for (const run::NamedRecord& s : run.session().backEnd().possibleSolutions())
            left += s.title + " ";
        EXPECT_EQ("Q ", left);
    }
}

TEST(WriteBehind, ChangesMadeElsewhereAreSeenByTheNextOperation) {
    TestKey key(kKey);
    RunDriver run(key, RunMode::InMemory);
    run.steps({"start", "answer q e1"});
    // Record maintenance outside the run: a new solution with a link on r.
    key.link("r", "e3", "S");
    run.steps({"stop", "start"});
    EXPECT_EQ("Sol = 4, Qst = 2", run.labels());
    run.step("answer r e3");
    EXPECT_EQ("q/e1/P=0 q/e2/Q=0 q/e1/R=2 r/e3/P=1 r/e4/R=2 r/e3/S=1", key.states());
}

TEST(WriteBehind, ABatchCutOffLeavesTheStatesOfTheLastWrittenOperation) {
    TempDir dir;
    const auto path = dir / "key.mdb";
    std::string afterStart;
    {
        auto db = keydb::KeyDatabase::create(path);
        for (int s = 0; s < 600; ++s) {
            db->exec("insert into info (which, title) values (0, ?)", {"S" + std::to_string(s)});
        }
        db->exec("insert into info (which, title) values (-1, 'q')");
        const std::int64_t q = db->lastInsertRowid();
        db->exec("insert into subi (subno, text) values (?, 'a'), (?, 'b')", {q, q});
        db->exec(
            "insert into link (qst, sub, sol) select ?, 1 + recno % 2, recno from info "
            "where not which",
            {q});
        run::MemoryRun memory = run::MemoryRun::load(*db);
        run::StateWriter writer(*db, memory);
        memory.start();
        memory.markDB(q, 1);
        writer.changed();
        writer.complete();
        afterStart = rawStates(*db);
        memory.start();
        writer.changed();
        // Part of the batch is written, then the writer goes away unfinished.
        writer.writeSome(std::chrono::microseconds(0));
        ASSERT_TRUE(writer.pending());
    }
    auto db = keydb::KeyDatabase::open(path);
    EXPECT_EQ(afterStart, rawStates(*db));
    EXPECT_NE(std::string::npos, afterStart.find('2'));
}

}  // namespace
}  // namespace tarsel::testing
