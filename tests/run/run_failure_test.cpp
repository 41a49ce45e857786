// A step that fails in the middle of a run operation: the key is exactly as
// it was before the operation, no scratch table is left behind, and the
// engine's message reaches the caller.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "keydb/key_error.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

struct FailureCase {
    const char* name;
    const char* breakKey;   // SQL run on the key just before the operation
    const char* operation;  // a session step, or "engine" and the engine's own operation
    const char* message;
};

// The command-line tool calls the engine without a session, so each engine
// operation must hold on its own.
void engineStep(TestKey& key, run::RunEngine& engine, const std::string& text) {
    std::istringstream in(text);
    std::string op, a, b;
    in >> op >> a >> b;
    if (op == "start") engine.start();
    if (op == "answer") engine.markDB(key.rn(a), key.rn(b));
    if (op == "best") engine.bestQuestion();
}

const FailureCase kCases[] = {
    {"AnswerWithLeftoverTmp2", "create table tmp2 (x integer)", "answer q e1",
     "table tmp2 already exists"},
    {"AnswerWithLeftoverTmp1", "create table tmp1 (x integer)", "answer q e1",
     "table tmp1 already exists"},
    {"AnswerLackingALateStep", "delete from stored_queries where name = 'mrk_solFalse'",
     "answer q e1", "Stored query 'mrk_solFalse' not found"},
    {"AnswerWhoseBestQuestionFails", "delete from stored_queries where name = 'bq_retrieve'",
     "answer q e1", "Stored query 'bq_retrieve' not found"},
    {"StartLackingZeroL", "delete from stored_queries where name = 'zero_l'", "start",
     "Stored query 'zero_l' not found"},
    {"StartWhoseBestQuestionFails", "delete from stored_queries where name = 'bq_retrieve'",
     "start", "Stored query 'bq_retrieve' not found"},
    {"SkipWhoseBestQuestionFails", "create table tmp1 (x integer)", "skip q",
     "table tmp1 already exists"},
    {"ClearWhoseBestQuestionFails", "delete from stored_queries where name = 'bq_domath'",
     "clear r", "Stored query 'bq_domath' not found"},
    {"BestWithLeftoverTmp2", "create table tmp2 (x integer)", "best", "table tmp2 already exists"},
    {"EngineAnswerLackingALateStep", "delete from stored_queries where name = 'mrk_qst'",
     "engine answer q e1", "Stored query 'mrk_qst' not found"},
    {"EngineStartLackingZeroL", "delete from stored_queries where name = 'zero_l'", "engine start",
     "Stored query 'zero_l' not found"},
    {"EngineBestWithLeftoverTmp2", "create table tmp2 (x integer)", "engine best",
     "table tmp2 already exists"},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureCases : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureCases, LeaveTheKeyAsItWas) {
    const FailureCase& c = GetParam();
    TestKey key({{"q", "e1", "P"},
                 {"q", "e2", "Q"},
                 {"q", "e1", "R"},
                 {"r", "e3", "P"},
                 {"r", "e4", "Q"},
                 {"r", "e4", "R"}});
    RunDriver run(key);
    // A run with some state in it, stopped so that a failed Start shows too.
    run.steps({"start", "answer r e4", "stop"});
    if (!std::string(c.operation).ends_with("start")) run.step("start");
    bool activeBefore = run.session().runActive();
    key.db().exec(c.breakKey);
    std::string before = key.dump();

    try {
        std::string op = c.operation;
        if (op.starts_with("engine ")) {
            run::RunEngine engine(key.db());
            engineStep(key, engine, op.substr(7));
        } else {
            run.step(op);
        }
        ADD_FAILURE() << "no error";
    } catch (const keydb::KeyError& e) {
        EXPECT_STREQ(c.message, e.what());
    }
    EXPECT_EQ(before, key.dump());
    EXPECT_EQ(activeBefore, run.session().runActive());
}

