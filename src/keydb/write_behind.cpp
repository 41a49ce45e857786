/*
 * Attaches a run to its key's connection and writes the run's states in batches, each in one
 * transaction. A batch is begun, filled through the write methods, and then committed or
 * abandoned. Every write moves a mark to the connection's change count, so a later difference
 * shows that someone else changed rows.
 */
#include "keydb/write_behind.h"

#include <stdexcept>

#include "keydb/key_database.h"
#include "keydb/run_states.h"
#include "keydb/run_steps.h"

namespace tarsel::keydb {

// The batch's transaction. Beginning, committing and rolling it back are
// the writing's own statements: they do not complete the writing. Between
// them, anyone else's statement does.
class WriteBehind::Batch {
public:
    explicit Batch(KeyDatabase& db) : m_db(db) {
        KeyDatabase::AsStored writing(m_db);
        m_tx = std::make_unique<KeyDatabase::Transaction>(m_db);
    }
    ~Batch() {
        KeyDatabase::AsStored writing(m_db);
        m_tx.reset();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void commit() {
        KeyDatabase::AsStored writing(m_db);
        m_tx->commit();
    }

private:
    KeyDatabase& m_db;
    std::unique_ptr<KeyDatabase::Transaction> m_tx;
};

WriteBehind::WriteBehind(KeyDatabase& db) : m_db(db), m_changeMark(db.changeCount()) {
    // Throwing before the pointer is set leaves the WriteBehind already attached in place, since
    // the destructor does not run for an object whose constructor threw.
    if (db.m_writeBehind) throw std::logic_error("a run already writes this key behind");
    db.m_writeBehind = this;
}

WriteBehind::~WriteBehind() {
    // Detach first: the derived part is already destroyed here, so the connection must no longer
    // be able to call complete() on this object.
    m_db.m_writeBehind = nullptr;
    KeyDatabase::AsStored writing(m_db);
    m_rows.reset();
    m_tx.reset();  // an open batch rolls back
}

bool WriteBehind::keyChangedElsewhere() const { return m_db.changeCount() != m_changeMark; }

void WriteBehind::markOwnChanges() { m_changeMark = m_db.changeCount(); }

void WriteBehind::beginBatch() {
    // No batch may be open here. If preparing the writer below throws, this batch stays open and
    // has to be abandoned.
    m_tx = std::make_unique<Batch>(m_db);
    // The writer is kept across commits, so it is prepared only for the first batch and again
    // after an abandoned one.
    if (!m_rows) {
        KeyDatabase::AsStored writing(m_db);
        m_rows = std::make_unique<RunStateWriter>(m_db);
    }
}

void WriteBehind::writeLinkState(std::int64_t recno, std::int64_t tof) {
    KeyDatabase::AsStored writing(m_db);
    m_rows->setLinkState(recno, tof);
    markOwnChanges();
}

void WriteBehind::writeInfoAnswers(std::int64_t recno, std::int64_t answ1, std::int64_t answ2) {
    KeyDatabase::AsStored writing(m_db);
    m_rows->setInfoAnswers(recno, answ1, answ2);
    markOwnChanges();
}

void WriteBehind::writeSteps(const StoredRunSteps& steps) {
    KeyDatabase::AsStored writing(m_db);
    writeRunSteps(m_db, steps);
    markOwnChanges();
}

void WriteBehind::commitBatch() {
    // If the commit throws, m_tx is still set, so batchOpen() stays true and abandonBatch() can
    // roll back.
    m_tx->commit();
    m_tx.reset();
    markOwnChanges();
}

void WriteBehind::abandonBatch() {
    KeyDatabase::AsStored writing(m_db);
    // The prepared statements go first: a rollback must find none running.
    m_rows.reset();
    m_tx.reset();
    markOwnChanges();
}

}  // namespace tarsel::keydb
