// The run back end that holds the run in memory: a MemoryRun read from the
// key at the first operation (and again whenever anyone else has changed the
// key's rows since), and a StateWriter that writes its states to the key
// behind the results. Every operation has the effect the stored queries
// would have; the key gets it by writeSome() in idle time or finishWriting(),
// and before anyone else's statement on the connection.
//
// The back end borrows the KeyDatabase, which must outlive it. Destroying it
// completes the writing; a failure there leaves the key with the states of
// an earlier operation (callers that must report it call finishWriting()
// first).
#pragma once

#include <memory>

#include "run/memory_run.h"
#include "run/run_back_end.h"
#include "run/state_writer.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::run {

class MemoryBackEnd : public RunBackEnd {
public:
    explicit MemoryBackEnd(keydb::KeyDatabase& db,
                           StateWriter::Writing writing = StateWriter::Writing::On);
    ~MemoryBackEnd() override;

    void operation(const std::function<void()>& op) override { op(); }
    void start() override;
    bool markDB(RecNo question, RecNo example) override;
    void doSkip(RecNo question) override;
    void doClear(RecNo question) override;
    Counts counts() override { return run().counts(); }
    BestChoice bestQuestion(BestRule rule) override { return run().bestQuestion(rule); }
    bool isQuestion(RecNo recno) override { return run().isQuestion(recno); }
    // The run's states, in the titles' order of the key's collation (read
    // from the key).
    std::vector<NamedRecord> possibleSolutions() override;
    bool setTolerance(int n) override;
    std::vector<std::pair<RecNo, int>> mismatches() override { return run().mismatches(); }
    StepLog keptSteps() override;
    void keepSteps(const StepLog& log) override;

    bool writePending() const override { return m_writer && m_writer->pending(); }
    bool writeSome(std::chrono::microseconds budget) override;
    void finishWriting() override;
    void prepare() override { run(); }
    bool prepared() const override { return m_run != nullptr; }

    // The run, read from the key when missing or when the key changed
    // elsewhere.
    MemoryRun& run();

private:
    keydb::KeyDatabase& m_db;
    const StateWriter::Writing m_writing;
    int m_tolerance = 0;  // the run's, kept when it is read again
    std::unique_ptr<MemoryRun> m_run;
    std::unique_ptr<StateWriter> m_writer;  // destroyed before the run it writes
};

}  // namespace tarsel::run
