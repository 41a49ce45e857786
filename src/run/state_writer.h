// Writes the states of a MemoryRun to the key behind the run: after an
// operation the caller shows its result first and then lets the writer work
// in slices (writeSome, in idle time) or all at once (finish).
//
// The writer compares the run's states with those it knows the key holds and
// writes the rows that differ. Each batch writes the states after one
// completed operation (a copy taken when the batch begins) in one
// transaction, so the key on disk always holds the states after some
// completed operation: a batch cut off (a failure, the process killed) is
// rolled back whole. Operations that happen while a batch is open are
// written by the next batch; a batch may therefore cover several operations,
// and rows that changed and changed back are not written at all.
//
// While a batch is open its transaction holds uncommitted rows on the
// connection, so no one else may use the connection until finish(): the
// owner installs finish() as the KeyDatabase's use hook. The writer's own
// statements run under a HookPause.
//
// The writer borrows the KeyDatabase and the MemoryRun, which must outlive
// it. A failure throws KeyError; the batch is rolled back, the key keeps the
// states it held, and the next writeSome or finish tries again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "keydb/key_database.h"

namespace tarsel::keydb {
class RunStateWriter;
}

namespace tarsel::run {

class MemoryRun;

class StateWriter {
public:
    // The key holds the run's states now (the run was just loaded from it).
    StateWriter(keydb::KeyDatabase& db, const MemoryRun& run);
    ~StateWriter();
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // The run's states moved on: an operation completed.
    void changed() { m_changed = true; }
    // Something is left to write.
    bool pending() const { return m_changed || m_batchOpen; }

    // Writes for about `budget` and returns pending(). A batch whose rows are
    // all written is committed.
    bool writeSome(std::chrono::microseconds budget);
    // Writes everything now.
    void finish();

    // True when rows of the key changed through the connection since the
    // writer's own last statement: someone else wrote, and the run must be
    // loaded again.
    bool keyChangedElsewhere() const { return m_db.changeCount() != m_changeMark; }

    // Batches committed so far (for tests and benchmarks).
    int batchesWritten() const { return m_batches; }

private:
    void beginBatch();
    // Writes differing rows until the clock passes `until`; true when the
    // batch's rows are all written.
    bool writeRows(std::chrono::steady_clock::time_point until, bool unlimited);
    void commitBatch();
    void abandonBatch();

    keydb::KeyDatabase& m_db;
    const MemoryRun& m_run;
    // What the key holds (as of the last committed batch) and what the open
    // batch writes.
    std::vector<std::uint8_t> m_diskTof, m_batchTof;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_diskInfo, m_batchInfo;
    std::unique_ptr<keydb::KeyDatabase::Transaction> m_tx;
    std::unique_ptr<keydb::RunStateWriter> m_rows;
    std::size_t m_nextInfo = 0, m_nextLink = 0;
    bool m_changed = false;
    bool m_batchOpen = false;
    std::int64_t m_changeMark = 0;
    int m_batches = 0;
};

}  // namespace tarsel::run
