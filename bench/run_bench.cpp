// Benchmarks of the identification run on synthetic keys (small, large,
// stress), each figure measured on a key file on disk through the run
// engine, beside the in-memory reference of the same rules on the same key
// and the same answers. Before a key's first figure, the database run and the
// reference are checked to agree on every solution state, link state, count
// and proposed question; any difference aborts the run.
//
// Counters: med_ms is the database median, ref_ms the reference's median for
// the same operation, x_ref the median of the ratios of the two taken in
// pairs (each reference sample right after its database sample).
//
// Extra argument (after Google Benchmark's own flags): --keys=small,large,stress
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_checks.h"
#include "key_cache.h"
#include "key_generator.h"
#include "keydb/key_database.h"
#include "reference_run.h"
#include "run/run_session.h"
#include "session_script.h"

namespace tarsel::bench {
namespace {

using keydb::KeyDatabase;

// --- the database side -------------------------------------------------------

struct DbRun {
    explicit DbRun(const std::filesystem::path& path,
                   run::RunMode mode = run::RunMode::StoredQueries)
        : db((applyBenchKeySql(path.string()), KeyDatabase::open(path))),
          session(std::make_unique<run::RunSession>(*db, sessionSettings(), mode)) {
        applyBenchPragmas(*this->db);
    }
    std::unique_ptr<KeyDatabase> db;
    std::unique_ptr<run::RunSession> session;
    // The stored queries over the same key (the engine keeps no state).
    run::RunEngine engine() { return run::RunEngine(*db); }
};

RecNo proposed(const run::RunOutcome& out) { return out.question ? out.question->recno : 0; }

std::vector<std::int64_t> dbAnsw1(KeyDatabase& db) {
    std::vector<std::int64_t> v;
    auto st = db.prepare("select answ1 from info order by recno");
    while (st->executeStep()) v.push_back(st->getColumn(0).getInt64());
    return v;
}

std::vector<std::uint8_t> dbTof(KeyDatabase& db) {
    std::vector<std::uint8_t> v;
    auto st = db.prepare("select tof from link order by recno");
    while (st->executeStep()) v.push_back(static_cast<std::uint8_t>(st->getColumn(0).getInt()));
    return v;
}

std::vector<std::int64_t> refAnsw1(const ReferenceRun& ref) {
    std::vector<std::int64_t> v;
    for (RecNo rn : ref.infoRecnos()) v.push_back(ref.answ1(rn));
    return v;
}

// --- per key: the cached file, the reference, the fixed session ---------------

struct KeyData {
    KeyShape shape;
    std::filesystem::path cached;
    std::unique_ptr<ReferenceRun> pristine;  // as generated: every state 0
    RecNo target = 0;
    // The session: the question proposed at Start, then after each answer.
    std::vector<RecNo> proposals;
    std::vector<std::pair<RecNo, RecNo>> answers;  // (question, example)
    std::vector<std::int64_t> finalAnsw1;          // after the tenth answer
    bool checked = false;
    bool checkedInMemory = false;
};

KeyData& keyData(const KeyShape& shape) {
    static std::map<std::string, std::unique_ptr<KeyData>> all;
    auto& slot = all[shape.name];
    if (slot) return *slot;
    slot = std::make_unique<KeyData>();
    KeyData& d = *slot;
    d.shape = shape;
    d.cached = cache().cachedKey(shape);
    {
        DbRun r(cache().workingCopy(shape, "load-" + shape.name));
        d.pristine = std::make_unique<ReferenceRun>(ReferenceRun::load(*r.db));
        d.target = targetSolution(*r.db);
    }
    ReferenceRun ref = *d.pristine;
    ref.start();
    d.proposals.push_back(ref.bestQuestion());
    for (int i = 0; i < kSessionAnswers; ++i) {
        const RecNo q = d.proposals.back();
        if (q == 0) fail(shape.name + ": the session ran out of questions");
        const RecNo s = ref.exampleShownBy(d.target, q);
        d.answers.emplace_back(q, s);
        ref.markDB(q, s);
        d.proposals.push_back(ref.bestQuestion());
    }
    d.finalAnsw1 = refAnsw1(ref);
    return d;
}

// Runs the database and the reference side by side through the session and
// beyond it (skip, clear, a changed answer, an answer to a solution, a
// skipped question answered, Start again); aborts on the first difference.
// In memory, every reading of the key's states first completes the writing
// behind, so the states compared are those the key holds.
void checkAgainstReference(KeyData& d, run::RunMode mode) {
    const bool inMemory = mode == run::RunMode::InMemory;
    bool& checked = inMemory ? d.checkedInMemory : d.checked;
    if (checked) return;
    const char* how = inMemory ? " (run in memory)" : "";
    const auto t0 = Clock::now();
    DbRun r(
        cache().workingCopy(d.shape, std::string(inMemory ? "checkmem-" : "check-") + d.shape.name),
        mode);
    ReferenceRun ref = *d.pristine;
    const bool everyTof = ref.linkCount() < 1'000'000;
    int step = 0;
    auto compare = [&](const std::string& what, const run::RunOutcome& out, RecNo refBest,
                       bool counted, bool tof) {
        ++step;
        const std::string at = d.shape.name + " step " + std::to_string(step) + " (" + what + ")";
        if (proposed(out) != refBest)
            fail(at + ": database proposes " + std::to_string(proposed(out)) + ", reference " +
                 std::to_string(refBest));
        if (counted) {
            if (!out.counts) fail(at + ": no counts");
            if (out.counts->solutions != ref.countSolutions() ||
                out.counts->questions != ref.countQuestions())
                fail(at + ": counts differ");
        }
        if (dbAnsw1(*r.db) != refAnsw1(ref)) fail(at + ": solution or question states differ");
        if (tof && dbTof(*r.db) != ref.linkStates()) fail(at + ": link states differ");
    };

    run::RunOutcome out = r.session->start();
    ref.start();
    compare("start", out, ref.bestQuestion(), true, true);
    RecNo firstAnswered = 0;
    for (int i = 0; i < kSessionAnswers; ++i) {
        const RecNo q = proposed(out);
        const RecNo s = ref.exampleShownBy(d.target, q);
        if (i == 0) firstAnswered = q;
        out = r.session->answer(q, s);
        ref.markDB(q, s);
        compare("answer", out, ref.bestQuestion(), true, everyTof || i + 1 == kSessionAnswers);
    }
    if (refAnsw1(ref) != d.finalAnsw1) fail(d.shape.name + ": reference session not repeatable");
    if (!everyTof) {
        // The stress key: the session alone (the rest is the same code on
        // the smaller keys, and each step here costs seconds).
        checked = true;
        std::fprintf(stderr,
                     "checked %s key's session against the reference%s: %d steps agree (%.0f ms)\n",
                     d.shape.name.c_str(), how, step, msSince(t0));
        return;
    }

    const RecNo skipped = proposed(out);
    out = r.session->skip(skipped);
    ref.doSkip(skipped);
    compare("skip", out, ref.bestQuestion(), false, everyTof);

    out = r.session->clear(firstAnswered);
    ref.doClear(firstAnswered);
    compare("clear", out, ref.bestQuestion(), false, everyTof);

    // Answer the cleared question again with an example the target does not
    // show: the solutions that showed the first answer go too.
    const RecNo shown = ref.exampleShownBy(d.target, firstAnswered);
    const RecNo other =
        r.db->scalar("select coalesce(min(recno), 0) from subi where subno = ? and recno <> ?",
                     {firstAnswered, shown});
    out = r.session->answer(firstAnswered, other);
    ref.markDB(firstAnswered, other);
    compare("changed answer", out, ref.bestQuestion(), true, true);

    out = r.session->answer(d.target, shown);
    if (out.recorded || ref.markDB(d.target, shown)) fail("an answer to a solution was recorded");

    const RecNo skippedShown = ref.exampleShownBy(d.target, skipped);
    out = r.session->answer(skipped, skippedShown);
    ref.markDB(skipped, skippedShown);
    compare("skipped answered", out, ref.bestQuestion(), true, true);

    out = r.session->start();
    ref.start();
    compare("start again", out, ref.bestQuestion(), true, true);

    // A solution eliminated, then revived: true again on one question after
    // every other question is cleared, then answered true on a further
    // question. Its state goes from 2 back to 1. On the small key only: the
    // clears of every question take seconds on the larger ones.
    if (ref.linkCount() < 100'000) {
        const RecNo qa = proposed(out);
        const RecNo ea = ref.exampleShownBy(d.target, qa);
        out = r.session->answer(qa, ea);
        ref.markDB(qa, ea);
        compare("revival: answer", out, ref.bestQuestion(), true, true);
        const RecNo qb = proposed(out);
        const RecNo notShown = r.db->scalar(
            "select coalesce(min(recno), 0) from subi where subno = ? and recno not in "
            "(select sub from link where sol = ? and qst = ?)",
            {qb, d.target, qb});
        out = r.session->answer(qb, notShown);
        ref.markDB(qb, notShown);
        compare("revival: target eliminated", out, ref.bestQuestion(), true, true);
        if (ref.answ1(d.target) != 2) fail(d.shape.name + ": target not eliminated");
        out = r.session->clear(qa);
        ref.doClear(qa);
        out = r.session->answer(qa, ea);
        ref.markDB(qa, ea);
        compare("revival: true again", out, ref.bestQuestion(), true, true);
        auto questions = r.db->prepare("select recno from info where which and recno <> ?", {qa});
        RecNo qc = 0;
        KeyDatabase::Transaction tx(*r.db);  // one commit for all the clears
        while (questions->executeStep()) {
            const RecNo q = questions->getColumn(0).getInt64();
            if (inMemory)
                r.session->clear(q);
            else
                r.engine().doClear(q);
            ref.doClear(q);
            if (qc == 0) qc = q;
        }
        questions.reset();
        tx.commit();
        run::RunOutcome cleared;
        cleared.question = inMemory ? r.session->bestQuestion() : r.engine().bestQuestion();
        compare("revival: others cleared", cleared, ref.bestQuestion(), false, true);
        const RecNo ec = ref.exampleShownBy(d.target, qc);
        out = r.session->answer(qc, ec);
        ref.markDB(qc, ec);
        compare("revival: answered true", out, ref.bestQuestion(), true, true);
        if (ref.answ1(d.target) != 1) fail(d.shape.name + ": target not revived");
    }
    checked = true;
    std::fprintf(stderr, "checked %s key against the reference%s: %d steps agree (%.0f ms)\n",
                 d.shape.name.c_str(), how, step, msSince(t0));
}

KeyData& prepared(const KeyShape& shape, run::RunMode mode = run::RunMode::StoredQueries) {
    KeyData& d = keyData(shape);
    checkAgainstReference(d, mode);
    return d;
}

void refSession(const KeyData& d, ReferenceRun& ref, std::vector<double>* stepMs = nullptr) {
    ref.start();
    ref.countSolutions();
    ref.countQuestions();
    RecNo q = ref.bestQuestion();
    for (const auto& [aq, as] : d.answers) {
        const auto t0 = Clock::now();
        if (q != aq) fail("reference session diverged");
        ref.markDB(aq, as);
        benchmark::DoNotOptimize(ref.countSolutions() + ref.countQuestions());
        q = ref.bestQuestion();
        if (stepMs) stepMs->push_back(msSince(t0));
    }
}

// The database figure and the reference's figure for the same operation,
// sampled in pairs: the reference runs right after each database sample, so
// that a ratio compares two times taken at the same moment (this machine's
// speed drifts by a factor of two over a run). `setup` brings the reference
// into the operation's starting state, untimed; every setup starts with
// start(), so one ReferenceRun serves all samples.
class Paired {
public:
    using Step = std::function<void(ReferenceRun&)>;
    Paired(const ReferenceRun& pristine, Step setup, Step op)
        : m_ref(pristine), m_setup(std::move(setup)), m_op(std::move(op)) {}

