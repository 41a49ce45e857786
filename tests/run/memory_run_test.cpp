// The run held in memory against the stored queries, side by side on the
// same key: after every operation the proposed question, the counts, every
// link's tof and every record's answ1 and answ2 must be the same. The keys are
// small and random (fixed seeds), with branch examples, links to examples of
// other questions, duplicate links, links whose question is a solution or no
// record, and the operations of a run in random order: Start, answers (also
// changed answers, answers to skipped or cleared questions, to examples no
// solution shows, to records that are not questions), skips, clears and Best
// by both rules (the key's ranking and fewest left).
#include "run/memory_run.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "keydb/run_states.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

using run::MemoryRun;
using run::RecNo;
using run::RunEngine;

// Every state of the key, and the same read from the memory run.
std::string keyStates(keydb::KeyDatabase& db) {
    std::ostringstream out;
    for (const keydb::InfoStateRow& r : keydb::readInfoStates(db))
        out << "i" << r.recno << "=" << r.answ1 << "/" << r.answ2 << " ";
    keydb::forEachLinkState(
        db, [&](const keydb::LinkStateRow& l) { out << "l" << l.recno << "=" << l.tof << " "; });
    return out.str();
}

std::string memoryStates(const MemoryRun& m) {
    std::ostringstream out;
    for (std::size_t k = 0; k < m.infoCount(); ++k)
        out << "i" << m.infoRecno(k) << "=" << m.answ1(k) << "/" << m.answ2(k) << " ";
    for (std::size_t i = 0; i < m.linkCount(); ++i)
        out << "l" << m.linkRecno(i) << "=" << int(m.linkStates()[i]) << " ";
    return out.str();
}

std::string shown(const std::optional<run::ProposedQuestion>& q) {
    return q ? std::to_string(q->recno) + ":" + q->title : "none";
}

// Runs one operation on both and compares everything; `what` names it in
// the failure message.
class SideBySide {
public:
    explicit SideBySide(TestKey& key)
        : m_key(key), m_engine(key.db()), m_memory(MemoryRun::load(key.db())) {
        check("load");
    }

    void start() {
        m_engine.start();
        m_memory.start();
        check("start");
    }
    void answer(RecNo q, RecNo e) {
        const bool a = m_engine.markDB(q, e);
        const bool b = m_memory.markDB(q, e);
        EXPECT_EQ(a, b) << "answer " << q << " " << e;
        check("answer " + std::to_string(q) + " " + std::to_string(e));
    }
    void skip(RecNo q) {
        m_engine.doSkip(q);
        m_memory.doSkip(q);
        check("skip " + std::to_string(q));
    }
    void clear(RecNo q) {
        m_engine.doClear(q);
        m_memory.doClear(q);
        check("clear " + std::to_string(q));
    }
    void check(const std::string& what) {
        m_log += what + "; ";
        ASSERT_EQ(keyStates(m_key.db()), memoryStates(m_memory)) << m_log;
        ASSERT_EQ(m_engine.counts(), m_memory.counts()) << m_log;
        ASSERT_EQ(shown(m_engine.bestQuestion()), shown(m_memory.bestQuestion())) << m_log;
        ASSERT_EQ(m_engine.bestQuestion(run::BestRule::FewestLeft),
                  m_memory.bestQuestion(run::BestRule::FewestLeft))
            << m_log;
        for (RecNo rn : {RecNo{0}, RecNo{1}, RecNo{3}, RecNo{-1}, RecNo{999}})
            ASSERT_EQ(m_engine.isQuestion(rn), m_memory.isQuestion(rn)) << rn;
    }
    std::optional<run::ProposedQuestion> best() { return m_memory.bestQuestion(); }

private:
    TestKey& m_key;
    RunEngine m_engine;
    MemoryRun m_memory;
    std::string m_log;
};

