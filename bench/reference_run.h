// The in-memory reference of the identification run: the same rules as the
// key's stored queries (start, markDB, skip, clear, counts, best question),
// held as plain arrays (one state per link, one answ1 per info row) that each
// operation scans whole. The benchmarks run it beside the key database on the
// same key and the same answers, check that both agree, and report every
// database figure as a ratio to it.
//
// A ReferenceRun owns copies of the key's rows; it never writes the key.
// bestQuestion() returns 0 when no question is left.
#pragma once

#include <cstdint>
#include <vector>

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::bench {

using RecNo = std::int64_t;

class ReferenceRun {
public:
    // Reads info and link (states included) from the open key.
    static ReferenceRun load(keydb::KeyDatabase& db);

    void start();
    bool markDB(RecNo qrn, RecNo srn);
    void doSkip(RecNo rn);
    void doClear(RecNo rn);
    int countSolutions() const;  // solutions with answ1 below 2
    int countQuestions() const;  // questions with answ1 = 0
    // Most examples with open links first, then the smallest population
    // standard deviation of their counts, then the smallest record number.
    RecNo bestQuestion();

    // The example that solution `sol` shows on question `qst` (the smallest
    // record number when it shows two); 0 when it shows none.
    RecNo exampleShownBy(RecNo sol, RecNo qst) const;

    std::int64_t answ1(RecNo recno) const { return m_answ1[static_cast<std::size_t>(recno)]; }
    // info recnos present, ascending.
    const std::vector<RecNo>& infoRecnos() const { return m_infoRecnos; }
    // link recnos and their states, in link recno order.
    const std::vector<RecNo>& linkRecnos() const { return m_linkRecno; }
    const std::vector<std::uint8_t>& linkStates() const { return m_tof; }
    std::size_t linkCount() const { return m_tof.size(); }

private:
    bool isQuestion(RecNo rn) const;

    // Links, in recno order.
    std::vector<RecNo> m_linkRecno;
    std::vector<std::int32_t> m_qst, m_sub, m_sol;
    std::vector<std::uint8_t> m_tof;
    // Info rows, indexed by recno; m_present false for numbers not in use.
    std::vector<RecNo> m_infoRecnos;
    std::vector<bool> m_present;
    std::vector<bool> m_which;
    std::vector<std::int64_t> m_answ1;
    // The question of each example as the links name it.
    std::vector<std::int32_t> m_qstOfSub;
    // Scratch, sized once: per info recno and per example recno.
    std::vector<std::uint8_t> m_inTmp1, m_inTmp2, m_hasTrue, m_hasFalse;
    std::vector<std::int32_t> m_noq;
};

}  // namespace tarsel::bench