    void sample(double dbMs) {
        m_setup(m_ref);
        const auto t0 = Clock::now();
        m_op(m_ref);
        addPair(dbMs, msSince(t0));
    }
    void addPair(double dbMs, double refMs) {
        m_db.push_back(dbMs);
        m_refMs.push_back(refMs);
        if (refMs > 0) m_ratio.push_back(dbMs / refMs);
    }

    // med_ms and ref_ms: the medians; x_ref: the median of the ratios.
    void report(benchmark::State& state) const {
        state.counters["med_ms"] = median(m_db);
        state.counters["ref_ms"] = median(m_refMs);
        state.counters["x_ref"] = median(m_ratio);
    }
    double medianDb() const { return median(m_db); }

private:
    ReferenceRun m_ref;
    Step m_setup, m_op;
    std::vector<double> m_db, m_refMs, m_ratio;
};

void nothing(ReferenceRun&) {}

// --- the benchmarks ---------------------------------------------------------

void benchCreate(benchmark::State& state, KeyShape shape, IndexTiming timing) {
    std::vector<double> t;
    std::int64_t links = 0;
    for (auto _ : state) {
        const auto path = cache().scratchPath("create-" + shape.name);
        const auto t0 = Clock::now();
        links = generateKey(path, shape, timing).linkRows;
        const double ms = msSince(t0);
        t.push_back(ms);
        state.SetIterationTime(ms / 1000);
        state.counters["file_MB"] =
            static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
        KeyCache::removeKey(path);
    }
    state.counters["med_ms"] = median(t);
    state.counters["links"] = static_cast<double>(links);
}

void benchOpen(benchmark::State& state, KeyShape shape) {
    prepared(shape);
    const auto path = cache().workingCopy(shape, "open-" + shape.name);
    Paired pair(ReferenceRun(), nothing, nothing);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto db = KeyDatabase::open(path);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        // The in-memory counterpart of opening: reading the rows into arrays.
        const auto r0 = Clock::now();
        benchmark::DoNotOptimize(ReferenceRun::load(*db).linkCount());
        pair.addPair(ms, msSince(r0));
    }
    pair.report(state);
}

// Start after a finished run: every state of the ten-answer session reset.
void benchStart(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape);
    DbRun r(cache().workingCopy(shape, "start-" + shape.name));
    Paired pair(
        *d.pristine,
        [&](ReferenceRun& x) {
            x.start();
            for (const auto& [q, s] : d.answers) x.markDB(q, s);
        },
        [](ReferenceRun& x) { x.start(); });
    for (auto _ : state) {
        for (const auto& [q, s] : d.answers) r.engine().markDB(q, s);
        const auto t0 = Clock::now();
        r.engine().start();
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        pair.sample(ms);
    }
    pair.report(state);
}