TEST(MemoryRun, HandWrittenRunsMatchTheStoredQueries) {
    // P eliminated on q, revived by clearing q and r and answering q again;
    // S shows two examples of q; T has no link on q; X is a link whose
    // question is a solution; #77 a link to no record.
    TestKey key{{"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}, {"q", "e2", "S"},
                {"q", "e1", "S"}, {"r", "e3", "P"}, {"r", "e4", "Q"}, {"r", "e3", "T"},
                {"s", "e5", "R"}, {"s", "e6", "T"}};
    key.db().exec("insert into link (qst, sub, sol, tof) values (?, ?, ?, 2), (77, 78, 79, 1)",
                  {key.rn("P"), key.rn("e1"), key.rn("Q")});
    const RecNo q = key.rn("q"), r = key.rn("r"), s = key.rn("s");
    SideBySide run(key);
    run.answer(q, key.rn("e1"));  // before any Start: the states as found
    run.start();
    run.answer(q, key.rn("e2"));
    run.answer(q, key.rn("e1"));  // changed answer narrows further
    run.clear(q);
    run.clear(r);
    run.answer(q, key.rn("e1"));  // P back to true
    run.skip(s);
    run.answer(s, key.rn("e5"));            // skipped links stay 3
    run.answer(key.rn("P"), key.rn("e1"));  // a solution: refused
    run.answer(r, key.rn("e6"));            // an example of another question
    run.answer(999, 1);
    run.skip(999);
    run.clear(key.rn("P"));
    run.start();
    run.skip(q);
    run.skip(r);
    run.skip(s);
    EXPECT_FALSE(run.best());
    run.clear(r);
    run.start();
}

// Record numbers where the run's dense tables give way to maps (2^24) and
// where a link's record number no longer fits 32 bits (2^32): each table's
// numbers are moved so that they straddle the limit.
TEST(MemoryRun, RecordNumbersAtAndAbove2To24And2To32) {
    constexpr RecNo k24 = RecNo{1} << 24, k32 = RecNo{1} << 32;
    struct Offsets {
        RecNo info, subi, link;
    };
    for (const Offsets o : {Offsets{k24 - 3, k24 - 3, k24 - 3}, Offsets{k32 - 3, k32 - 3, k32 - 3},
                            Offsets{k24 - 3, k32 - 3, 100}, Offsets{k32 + 1, k24, k32 - 2}}) {
        SCOPED_TRACE(std::to_string(o.info) + " " + std::to_string(o.subi) + " " +
                     std::to_string(o.link));
        TestKey key{{"q", "e1", "P"}, {"q", "e2", "Q"}, {"q", "e1", "R"}, {"q", "e2", "S"},
                    {"r", "e3", "P"}, {"r", "e4", "Q"}, {"r", "e3", "R"}, {"r", "e4", "S"}};
        key.db().exec("update info set recno = recno + ?", {o.info});
        key.db().exec("update subi set subno = subno + ?, recno = recno + ?", {o.info, o.subi});
        key.db().exec(
            "update link set qst = qst + ?, sol = sol + ?, sub = sub + ?, recno = recno + ?",
            {o.info, o.info, o.subi, o.link});
        auto info = [&](const char* name) { return key.rn(name) + o.info; };
        auto example = [&](const char* name) { return key.rn(name) + o.subi; };
        SideBySide run(key);
        run.start();
        run.answer(info("q"), example("e2"));
        run.skip(info("r"));
        run.clear(info("r"));
        run.answer(info("r"), example("e4"));
        run.clear(info("q"));
        run.answer(info("q"), example("e1"));
        run.start();
        run.answer(info("r"), example("e3"));
    }
}

TEST(MemoryRun, EmptyKeyAndKeyWithoutLinks) {
    TestKey empty;
    SideBySide a(empty);
    a.start();
    a.answer(1, 1);
    TestKey noLinks;
    noLinks.question("q");
    noLinks.example("q", "e");
    noLinks.solution("P");
    SideBySide b(noLinks);
    b.start();
    b.answer(noLinks.rn("q"), noLinks.rn("e"));
    b.skip(noLinks.rn("q"));
}

// A random key: questions with examples (some opening a branch of child
// examples), solutions linked to one or two examples of most questions, and
// a few odd links.
void randomKey(TestKey& key, std::mt19937& rng, std::vector<RecNo>& questions,
               std::vector<std::vector<RecNo>>& examples, std::vector<RecNo>& solutions) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int nq = 2 + pick(6), ns = 2 + pick(12);
    for (int i = 0; i < nq; ++i) {
        const std::string qn = "q" + std::to_string(i);
        questions.push_back(key.question(qn));
        examples.emplace_back();
        const int ne = 1 + pick(4);
        for (int j = 0; j < ne; ++j) {
            const std::string en = qn + "e" + std::to_string(j);
            const RecNo e = key.example(qn, en);
            if (pick(4) == 0) {
                // A branch: the links go to its children.
                key.db().exec("update subi set lnkgo = recno where recno = ?", {e});
                for (int c = 0; c < 2; ++c) {
                    key.db().exec("insert into subi (subno, lnkno, text) values (?, ?, ?)",
                                  {questions.back(), e, en + "c" + std::to_string(c)});
                    examples.back().push_back(key.db().lastInsertRowid());
                }
            } else {
                examples.back().push_back(e);
            }
        }
    }
    for (int i = 0; i < ns; ++i) solutions.push_back(key.solution("S" + std::to_string(i)));
    for (std::size_t s = 0; s < solutions.size(); ++s) {
        for (std::size_t q = 0; q < questions.size(); ++q) {
            if (pick(5) == 0) continue;  // not described for this question
            const auto& ex = examples[q];
            const int links = pick(4) == 0 ? 2 : 1;
            for (int l = 0; l < links; ++l)
                key.db().exec(
                    "insert into link (qst, sub, sol) values (?, ?, ?)",
                    {questions[q], ex[static_cast<std::size_t>(pick(static_cast<int>(ex.size())))],
                     solutions[s]});
        }
    }
    // Odd links: a duplicate, an example of another question, a question
    // field naming a solution, a solution field naming a question, states
    // left from an earlier run.
    key.db().exec(
        "insert into link (qst, sub, sol) select qst, sub, sol from link where recno = 1");
    key.db().exec("insert into link (qst, sub, sol) values (?, ?, ?)",
                  {questions[0], examples.back()[0], solutions[0]});
    if (pick(2)) {
        key.db().exec("insert into link (qst, sub, sol) values (?, ?, ?)",
                      {solutions[1], examples[0][0], solutions[0]});
        key.db().exec("insert into link (qst, sub, sol) values (?, ?, ?)",
                      {questions[0], examples[0][0], questions[1]});
    }
    key.db().exec("update link set tof = abs(random()) % 4 where recno % 3 = 0");
}

