// Writes the states of a MemoryRun to the key behind the run: after an
// operation the caller shows its result first and then lets the writer work
// in slices (writeSome, in idle time) or all at once (complete). It is the
// run's keydb::WriteBehind: the key's connection completes the writing
// before anyone else's statement and reads the current states from it for
// record lists over link and info.
//
// The run lists the links and info rows whose states changed; a batch takes
// those lists and writes the rows among them that differ from what the key
// holds, in record order, in one transaction (after Start, or once an eighth
// of the links changed, the batch takes a copy of all link states and
// compares them all). Each batch writes the states
// after one completed operation (taken when the batch begins), so the key on
// disk always holds the states after some completed operation: a batch cut
// off (a failure, the process killed) is rolled back whole. Operations that
// happen while a batch is open are written by the next batch; a batch may
// therefore cover several operations, and rows that changed and changed back
// are not written at all. A batch after an answer, a skip or a clear costs
// the rows that changed, not the links.
//
// With Writing::Off (a key that is only read) the writer never writes: the
// record lists still read the run's states from it and the key keeps what
// it held when the run was loaded.
//
// The writer borrows the KeyDatabase and the MemoryRun, which must outlive
// it. A failure throws KeyError; the batch is rolled back, the key keeps the
// states it held, and the next writeSome or complete writes its rows again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "keydb/run_steps.h"
#include "keydb/write_behind.h"
#include "run/memory_run.h"

namespace tarsel::run {

class StateWriter : public keydb::WriteBehind {
public:
    enum class Writing { On, Off };

    // The key holds the run's states now (the run was just loaded from it).
    StateWriter(keydb::KeyDatabase& db, MemoryRun& run, Writing writing = Writing::On);

    // The run's states moved on: an operation completed.
    void changed();
    // The run's list of steps moved on: it goes to the key with the states
    // of the next batch.
    // (Their fingerprint is that of the states the batch writes.)
    void keepSteps(keydb::StoredRunSteps steps);
    // Something is left to write.
    bool pending() const { return m_changed || batchOpen(); }

    // Writes for about `budget` and returns pending(). A batch whose rows are
    // all written is committed.
    bool writeSome(std::chrono::microseconds budget);
    // Writes everything now.
    void complete() override;

    std::optional<std::int64_t> linkState(std::int64_t recno) const override;
    std::optional<std::pair<std::int64_t, std::int64_t>> infoAnswers(
        std::int64_t recno) const override;

private:
    using Index = MemoryRun::Index;
    using Clock = std::chrono::steady_clock;
    struct LinkRow {
        Index link;
        std::uint8_t tof;
    };
    struct InfoRow {
        Index info;
        std::int64_t answ1, answ2;
    };

    // Takes the run's change lists (and the rows of a batch that failed) and
    // keeps the rows that differ from the key; opens a transaction when any do.
    void beginBatch();
    // Writes the batch's rows until the clock passes `until`; true when they
    // are all written.
    bool writeRows(Clock::time_point until, bool unlimited);
    void commit();
    void abandon();

    MemoryRun& m_run;
    const Writing m_writing;
    // What the key holds (as of the last committed batch).
    std::vector<std::uint8_t> m_diskTof;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_diskInfo;
    // The rows of the batch being written, and how far it got: the links
    // listed as changed, or (every link counting as changed) a copy of all
    // link states, compared with m_diskTof as they are written.
    std::vector<LinkRow> m_batchLinks;
    std::vector<std::uint8_t> m_batchAll;
    std::vector<InfoRow> m_batchInfo;
    std::size_t m_nextInfo = 0, m_nextLink = 0;
    // Rows of a batch that was rolled back, written by the next.
    std::vector<Index> m_retryLinks, m_retryInfo;
    // The steps to keep with the next batch, and with the batch being written.
    std::optional<keydb::StoredRunSteps> m_steps;
    std::optional<keydb::StoredRunSteps> m_batchSteps;
    bool m_changed = false;
};

}  // namespace tarsel::run
