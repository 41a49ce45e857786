// What the fewest-left rule costs beside the key's own ranking, on a key of
// 500 solutions x 300 questions ("rule") and on the large key (800 x 500).
//
// Three run states: right after Start (every link open), after the first
// answer and after the third, each answer made as the session benchmark
// does (the proposed question answered with the example the target solution
// shows). In each state:
//   Spread       RunEngine::bestQuestion() (bq_gather, bq_domath, bq_retrieve)
//   Fewest     RunEngine::bestQuestion(FewestLeft): the open links read and
//              one pass over them in the program (what the program runs)
//   Statement  the same rule computed by the engine in one statement
//   Read       the reading of the open links and n alone
//   Pass       the pass over links already read alone
// Counters: med_ms, the median; on Fewest also added_ms, the median of the
// differences to Spread taken in pairs. Fewest and Statement must agree on
// the question; a difference aborts the run.
//
// SessionSteps: the session benchmark's ten answers, each followed by the
// counts and the best question, with BestRule SPREAD and FEWEST (which stops
// once one solution is left); step_ms is the median of answers 2 to 10 (the
// large key's target: 20 ms), a1_ms to a4_ms the medians of the first four.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "common/fewest_left_statement.h"
#include "key_cache.h"
#include "key_generator.h"
#include "keydb/key_database.h"
#include "keydb/run_readers.h"
#include "run/fewest_left.h"
#include "run/run_session.h"
#include "session_script.h"

namespace tarsel::bench {
namespace {

using keydb::KeyDatabase;
using run::RecNo;

KeyShape ruleShape() { return {"rule", 500, 300, 0x5EED0017}; }

// A working copy of the key brought to the state after `answers` answers.
struct StateKey {
    std::unique_ptr<KeyDatabase> db;
    StateKey(const KeyShape& shape, int answers) {
        db = KeyDatabase::open(
            cache().workingCopy(shape, "rule-" + shape.name + "-" + std::to_string(answers)));
        run::RunEngine engine(*db);
        engine.start();
        const RecNo target = targetSolution(*db);
        for (int i = 0; i < answers; ++i) {
            const auto q = engine.bestQuestion();
            if (!q) fail("no question to answer");
            engine.markDB(q->recno, exampleShownBy(*db, target, q->recno));
        }
    }
};

std::vector<run::OpenLink> openLinks(KeyDatabase& db) {
    std::vector<run::OpenLink> links;
    for (const auto& r : keydb::readOpenLinks(db)) links.push_back({r.qst, r.sub, r.sol});
    return links;
}

void benchState(benchmark::State& state, KeyShape shape, int answers, const std::string& what) {
    StateKey k(shape, answers);
    run::RunEngine engine(*k.db);
    {
        // The program's pass and the engine's statement agree.
        const auto pass = engine.bestQuestion(run::BestRule::FewestLeft);
        const auto statement = testing::fewestLeftByStatement(*k.db);
        if (pass.question.has_value() != statement.has_value() ||
            (statement && pass.question->recno != statement->question))
            fail(shape.name + ": pass and statement choose differently");
    }
    const std::vector<run::OpenLink> links = openLinks(*k.db);
    const std::int64_t n = keydb::countPossibleSolutions(*k.db);
    std::vector<double> times, added;
    for (auto _ : state) {
        double ms = 0;
        if (what == "Spread") {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(engine.bestQuestion());
            ms = msSince(t0);
        } else if (what == "Fewest") {
            const auto s0 = Clock::now();
            benchmark::DoNotOptimize(engine.bestQuestion());
            const double firstRule = msSince(s0);
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(engine.bestQuestion(run::BestRule::FewestLeft));
            ms = msSince(t0);
            added.push_back(ms - firstRule);
        } else if (what == "Statement") {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(testing::fewestLeftByStatement(*k.db));
            ms = msSince(t0);
        } else if (what == "Read") {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(openLinks(*k.db));
            benchmark::DoNotOptimize(keydb::countPossibleSolutions(*k.db));
            ms = msSince(t0);
        } else {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(run::fewestLeft(links, n));
            ms = msSince(t0);
        }
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["med_ms"] = median(times);
    state.counters["open_links"] = static_cast<double>(links.size());
    if (!added.empty()) state.counters["added_ms"] = median(added);
}

run::SettingReader settingsWithRule(const std::string& rule) {
    return [rule, base = sessionSettings()](const std::string& key) {
        return key == "BestRule" ? rule : base(key);
    };
}

void benchSessionSteps(benchmark::State& state, KeyShape shape, const std::string& rule) {
    auto db = KeyDatabase::open(cache().workingCopy(shape, "rule-session-" + shape.name));
    run::RunSession session(*db, settingsWithRule(rule));
    const RecNo target = targetSolution(*db);
    std::vector<double> steps, starts, sessions;
    std::vector<std::vector<double>> byAnswer(kSessionAnswers);
    int answers = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run::RunOutcome out = session.start();
        starts.push_back(msSince(t0));
        answers = 0;
        // The run ends early when one solution is left and the rule has
        // nothing more to propose.
        for (int i = 0; i < kSessionAnswers && out.question; ++i) {
            const RecNo q = out.question->recno;
            const auto s0 = Clock::now();
            out = session.answer(q, exampleShownBy(*db, target, q));
            const double ms = msSince(s0);
            byAnswer[i].push_back(ms);
            if (i > 0) steps.push_back(ms);
            ++answers;
        }
        const double ms = msSince(t0);
        sessions.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["session_ms"] = median(sessions);
    state.counters["start_ms"] = median(starts);
    state.counters["step_ms"] = median(steps);
    state.counters["answers"] = answers;
    state.counters["solutions_left"] = static_cast<double>(run::RunEngine(*db).counts().solutions);
    for (int i = 0; i < answers && i < 4; ++i)
        state.counters["a" + std::to_string(i + 1) + "_ms"] = median(byAnswer[i]);
}

void add(const std::string& name, int iterations, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { fn(s); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

void registerAll() {
    for (const KeyShape& shape : {ruleShape(), largeShape()}) {
        for (int answers : {0, 1, 3}) {
            for (const char* what : {"Spread", "Fewest", "Statement", "Read", "Pass"}) {
                const int iterations = answers == 0 ? 7 : 31;
                add(std::string(what) + "/" + shape.name + "/answers:" + std::to_string(answers),
                    iterations, [=](auto& s) { benchState(s, shape, answers, what); });
            }
        }
        for (const char* rule : {"SPREAD", "FEWEST"}) {
            add(std::string("SessionSteps/") + shape.name + "/" + rule, 5,
                [=](auto& s) { benchSessionSteps(s, shape, rule); });
        }
    }
}

}  // namespace
}  // namespace tarsel::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tarsel::bench::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tarsel::bench::cache().removeWorkingCopies();
    return 0;
}