void benchFirstBest(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape);
    DbRun r(cache().workingCopy(shape, "best-" + shape.name));
    r.engine().start();
    Paired pair(
        *d.pristine, [](ReferenceRun& x) { x.start(); },
        [](ReferenceRun& x) { benchmark::DoNotOptimize(x.bestQuestion()); });
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto best = r.engine().bestQuestion();
        const double ms = msSince(t0);
        if (!best || best->recno != d.proposals.front()) fail("first best question differs");
        state.SetIterationTime(ms / 1000);
        pair.sample(ms);
    }
    pair.report(state);
}

// The first answer of a run (markDB alone), on a freshly started run.
void benchAnswer(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape);
    DbRun r(cache().workingCopy(shape, "answer-" + shape.name));
    const auto [q, s] = d.answers.front();
    Paired pair(
        *d.pristine, [](ReferenceRun& x) { x.start(); },
        [q = q, s = s](ReferenceRun& x) { x.markDB(q, s); });
    for (auto _ : state) {
        r.engine().start();
        const auto t0 = Clock::now();
        r.engine().markDB(q, s);
        const double ms = msSince(t0);
        state.SetIterationTime(ms / 1000);
        pair.sample(ms);
    }
    pair.report(state);
}

// One timed session on the database: Start, then each of the key's answers
// to the question proposed before it.
struct SessionSample {
    double ms = 0;               // the whole session
    double startMs = 0;          // Start with counts and best
    std::vector<double> stepMs;  // each answer with counts and best
    std::vector<RecNo> got;      // the questions proposed, Start's first
};

