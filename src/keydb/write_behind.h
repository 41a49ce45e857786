// The one place where a key's connection meets a run held in memory that
// writes its states to the key behind the screen (src/run/state_writer.h).
// The run owns the object; the connection knows it only through this class
// and calls nothing else of the run:
//
// - before any statement of anyone else it calls complete(), so every other
//   reader and writer finds the key holding the run's current states;
// - record lists over link and info read tof, answ1 and answ2 from
//   linkState() and infoAnswers() instead of waiting for the writing.
//
// The run's own writing goes through the batch calls below: one transaction
// per batch, whose statements do not call complete() again. Whether anyone
// else changed rows since (record maintenance, linking), so that the run must
// be read again, is keyChangedElsewhere().
//
// One WriteBehind at a time per KeyDatabase: constructing it attaches it,
// destroying it detaches it and rolls an open batch back (the key keeps the
// states of the last committed batch). The KeyDatabase must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace tarsel::keydb {

class KeyDatabase;
class RunStateWriter;
struct StoredRunSteps;

class WriteBehind {
public:
    explicit WriteBehind(KeyDatabase& db);
    virtual ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Writes everything that is pending now; throws KeyError when that
    // fails (the key then holds the states of an earlier operation).
    virtual void complete() = 0;
    // The run's current state of link `recno`, answ1 and answ2 of info row
    // `recno`; nullopt when the run holds no such row.
    virtual std::optional<std::int64_t> linkState(std::int64_t recno) const = 0;
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> infoAnswers(
        std::int64_t recno) const = 0;

    // True when rows of the key changed through the connection since the
    // object was attached or last wrote: someone else wrote.
    bool keyChangedElsewhere() const;

protected:
    KeyDatabase& database() { return m_db; }

    // A batch: begin, write rows, commit (or abandon: roll back). A failing
    // write throws KeyError and leaves the batch open for abandonBatch().
    void beginBatch();
    bool batchOpen() const { return m_tx != nullptr; }
    void writeLinkState(std::int64_t recno, std::int64_t tof);
    void writeInfoAnswers(std::int64_t recno, std::int64_t answ1, std::int64_t answ2);
    // The run's steps, kept with the states of this batch (run_steps.h).
    void writeSteps(const StoredRunSteps& steps);
    void commitBatch();
    void abandonBatch();

private:
    class Batch;
    void markOwnChanges();

    KeyDatabase& m_db;
    std::unique_ptr<Batch> m_tx;
    std::unique_ptr<RunStateWriter> m_rows;
    std::int64_t m_changeMark = 0;
};

}  // namespace tarsel::keydb
