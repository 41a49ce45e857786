// A process that runs identifications in memory and writes the key behind
// them is killed with SIGKILL at many moments (while it opens the key, works,
// or has a batch of states half written). Each time the key must open, pass
// `tarsel-key check`, and hold exactly the states after some completed
// operation of the run (or those it had before). The runs tolerate no
// mismatch or one, in turn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/run_states.h"
#include "keydb/run_steps.h"
#include "run/memory_run.h"
#include "run/run_session.h"
#include "run/step_log.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;
using run::RecNo;

constexpr int kSolutions = 300;
constexpr int kQuestions = 30;
constexpr int kAnswersPerRun = 6;

// Every state of the key, as one string.
std::string keyStates(keydb::KeyDatabase& db) {
    std::string out;
    for (const keydb::InfoStateRow& r : keydb::readInfoStates(db))
        out += std::to_string(r.answ1) + ",";
    keydb::forEachLinkState(
        db, [&](const keydb::LinkStateRow& l) { out += static_cast<char>('0' + l.tof); });
    return out;
}

std::string memoryStates(const run::MemoryRun& m) {
    std::string out;
    for (std::size_t k = 0; k < m.infoCount(); ++k) out += std::to_string(m.answ1(k)) + ",";
    for (std::uint8_t t : m.linkStates()) out += static_cast<char>('0' + t);
    return out;
}

// Each question's examples, and the example the target solution shows.
struct Plan {
    std::map<RecNo, RecNo> targetExample;
};

Plan makeKey(const fs::path& path) {
    auto db = keydb::KeyDatabase::create(path);
    std::mt19937 rng(7);
    Plan plan;
    keydb::KeyDatabase::Transaction tx(*db);
    std::vector<RecNo> solutions;
    for (int s = 0; s < kSolutions; ++s) {
        db->exec("insert into info (which, title) values (0, ?)", {"S" + std::to_string(s)});
        solutions.push_back(db->lastInsertRowid());
    }
    for (int q = 0; q < kQuestions; ++q) {
        db->exec("insert into info (which, title) values (-1, ?)", {"Q" + std::to_string(q)});
        const RecNo qr = db->lastInsertRowid();
        std::vector<RecNo> examples;
        const int n = 2 + static_cast<int>(rng() % 5);
        for (int e = 0; e < n; ++e) {
            db->exec("insert into subi (subno, text) values (?, ?)", {qr, "e" + std::to_string(e)});
            examples.push_back(db->lastInsertRowid());
        }
        for (RecNo s : solutions) {
            const RecNo e = examples[rng() % examples.size()];
            db->exec("insert into link (qst, sub, sol) values (?, ?, ?)", {qr, e, s});
            if (s == solutions[kSolutions / 3]) plan.targetExample[qr] = e;
        }
    }
    tx.commit();
    return plan;
}

// One run: Start, then answers to the best question with what the target
// solution shows. `step` sees each operation's question and answer.
void runOnce(const std::function<void()>& start,
             const std::function<std::optional<run::ProposedQuestion>()>& best,
             const std::function<void(RecNo, RecNo)>& answer, const Plan& plan) {
    start();
    for (int i = 0; i < kAnswersPerRun; ++i) {
        auto q = best();
        if (!q) return;
        answer(q->recno, plan.targetExample.at(q->recno));
    }
}

// The child: runs forever, writing behind in small slices, now and then all
// at once.
[[noreturn]] void workUntilKilled(const fs::path& path, const Plan& plan) {
    try {
        auto db = keydb::KeyDatabase::open(path);
        std::string tolerance = "0";
        run::RunSession session(
            *db,
            [&](const std::string& key) { return key == "Tolerance" ? tolerance : std::string(); },
            run::RunMode::InMemory);
        std::mt19937 rng(static_cast<unsigned>(getpid()));
        auto writeALittle = [&] {
            if (rng() % 8 == 0)
                session.finishWriting();
            else
                session.writeSome(std::chrono::microseconds(rng() % 3000));
        };
        for (;;) {
            runOnce(
                [&] {
                    tolerance = rng() % 2 ? "1" : "0";
                    session.start();
                    writeALittle();
                },
                [&] { return session.bestQuestion(); },
                [&](RecNo q, RecNo e) {
                    session.answer(q, e);
                    writeALittle();
                    // Now and then the answer is taken back and given again.
                    if (rng() % 3 == 0) {
                        session.undo();
                        writeALittle();
                        session.redo();
                        writeALittle();
                    }
                },
                plan);
        }
    } catch (...) {
        _exit(3);
    }
}

TEST(KillDuringRun, TheKeyAlwaysHoldsTheStatesAfterSomeOperation) {
    testing::TempDir dir;
    const fs::path path = dir / "key.mdb";
    const Plan plan = makeKey(path);

    // Every state the run can leave: before it, and after each operation.
    std::set<std::string> valid;
    {
        auto db = keydb::KeyDatabase::open(path);
        valid.insert(keyStates(*db));
        run::MemoryRun m = run::MemoryRun::load(*db);
        for (int round = 0; round < 4; ++round) {
            m.setTolerance(round % 2);
            runOnce(
                [&] {
                    m.start();
                    valid.insert(memoryStates(m));
                },
                [&] { return m.bestQuestion(); },
                [&](RecNo q, RecNo e) {
                    m.markDB(q, e);
                    valid.insert(memoryStates(m));
                },
                plan);
        }
    }
    ASSERT_GE(valid.size(), 5u);

    std::mt19937 rng(11);
    std::set<std::string> seen;
    for (int attempt = 0; attempt < 24; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) workUntilKilled(path, plan);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 400));
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        const std::string cmd = std::string("'") + TARSEL_KEY_BINARY + "' check '" + path.string() +
                                "' >/dev/null 2>&1";
        EXPECT_EQ(0, std::system(cmd.c_str())) << "tarsel-key check failed";
        auto db = keydb::KeyDatabase::open(path);
        const std::string states = keyStates(*db);
        EXPECT_TRUE(valid.count(states)) << "the key holds a mix of states";
        seen.insert(states);
        // The steps the key keeps lead from Start to exactly those states.
        const std::optional<keydb::StoredRunSteps> kept = keydb::readRunSteps(*db);
        if (kept) {
            run::MemoryRun replay = run::MemoryRun::load(*db);
            replay.setTolerance(static_cast<int>(kept->tolerance));
            replay.start();
            const run::StepLog steps = run::StepLog::fromStored(*kept);
            for (const run::RunStep& step : steps.done())
                replay.markDB(step.question, step.example);
            EXPECT_EQ(states, memoryStates(replay)) << "the kept steps lead elsewhere";
            EXPECT_EQ(kept->fingerprint, keydb::keyStateFingerprint(*db));
        }
    }
    // The kills came at different points of the run.
    EXPECT_GE(seen.size(), 2u);
}

}  // namespace
}  // namespace tarsel::cli