SessionSample timedSession(DbRun& r, const KeyData& d) {
    SessionSample t;
    const auto t0 = Clock::now();
    run::RunOutcome out = r.session->start();
    t.startMs = msSince(t0);
    t.got.push_back(proposed(out));
    for (const auto& [q, s] : d.answers) {
        const auto s0 = Clock::now();
        out = r.session->answer(proposed(out), s);
        t.stepMs.push_back(msSince(s0));
        t.got.push_back(proposed(out));
    }
    t.ms = msSince(t0);
    return t;
}

// The figures of timed sessions, each beside the reference's session.
class SessionFigures {
public:
    explicit SessionFigures(const KeyData& d)
        : m_d(d), m_pair(*d.pristine, nothing, [this](ReferenceRun& x) {
              m_refStepsOnce.clear();
              refSession(m_d, x, &m_refStepsOnce);
          }) {}

    void add(const SessionSample& t) {
        m_starts.push_back(t.startMs);
        m_firsts.push_back(t.stepMs.front());
        // Steps after the first answer.
        m_steps.insert(m_steps.end(), t.stepMs.begin() + 1, t.stepMs.end());
        m_pair.sample(t.ms);
        m_refSteps.insert(m_refSteps.end(), m_refStepsOnce.begin() + 1, m_refStepsOnce.end());
    }