INSTANTIATE_TEST_SUITE_P(Failure, FailureCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The run held in memory runs no stored query: what fails there is reading
// the key into memory or writing its states behind. A write that fails
// leaves the key with the states of the operation before, the run going on;
// once the fault is gone the writing is tried again and the key gets what
// the stored queries give.
constexpr const char* kLinksReadOnly =
    "create trigger no_link_writes before update on link begin select raise(abort, "
    "'link is read-only'); end";
constexpr const char* kInfoReadOnly =
    "create trigger no_info_writes before update on info begin select raise(abort, "
    "'info is read-only'); end";

const FailureCase kMemoryCases[] = {
    {"StartWhoseLinksCannotBeWritten", kLinksReadOnly, "start", "link is read-only"},
    {"StartWhoseAnswersCannotBeWritten", kInfoReadOnly, "start", "info is read-only"},
    {"AnswerWhoseLinksCannotBeWritten", kLinksReadOnly, "answer q e1", "link is read-only"},
    {"AnswerWhoseAnswersCannotBeWritten", kInfoReadOnly, "answer q e1", "info is read-only"},
    {"SkipWhoseLinksCannotBeWritten", kLinksReadOnly, "skip q", "link is read-only"},
    {"ClearWhoseLinksCannotBeWritten", kLinksReadOnly, "clear r", "link is read-only"},
};

class MemoryFailureCases : public ::testing::TestWithParam<FailureCase> {};

const std::initializer_list<TestKey::Link> kFailureKey = {{"q", "e1", "P"}, {"q", "e2", "Q"},
                                                          {"q", "e1", "R"}, {"r", "e3", "P"},
                                                          {"r", "e4", "Q"}, {"r", "e4", "R"}};

TEST_P(MemoryFailureCases, KeepTheStatesBeforeAndAreWrittenOnceTheFaultIsGone) {
    const FailureCase& c = GetParam();
    TestKey key(kFailureKey);
    TestKey reference(kFailureKey);
    RunDriver run(key, run::RunMode::InMemory);
    RunDriver expected(reference);
    for (RunDriver* r : {&run, &expected}) {
        r->steps({"start", "answer r e4", "stop"});
        if (!std::string(c.operation).ends_with("start")) r->steps({"start", "answer r e4"});
    }
    run.session().finishWriting();
    key.db().exec(c.breakKey);
    const std::string before = key.dump();

    run.step(c.operation);
    expected.step(c.operation);
    EXPECT_EQ(expected.labels(), run.labels());
    EXPECT_EQ(expected.proposals(), run.proposals());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            run.session().finishWriting();
            ADD_FAILURE() << "no error";
        } catch (const keydb::KeyError& e) {
            EXPECT_STREQ(c.message, e.what());
        }
        keydb::KeyDatabase::AsStored asTheFileHoldsIt(key.db());
        EXPECT_EQ(before, key.dump());
    }
    {
        keydb::KeyDatabase::AsStored asTheFileHoldsIt(key.db());
        key.db().exec("drop trigger if exists no_link_writes");
        key.db().exec("drop trigger if exists no_info_writes");
    }
    run.session().finishWriting();
    EXPECT_FALSE(run.session().writePending());
    EXPECT_EQ(reference.dump(), key.dump());
    // The run goes on from the states it holds.
    run.step("answer q e2");
    expected.step("answer q e2");
    EXPECT_EQ(reference.dump(), key.dump());
}

TEST(Failure, AKeyThatCannotBeReadIntoMemoryLeavesTheRunAsItWas) {
    TestKey key(kFailureKey);
    RunDriver run(key, run::RunMode::InMemory);
    key.db().exec("alter table link rename to link_gone");
    EXPECT_THROW(run.step("start"), keydb::KeyError);
    EXPECT_FALSE(run.session().runActive());
    key.db().exec("alter table link_gone rename to link");
    run.steps({"start", "answer q e1"});
    EXPECT_EQ("P,R", key.remaining());
}

INSTANTIATE_TEST_SUITE_P(Failure, MemoryFailureCases, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Failure, KeyWorksOnceTheLeftoverIsGone) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}});
    RunDriver run(key);
    run.step("start");
    key.db().exec("create table tmp2 (x integer)");
    EXPECT_THROW(run.step("answer q e1"), keydb::KeyError);
    key.db().dropScratchTables();
    run.step("answer q e1");
    EXPECT_EQ("P,R", key.remaining());
    EXPECT_EQ("Sol = 2, Qst = 0", run.labels());
}

}  // namespace
}  // namespace tarsel::testing
