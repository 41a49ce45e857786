#include "run/memory_back_end.h"

#include "keydb/key_database.h"
#include "keydb/run_readers.h"
#include "keydb/run_steps.h"
#include "run/run_engine.h"
#include "run/step_log.h"

namespace tarsel::run {

MemoryBackEnd::MemoryBackEnd(keydb::KeyDatabase& db, StateWriter::Writing writing)
    : m_db(db), m_writing(writing) {}

MemoryBackEnd::~MemoryBackEnd() {
    if (!m_writer) return;
    try {
        m_writer->complete();
    } catch (const std::exception&) {
        // Closing goes on: the key keeps the states after an earlier
        // operation. The program calls finishWriting() first and shows the
        // error there.
    }
}

MemoryRun& MemoryBackEnd::run() {
    if (m_run && m_writer->keyChangedElsewhere()) {
        // Record maintenance or linking changed rows (outside a run): what
        // the key holds now is the truth. Their use of the key completed
        // the writing first.
        m_writer.reset();
        m_run.reset();
    }
    if (!m_run) {
        auto loaded = std::make_unique<MemoryRun>(MemoryRun::load(m_db));
        loaded->setTolerance(m_tolerance);
        m_writer = std::make_unique<StateWriter>(m_db, *loaded, m_writing);
        m_run = std::move(loaded);
    }
    return *m_run;
}

void MemoryBackEnd::start() {
    run().start();
    m_writer->changed();
}

bool MemoryBackEnd::markDB(RecNo question, RecNo example) {
    const bool recorded = run().markDB(question, example);
    if (recorded) m_writer->changed();
    return recorded;
}

void MemoryBackEnd::doSkip(RecNo question) {
    run().doSkip(question);
    m_writer->changed();
}

void MemoryBackEnd::doClear(RecNo question) {
    run().doClear(question);
    m_writer->changed();
}

std::vector<NamedRecord> MemoryBackEnd::possibleSolutions() {
    // The states are the run's: a key that is only read keeps those it had.
    MemoryRun& r = run();
    std::vector<NamedRecord> left;
    for (keydb::SolutionNameRow& row : keydb::readSolutionNames(m_db)) {
        const auto answers = r.answersOf(row.recno);
        if (answers && answers->first < 2) left.push_back({row.recno, std::move(row.title)});
    }
    return left;
}

bool MemoryBackEnd::setTolerance(int n) {
    m_tolerance = n;
    if (m_run) m_run->setTolerance(n);
    return true;
}

StepLog MemoryBackEnd::keptSteps() {
    MemoryRun& r = run();
    // Read once the writing is complete: what the key keeps is current.
    const std::optional<keydb::StoredRunSteps> kept = keydb::readRunSteps(m_db);
    if (!kept || kept->fingerprint != r.fingerprint()) return StepLog();
    return StepLog::fromStored(*kept);
}

void MemoryBackEnd::keepSteps(const StepLog& log) {
    if (!log.anchored()) return;
    run();
    m_writer->keepSteps(log.stored(0));
}

bool MemoryBackEnd::writeSome(std::chrono::microseconds budget) {
    return m_writer ? m_writer->writeSome(budget) : false;
}

void MemoryBackEnd::finishWriting() {
    if (m_writer) m_writer->complete();
}

}  // namespace tarsel::run