    void report(benchmark::State& state) {
        m_pair.report(state);
        state.counters["start_ms"] = median(m_starts);    // Start with counts and best
        state.counters["answer1_ms"] = median(m_firsts);  // first answer with counts and best
        state.counters["step_ms"] = median(m_steps);      // each later answer with counts and best
        state.counters["ref_step_ms"] = median(m_refSteps);
        state.counters["ns_per_link"] =
            m_pair.medianDb() * 1e6 / static_cast<double>(m_d.pristine->linkCount());
    }

private:
    const KeyData& m_d;
    std::vector<double> m_refStepsOnce, m_refSteps, m_steps, m_starts, m_firsts;
    Paired m_pair;
};

// Start, counts, best, then ten times answer + counts + best.
void benchSession(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape);
    DbRun r(cache().workingCopy(shape, "session-" + shape.name));
    // An untimed first session, so that every timed one starts after a
    // finished run, as a user's next run does.
    {
        run::RunOutcome out = r.session->start();
        for (const auto& [q, s] : d.answers) out = r.session->answer(q, s);
    }
    SessionFigures f(d);
    for (auto _ : state) {
        const SessionSample t = timedSession(r, d);
        state.SetIterationTime(t.ms / 1000);
        if (t.got != d.proposals)
            fail(shape.name + ": session proposals differ from the reference");
        f.add(t);
    }
    if (dbAnsw1(*r.db) != d.finalAnsw1) fail(shape.name + ": session states differ");
    f.report(state);
}