TEST(MemoryRun, RandomRunsMatchTheStoredQueries) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        TestKey key;
        std::vector<RecNo> questions, solutions;
        std::vector<std::vector<RecNo>> examples;
        randomKey(key, rng, questions, examples, solutions);
        SideBySide run(key);
        for (int step = 0; step < 30; ++step) {
            const int op = pick(20);
            const auto qi = static_cast<std::size_t>(pick(static_cast<int>(questions.size())));
            const RecNo q = questions[qi];
            if (op == 0) {
                run.start();
            } else if (op < 3) {
                run.skip(q);
            } else if (op < 6) {
                run.clear(q);
            } else if (op == 6) {
                // An example of another question, or a solution as question.
                run.answer(pick(2) ? q : solutions[0], examples[(qi + 1) % examples.size()][0]);
            } else if (op < 13) {
                // The best question answered with what some solution shows.
                auto best = run.best();
                const RecNo bq = best ? best->recno : q;
                const auto bi = static_cast<std::size_t>(
                    std::find(questions.begin(), questions.end(), bq) - questions.begin());
                const auto& ex = examples[bi < questions.size() ? bi : qi];
                run.answer(bq, ex[static_cast<std::size_t>(pick(static_cast<int>(ex.size())))]);
            } else {
                const auto& ex = examples[qi];
                run.answer(q, ex[static_cast<std::size_t>(pick(static_cast<int>(ex.size())))]);
            }
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace tarsel::testing
