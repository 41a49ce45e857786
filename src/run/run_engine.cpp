#include "run/run_engine.h"

#include <vector>

#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_readers.h"
#include "keydb/run_readers.h"
#include "keydb/run_steps.h"
#include "run/fewest_left.h"
#include "run/look_ahead.h"
#include "run/step_log.h"

namespace tarsel::run {

using keydb::KeyDatabase;
using keydb::KeyError;
using keydb::Params;

void RunEngine::operation(const std::function<void()>& op) {
    KeyDatabase::Transaction tx(m_db);
    op();
    tx.commit();
}

std::vector<NamedRecord> RunEngine::possibleSolutions() {
    std::vector<NamedRecord> left;
    for (keydb::SolutionNameRow& row : keydb::readPossibleSolutions(m_db))
        left.push_back({row.recno, std::move(row.title)});
    return left;
}

StepLog RunEngine::keptSteps() {
    const std::optional<keydb::StoredRunSteps> kept = keydb::readRunSteps(m_db);
    if (!kept || kept->fingerprint != keydb::keyStateFingerprint(m_db)) return StepLog();
    return StepLog::fromStored(*kept);
}

void RunEngine::keepSteps(const StepLog& log) {
    if (!log.anchored()) return;
    KeyDatabase::Transaction tx(m_db);
    keydb::writeRunSteps(m_db, log.stored(keydb::keyStateFingerprint(m_db)));
    tx.commit();
}

void RunEngine::start() {
    KeyDatabase::Transaction tx(m_db);
    m_db.runQuery("zero_i");
    m_db.runQuery("zero_l");
    tx.commit();
}

bool RunEngine::isQuestion(RecNo recno) {
    return keydb::recordKind(m_db, recno) == keydb::RecordKind::Question;
}

bool RunEngine::markDB(RecNo question, RecNo example) {
    KeyDatabase::Transaction tx(m_db);
    if (!isQuestion(question)) return false;
    const Params both = {{"sr", example}, {"qr", question}};
    // The solutions that show the chosen example, and those described for
    // this question with other examples only.
    m_db.runQuery("mrk_tmp1", both);
    m_db.runQuery("mrk_tmp2", both);
    m_db.runQuery("mrk_false");
    m_db.runQuery("mrk_true", both);
    m_db.runQuery("deltmp1");
    m_db.runQuery("deltmp2");
    // Solution states from the link states; false is applied after true.
    m_db.runQuery("mrk_solGroup");
    m_db.runQuery("mrk_solTrue");
    m_db.runQuery("mrk_solFalse");
    m_db.runQuery("deltmp1");
    m_db.runQuery("mrk_qst", both);
    tx.commit();
    return true;
}

void RunEngine::doSkip(RecNo question) {
    KeyDatabase::Transaction tx(m_db);
    m_db.runQuery("skipqst", {{"rn", question}});
    tx.commit();
}

void RunEngine::doClear(RecNo question) {
    KeyDatabase::Transaction tx(m_db);
    m_db.runQuery("clearqst", {{"rn", question}});
    tx.commit();
}

Counts RunEngine::counts() {
    KeyDatabase::Transaction tx(m_db);
    Counts c;
    c.solutions = m_db.runQuery("cntsol");
    c.questions = m_db.runQuery("cntqst");
    tx.commit();
    return c;
}

std::optional<ProposedQuestion> RunEngine::bestQuestion() {
    KeyDatabase::Transaction tx(m_db);
    if (m_db.runQuery("bq_gather") == 0) {
        // No open link left.
        m_db.runQuery("deltmp1");
        tx.commit();
        return std::nullopt;
    }
    m_db.runQuery("bq_domath");
    std::optional<ProposedQuestion> best;
    {
        // The statement must be finished before its table can be dropped.
        keydb::Cursor ranked = m_db.selectQuery("bq_retrieve");
        // The ranking joins every info row, so a link whose question field
        // names a solution would put that solution first; the first row that
        // names a question wins.
        while (!best && ranked.next()) {
            const RecNo recno = ranked.integer(0);
            if (!isQuestion(recno)) continue;
            best = ProposedQuestion{recno, ranked.text(1)};
        }
    }
    m_db.runQuery("deltmp1");
    m_db.runQuery("deltmp2");
    tx.commit();
    // No question row although open links exist: those links name no
    // question, so no question is left to propose.
    return best;
}

BestChoice RunEngine::bestQuestion(BestRule rule) {
    if (rule == BestRule::Spread) return BestChoice{bestQuestion()};
    KeyDatabase::Transaction tx(m_db);  // one consistent reading of links and states
    const std::int64_t n = keydb::countPossibleSolutions(m_db);
    std::vector<OpenLink> links;
    {
        const std::vector<keydb::OpenLinkRow> rows = keydb::readOpenLinks(m_db);
        links.reserve(rows.size());
        for (const keydb::OpenLinkRow& r : rows) links.push_back({r.qst, r.sub, r.sol});
    }
    std::vector<std::int64_t> asked;
    if (rule == BestRule::LookAhead) {
        for (const keydb::AnswerRow& a : keydb::readAnswers(m_db)) asked.push_back(a.question);
    }
    BestChoice choice;
    if (const auto best = questionByRule(rule, {links, n, asked, {}, 0})) {
        choice.question = ProposedQuestion{*best, keydb::infoTitle(m_db, *best)};
    } else {
        choice.indistinct = n >= 2;
    }
    tx.commit();
    return choice;
}

}  // namespace tarsel::run