// Skip (or clear) the question proposed after the first answer, followed by
// the best question; the opposite operation restores the state untimed.
void benchSkipClear(benchmark::State& state, KeyShape shape, bool skip) {
    KeyData& d = prepared(shape);
    DbRun r(cache().workingCopy(shape, std::string(skip ? "skip-" : "clear-") + shape.name));
    r.session->start();
    r.session->answer(d.answers[0].first, d.answers[0].second);
    const RecNo q = d.proposals[1];
    if (!skip) r.session->skip(q);
    Paired pair(
        *d.pristine,
        [&](ReferenceRun& x) {
            x.start();
            x.markDB(d.answers[0].first, d.answers[0].second);
            if (!skip) x.doSkip(q);
        },
        [&](ReferenceRun& x) {
            if (skip)
                x.doSkip(q);
            else
                x.doClear(q);
            benchmark::DoNotOptimize(x.bestQuestion());
        });
    // What follows the timed operation, from the reference in the same state.
    ReferenceRun expect = *d.pristine;
    expect.start();
    expect.markDB(d.answers[0].first, d.answers[0].second);
    expect.doSkip(q);
    if (!skip) expect.doClear(q);
    const RecNo expected = expect.bestQuestion();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        run::RunOutcome out = skip ? r.session->skip(q) : r.session->clear(q);
        const double ms = msSince(t0);
        if (proposed(out) != expected)
            fail(shape.name + (skip ? ": skip" : ": clear") + " proposes another question");
        state.SetIterationTime(ms / 1000);
        if (skip)
            r.session->clear(q);
        else
            r.session->skip(q);
        pair.sample(ms);
    }
    pair.report(state);
}

// --- the run held in memory, the key written behind ---------------------------

// Start after a finished run, with its counts and best question (the memory
// run's Start alone costs a reset of the arrays).
void benchMemStart(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape, run::RunMode::InMemory);
    DbRun r(cache().workingCopy(shape, "memstart-" + shape.name), run::RunMode::InMemory);
    r.session->start();  // the run is loaded here, untimed
    Paired pair(
        *d.pristine,
        [&](ReferenceRun& x) {
            x.start();
            for (const auto& [q, s] : d.answers) x.markDB(q, s);
        },
        [](ReferenceRun& x) {
            x.start();
            benchmark::DoNotOptimize(x.countSolutions() + x.countQuestions() + x.bestQuestion());
        });
    for (auto _ : state) {
        for (const auto& [q, s] : d.answers) r.session->answer(q, s);
        r.session->finishWriting();
        const auto t0 = Clock::now();
        run::RunOutcome out = r.session->start();
        const double ms = msSince(t0);
        if (proposed(out) != d.proposals.front()) fail("memory Start proposes another question");
        state.SetIterationTime(ms / 1000);
        pair.sample(ms);
    }
    pair.report(state);
}

// The session with the operations back to back (no idle time between them):
// each result is shown at once; the key is written after the last, and
// key_ms is the time from the last result shown to the key holding the
// final states. Every timed session starts after a finished one whose states
// the key holds.
void benchMemSession(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape, run::RunMode::InMemory);
    DbRun r(cache().workingCopy(shape, "memsession-" + shape.name), run::RunMode::InMemory);
    {
        run::RunOutcome out = r.session->start();
        for (const auto& [q, s] : d.answers) out = r.session->answer(q, s);
        r.session->finishWriting();
    }
    SessionFigures f(d);
    std::vector<double> keys;
    for (auto _ : state) {
        const SessionSample t = timedSession(r, d);
        const auto k0 = Clock::now();
        r.session->finishWriting();
        keys.push_back(msSince(k0));
        state.SetIterationTime(t.ms / 1000);
        if (t.got != d.proposals) fail(shape.name + ": memory session proposals differ");
        f.add(t);
    }
    if (dbAnsw1(*r.db) != d.finalAnsw1) fail(shape.name + ": memory session states differ");
    f.report(state);
    state.counters["key_ms"] = median(keys);
}

