#include "run/state_writer.h"

#include "keydb/run_states.h"
#include "run/memory_run.h"

namespace tarsel::run {

using Clock = std::chrono::steady_clock;

namespace {

// Rows written between two looks at the clock.
constexpr int kRowsPerClockCheck = 256;

}  // namespace

StateWriter::StateWriter(keydb::KeyDatabase& db, const MemoryRun& run)
    : m_db(db), m_run(run), m_diskTof(run.linkStates()), m_changeMark(db.changeCount()) {
    m_diskInfo.reserve(run.infoCount());
    for (std::size_t k = 0; k < run.infoCount(); ++k)
        m_diskInfo.emplace_back(run.answ1(k), run.answ2(k));
}

StateWriter::~StateWriter() {
    // An open batch is rolled back (its transaction's destructor): the key
    // keeps the states of the last committed batch.
    keydb::KeyDatabase::HookPause pause(m_db);
    m_rows.reset();
    m_tx.reset();
}

void StateWriter::beginBatch() {
    m_batchTof = m_run.linkStates();
    m_batchInfo.clear();
    m_batchInfo.reserve(m_run.infoCount());
    for (std::size_t k = 0; k < m_run.infoCount(); ++k)
        m_batchInfo.emplace_back(m_run.answ1(k), m_run.answ2(k));
    m_changed = false;
    m_nextInfo = m_nextLink = 0;
    m_tx = std::make_unique<keydb::KeyDatabase::Transaction>(m_db);
    if (!m_rows) m_rows = std::make_unique<keydb::RunStateWriter>(m_db);
    m_batchOpen = true;
}

bool StateWriter::writeRows(Clock::time_point until, bool unlimited) {
    int sinceCheck = 0;
    auto timeUp = [&] {
        if (unlimited || ++sinceCheck < kRowsPerClockCheck) return false;
        sinceCheck = 0;
        return Clock::now() >= until;
    };
    for (; m_nextInfo < m_batchInfo.size(); ++m_nextInfo) {
        if (m_batchInfo[m_nextInfo] == m_diskInfo[m_nextInfo]) continue;
        m_rows->setInfoAnswers(m_run.infoRecno(m_nextInfo), m_batchInfo[m_nextInfo].first,
                               m_batchInfo[m_nextInfo].second);
        if (timeUp()) {
            ++m_nextInfo;
            return false;
        }
    }
    for (; m_nextLink < m_batchTof.size(); ++m_nextLink) {
        if (m_batchTof[m_nextLink] == m_diskTof[m_nextLink]) continue;
        m_rows->setLinkState(m_run.linkRecno(m_nextLink), m_batchTof[m_nextLink]);
        if (timeUp()) {
            ++m_nextLink;
            return false;
        }
    }
    return true;
}

void StateWriter::commitBatch() {
    m_tx->commit();
    m_tx.reset();
    m_batchOpen = false;
    m_diskTof.swap(m_batchTof);
    m_diskInfo.swap(m_batchInfo);
    ++m_batches;
}

void StateWriter::abandonBatch() {
    m_rows.reset();
    m_tx.reset();  // rolls back
    m_batchOpen = false;
    m_changed = true;
}

bool StateWriter::writeSome(std::chrono::microseconds budget) {
    keydb::KeyDatabase::HookPause pause(m_db);
    const Clock::time_point until = Clock::now() + budget;
    try {
        do {
            if (!m_batchOpen) {
                if (!m_changed) break;
                beginBatch();
            }
            if (!writeRows(until, false)) break;
            commitBatch();
        } while (Clock::now() < until);
    } catch (...) {
        abandonBatch();
        m_changeMark = m_db.changeCount();
        throw;
    }
    m_changeMark = m_db.changeCount();
    return pending();
}

void StateWriter::finish() {
    keydb::KeyDatabase::HookPause pause(m_db);
    try {
        while (pending()) {
            if (!m_batchOpen) beginBatch();
            writeRows(Clock::time_point::max(), true);
            commitBatch();
        }
    } catch (...) {
        abandonBatch();
        m_changeMark = m_db.changeCount();
        throw;
    }
    m_changeMark = m_db.changeCount();
}

}  // namespace tarsel::run
