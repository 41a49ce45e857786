// Runs the fixed session once on a copy of a cached key and prints the time
// the engine spent in each statement (SQLite's own profile), summed over the
// session and listed by operation step, for tuning the stored queries.
//
// Usage: run_profile [small|large|stress]
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "key_cache.h"
#include "keydb/key_database.h"
#include "run/run_session.h"
#include "session_script.h"

namespace {

struct Profile {
    std::map<std::string, std::pair<double, int>> byStatement;  // ms, runs
    std::string phase;
};

int onProfile(unsigned, void* ctx, void* p, void* x) {
    auto* prof = static_cast<Profile*>(ctx);
    const double ms = static_cast<double>(*static_cast<sqlite3_int64*>(x)) / 1e6;
    std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
    if (sql.size() > 90) sql = sql.substr(0, 87) + "...";
    auto& e = prof->byStatement[prof->phase + " | " + sql];
    e.first += ms;
    e.second += 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarsel;
    const std::string which = argc > 1 ? argv[1] : "large";
    bench::KeyShape shape = which == "small"    ? bench::smallShape()
                            : which == "stress" ? bench::stressShape()
                                                : bench::largeShape();
    bench::KeyCache cache(TARSEL_BENCH_KEY_DIR);
    const auto path = cache.workingCopy(shape, "profile-" + shape.name);
    bench::applyBenchKeySql(path.string());
    auto db = keydb::KeyDatabase::open(path);
    bench::applyBenchPragmas(*db);
    run::RunSession session(*db, bench::sessionSettings());
    const std::int64_t target = bench::targetSolution(*db);
    Profile prof;
    sqlite3_trace_v2(db->connection().getHandle(), SQLITE_TRACE_PROFILE, onProfile, &prof);
    using Clock = std::chrono::steady_clock;
    auto timed = [&](const std::string& phase, auto&& fn) {
        prof.phase = phase;
        const auto t0 = Clock::now();
        auto out = fn();
        std::printf("%-10s %8.1f ms\n", phase.c_str(),
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        return out;
    };
    // A first session leaves the states of a finished run; the second,
    // profiled, starts from them as every later session does.
    run::RunOutcome out = session.start();
    for (int i = 0; i < bench::kSessionAnswers && out.question; ++i)
        out = session.answer(out.question->recno,
                             bench::exampleShownBy(*db, target, out.question->recno));
    prof.byStatement.clear();
    out = timed("start", [&] { return session.start(); });
    for (int i = 0; i < bench::kSessionAnswers && out.question; ++i) {
        const std::int64_t q = out.question->recno;
        const std::int64_t s = bench::exampleShownBy(*db, target, q);
        out = timed(i == 0 ? "answer1" : "answer2+", [&] { return session.answer(q, s); });
    }
    std::vector<std::pair<std::string, std::pair<double, int>>> rows(prof.byStatement.begin(),
                                                                     prof.byStatement.end());
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
    std::printf("\n%9s %5s  phase | statement\n", "ms", "runs");
    for (const auto& [sql, e] : rows) {
        if (e.first < 0.05) continue;
        std::printf("%9.2f %5d  %s\n", e.first, e.second, sql.c_str());
    }
    sqlite3_trace_v2(db->connection().getHandle(), 0, nullptr, nullptr);
    db.reset();
    bench::KeyCache::removeKey(path);
    return 0;
}