// The session as a user goes through it: after each result the key is
// written (in the program: in idle time, while the user reads the next
// question). Per operation: to the result shown (op_ms), and to the key
// holding its states (op_key_ms, the result plus the writing); the writing
// after Start, after the first answer and after the last answer.
void benchMemSessionWritten(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape, run::RunMode::InMemory);
    DbRun r(cache().workingCopy(shape, "memwritten-" + shape.name), run::RunMode::InMemory);
    {
        run::RunOutcome out = r.session->start();
        for (const auto& [q, s] : d.answers) out = r.session->answer(q, s);
        r.session->finishWriting();
    }
    std::vector<double> opMs, opKeyMs, afterStart, afterFirst, afterLast, sessions;
    for (auto _ : state) {
        double shown = 0;
        auto timed = [&](const std::function<run::RunOutcome()>& op, std::vector<double>* write) {
            const auto t0 = Clock::now();
            run::RunOutcome out = op();
            const double ms = msSince(t0);
            const auto w0 = Clock::now();
            r.session->finishWriting();
            const double wms = msSince(w0);
            shown += ms;
            opMs.push_back(ms);
            opKeyMs.push_back(ms + wms);
            if (write) write->push_back(wms);
            return out;
        };
        run::RunOutcome out = timed([&] { return r.session->start(); }, &afterStart);
        for (std::size_t i = 0; i < d.answers.size(); ++i) {
            const RecNo q = proposed(out);
            const RecNo s = d.answers[i].second;
            std::vector<double>* w =
                i == 0 ? &afterFirst : (i + 1 == d.answers.size() ? &afterLast : nullptr);
            out = timed([&] { return r.session->answer(q, s); }, w);
        }
        sessions.push_back(shown);
        state.SetIterationTime(shown / 1000);
    }
    if (dbAnsw1(*r.db) != d.finalAnsw1) fail(shape.name + ": written session states differ");
    state.counters["med_ms"] = median(sessions);
    state.counters["op_ms"] = median(opMs);
    state.counters["op_key_ms"] = median(opKeyMs);
    state.counters["max_op_key_ms"] = *std::max_element(opKeyMs.begin(), opKeyMs.end());
    state.counters["write_start_ms"] = median(afterStart);
    state.counters["write_answer1_ms"] = median(afterFirst);
    state.counters["key_ms"] = median(afterLast);
}

// The first session after the key is opened: the run is read from the key
// at Start (load_ms of the total).
void benchMemColdSession(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape, run::RunMode::InMemory);
    const auto path = cache().workingCopy(shape, "memcold-" + shape.name);
    std::vector<double> sessions, starts;
    for (auto _ : state) {
        DbRun r(path, run::RunMode::InMemory);
        const auto t0 = Clock::now();
        run::RunOutcome out = r.session->start();
        starts.push_back(msSince(t0));
        for (const auto& [q, s] : d.answers) out = r.session->answer(proposed(out), s);
        const double ms = msSince(t0);
        sessions.push_back(ms);
        state.SetIterationTime(ms / 1000);
        r.session->finishWriting();
    }
    state.counters["med_ms"] = median(sessions);
    state.counters["start_ms"] = median(starts);
}

void benchRefSession(benchmark::State& state, KeyShape shape) {
    KeyData& d = prepared(shape);
    std::vector<double> t;
    ReferenceRun ref = *d.pristine;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        refSession(d, ref);
        const double ms = msSince(t0);
        t.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["med_ms"] = median(t);
}

