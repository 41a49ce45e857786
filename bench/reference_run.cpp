#include "reference_run.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "keydb/key_database.h"

namespace tarsel::bench {

namespace {

template <typename T>
void grow(std::vector<T>& v, std::size_t index, T fill = T()) {
    if (v.size() <= index) v.resize(index + 1, fill);
}

// The key's stdevp aggregate, step for step: exact sums in long double, the
// divisor n, a negative variance from rounding taken as 0. Equal inputs give
// bit-identical results, so ties fall the same way as in the database.
double stdevp(long double n, long double sum, long double sumSq) {
    long double var = (n * sumSq - sum * sum) / (n * n);
    if (var < 0) var = 0;
    return static_cast<double>(std::sqrt(var));
}

}  // namespace

ReferenceRun ReferenceRun::load(keydb::KeyDatabase& db) {
    ReferenceRun r;
    auto info = db.prepare("select recno, which, answ1 from info order by recno");
    while (info->executeStep()) {
        const auto rn = static_cast<std::size_t>(info->getColumn(0).getInt64());
        grow(r.m_present, rn, false);
        grow(r.m_which, rn, false);
        grow(r.m_answ1, rn, std::int64_t{0});
        r.m_present[rn] = true;
        r.m_which[rn] = info->getColumn(1).getInt64() != 0;
        r.m_answ1[rn] = info->getColumn(2).getInt64();
        r.m_infoRecnos.push_back(static_cast<RecNo>(rn));
    }
    auto links = db.prepare("select recno, qst, sub, sol, tof from link order by recno");
    std::int32_t maxSol = 0;
    while (links->executeStep()) {
        r.m_linkRecno.push_back(links->getColumn(0).getInt64());
        const auto qst = static_cast<std::int32_t>(links->getColumn(1).getInt64());
        const auto sub = static_cast<std::int32_t>(links->getColumn(2).getInt64());
        const auto sol = static_cast<std::int32_t>(links->getColumn(3).getInt64());
        r.m_qst.push_back(qst);
        r.m_sub.push_back(sub);
        r.m_sol.push_back(sol);
        r.m_tof.push_back(static_cast<std::uint8_t>(links->getColumn(4).getInt64()));
        if (qst < 0 || sub < 0 || sol < 0) throw std::runtime_error("negative record number");
        grow(r.m_qstOfSub, static_cast<std::size_t>(sub), std::int32_t{0});
        auto& owner = r.m_qstOfSub[static_cast<std::size_t>(sub)];
        // Counting open links by example stands for counting them by
        // (question, example) only while an example names one question.
        if (owner != 0 && owner != qst)
            throw std::runtime_error("reference: example linked under two questions");
        owner = qst;
        maxSol = std::max(maxSol, sol);
    }
    const std::size_t infoSize =
        std::max<std::size_t>(r.m_present.size(), static_cast<std::size_t>(maxSol) + 1);
    r.m_present.resize(infoSize, false);
    r.m_which.resize(infoSize, false);
    r.m_answ1.resize(infoSize, 0);
    r.m_inTmp1.assign(infoSize, 0);
    r.m_inTmp2.assign(infoSize, 0);
    r.m_hasTrue.assign(infoSize, 0);
    r.m_hasFalse.assign(infoSize, 0);
    r.m_noq.assign(r.m_qstOfSub.size(), 0);
    return r;
}

bool ReferenceRun::isQuestion(RecNo rn) const {
    const auto i = static_cast<std::size_t>(rn);
    return rn > 0 && i < m_present.size() && m_present[i] && m_which[i];
}

void ReferenceRun::start() {
    std::fill(m_answ1.begin(), m_answ1.end(), 0);  // zero_i
    std::fill(m_tof.begin(), m_tof.end(), 0);      // zero_l
}

bool ReferenceRun::markDB(RecNo qrn, RecNo srn) {
    if (!isQuestion(qrn)) return false;
    const std::size_t n = m_tof.size();
    std::fill(m_inTmp1.begin(), m_inTmp1.end(), 0);
    std::fill(m_inTmp2.begin(), m_inTmp2.end(), 0);
    // mrk_tmp1: solutions that show the chosen example for this question.
    for (std::size_t i = 0; i < n; ++i)
        if (m_qst[i] == qrn && m_sub[i] == srn) m_inTmp1[m_sol[i]] = 1;
    // mrk_tmp2: solutions described for this question with other examples only.
    for (std::size_t i = 0; i < n; ++i)
        if (m_qst[i] == qrn && !m_inTmp1[m_sol[i]]) m_inTmp2[m_sol[i]] = 1;
    // mrk_false: eliminated on all their links.
    for (std::size_t i = 0; i < n; ++i)
        if (m_inTmp2[m_sol[i]]) m_tof[i] = 2;
    // mrk_true: this question's open links of the solutions in tmp1.
    for (std::size_t i = 0; i < n; ++i)
        if (m_qst[i] == qrn && m_tof[i] == 0 && m_inTmp1[m_sol[i]]) m_tof[i] = 1;
    // mrk_solGroup, mrk_solTrue, mrk_solFalse: true first, false wins.
    std::fill(m_hasTrue.begin(), m_hasTrue.end(), 0);
    std::fill(m_hasFalse.begin(), m_hasFalse.end(), 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (m_tof[i] == 1) m_hasTrue[m_sol[i]] = 1;
        if (m_tof[i] == 2) m_hasFalse[m_sol[i]] = 1;
    }
    for (RecNo rn : m_infoRecnos) {
        const auto r = static_cast<std::size_t>(rn);
        if (m_hasTrue[r]) m_answ1[r] = 1;
        if (m_hasFalse[r]) m_answ1[r] = 2;
    }
    // mrk_qst.
    m_answ1[static_cast<std::size_t>(qrn)] = srn;
    return true;
}

void ReferenceRun::doSkip(RecNo rn) {
    for (std::size_t i = 0; i < m_tof.size(); ++i)
        if (m_qst[i] == rn) m_tof[i] = 3;
}

void ReferenceRun::doClear(RecNo rn) {
    for (std::size_t i = 0; i < m_tof.size(); ++i)
        if (m_qst[i] == rn) m_tof[i] = 0;
}

int ReferenceRun::countSolutions() const {
    int c = 0;
    for (RecNo rn : m_infoRecnos) {
        const auto r = static_cast<std::size_t>(rn);
        if (!m_which[r] && m_answ1[r] < 2) ++c;
    }
    return c;
}

int ReferenceRun::countQuestions() const {
    int c = 0;
    for (RecNo rn : m_infoRecnos) {
        const auto r = static_cast<std::size_t>(rn);
        if (m_which[r] && m_answ1[r] == 0) ++c;
    }
    return c;
}

RecNo ReferenceRun::bestQuestion() {
    // bq_gather: open links per (question, example).
    std::fill(m_noq.begin(), m_noq.end(), 0);
    for (std::size_t i = 0; i < m_tof.size(); ++i)
        if (m_tof[i] == 0) ++m_noq[static_cast<std::size_t>(m_sub[i])];
    // bq_domath: per question, the examples with open links and their spread.
    struct Acc {
        long double n = 0, sum = 0, sumSq = 0;
    };
    std::vector<Acc> acc(m_present.size());
    for (std::size_t sub = 0; sub < m_noq.size(); ++sub) {
        if (m_noq[sub] == 0) continue;
        const auto q = static_cast<std::size_t>(m_qstOfSub[sub]);
        if (q >= acc.size()) acc.resize(q + 1);
        const long double x = static_cast<double>(m_noq[sub]);
        acc[q].n += 1;
        acc[q].sum += x;
        acc[q].sumSq += x * x;
    }
    // bq_retrieve: joined with info, xq desc, sq asc, recno asc.
    RecNo best = 0;
    long double bestXq = 0;
    double bestSq = 0;
    for (std::size_t q = 0; q < acc.size() && q < m_present.size(); ++q) {
        if (acc[q].n == 0 || !m_present[q]) continue;
        const double sq = stdevp(acc[q].n, acc[q].sum, acc[q].sumSq);
        if (best == 0 || acc[q].n > bestXq || (acc[q].n == bestXq && sq < bestSq)) {
            best = static_cast<RecNo>(q);
            bestXq = acc[q].n;
            bestSq = sq;
        }
    }
    return best;
}

RecNo ReferenceRun::exampleShownBy(RecNo sol, RecNo qst) const {
    RecNo found = 0;
    for (std::size_t i = 0; i < m_tof.size(); ++i) {
        if (m_sol[i] == sol && m_qst[i] == qst && (found == 0 || m_sub[i] < found))
            found = m_sub[i];
    }
    return found;
}

}  // namespace tarsel::bench