// The peak memory of a whole session, measured in a process of its own so
// that neither the reference nor other keys' caches count.
void benchPeakMemory(benchmark::State& state, KeyShape shape, bool inMemory) {
    prepared(shape, inMemory ? run::RunMode::InMemory : run::RunMode::StoredQueries);
    const auto path = cache().workingCopy(shape, "memory-" + shape.name);
    std::map<std::string, double> got;
    double ms = 0;
    for (auto _ : state) {
        const std::string cmd = std::string("'") + TARSEL_PEAK_MEMORY_EXE + "' '" + path.string() +
                                "'" + (inMemory ? " memory" : "");
        const auto t0 = Clock::now();
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) fail("cannot start " + cmd);
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            char key[64];
            double value = 0;
            if (std::sscanf(line, "%63[^=]=%lf", key, &value) == 2) got[key] = value;
        }
        const int rc = pclose(p);
        ms = msSince(t0);
        if (rc != 0) fail("peak-memory run failed: " + cmd);
        state.SetIterationTime(ms / 1000);
    }
    for (const auto& [k, v] : got) state.counters[k] = v;
}

using BenchFn = std::function<void(benchmark::State&)>;

void add(const std::string& name, int iterations, BenchFn fn) {
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { fn(s); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

void registerAll(const std::vector<std::string>& keys) {
    const std::vector<KeyShape> shapes = {smallShape(), largeShape(), stressShape()};
    for (const KeyShape& sh : shapes) {
        if (std::find(keys.begin(), keys.end(), sh.name) == keys.end()) continue;
        const bool stress = sh.name == "stress";
        const bool small = sh.name == "small";
        const int few = stress ? 1 : (small ? 20 : 5);
        const int many = stress ? 3 : (small ? 50 : 15);
        const std::string n = "/" + sh.name;
        // The stress key's figures are its session and peak memory; its
        // other operations take seconds each and are the same code.
        if (!stress) {
            add("CreateBulkLoad" + n, small ? 10 : 2,
                [sh](auto& s) { benchCreate(s, sh, IndexTiming::AfterRows); });
        }
        if (sh.name == "large") {
            add("CreateIndexesFirst" + n, 2,
                [sh](auto& s) { benchCreate(s, sh, IndexTiming::BeforeRows); });
        }
        add("Open" + n, many, [sh](auto& s) { benchOpen(s, sh); });
        if (!stress) {
            add("Start" + n, few, [sh](auto& s) { benchStart(s, sh); });
            add("FirstBest" + n, many, [sh](auto& s) { benchFirstBest(s, sh); });
            add("Answer" + n, many, [sh](auto& s) { benchAnswer(s, sh); });
        }
        add("Session" + n, few, [sh](auto& s) { benchSession(s, sh); });
        if (!stress) {
            add("SkipBest" + n, many, [sh](auto& s) { benchSkipClear(s, sh, true); });
            add("ClearBest" + n, many, [sh](auto& s) { benchSkipClear(s, sh, false); });
        }
        add("RefSession" + n, stress ? 3 : 20, [sh](auto& s) { benchRefSession(s, sh); });
        if (stress) add("PeakMemory" + n, 1, [sh](auto& s) { benchPeakMemory(s, sh, false); });
        // The run held in memory, the key written behind.
        if (!stress) add("MemStart" + n, few, [sh](auto& s) { benchMemStart(s, sh); });
        add("MemSession" + n, many, [sh](auto& s) { benchMemSession(s, sh); });
        add("MemSessionWritten" + n, few, [sh](auto& s) { benchMemSessionWritten(s, sh); });
        add("MemColdSession" + n, stress ? 1 : few, [sh](auto& s) { benchMemColdSession(s, sh); });
        if (stress) add("MemPeakMemory" + n, 1, [sh](auto& s) { benchPeakMemory(s, sh, true); });
    }
}

}  // namespace
}  // namespace tarsel::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> keys = {"small", "large", "stress"};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--keys=", 0) == 0) {
            keys.clear();
            std::stringstream ss(a.substr(7));
            for (std::string k; std::getline(ss, k, ',');) keys.push_back(k);
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    tarsel::bench::registerAll(keys);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The cached keys stay; the copies the benchmarks worked on go.
    tarsel::bench::cache().removeWorkingCopies();
    return 0;
}
