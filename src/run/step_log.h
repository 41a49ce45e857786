// The steps of an identification run since its Start, in order, and those
// taken back that can be redone. A run is always Start followed by the steps
// done: taking one back, redoing one or forgetting an earlier answer changes
// the list, and the run is then replayed from Start (RunSession), so its
// states are exactly those of a run that never had the step.
//
// A list is anchored when it begins at a Start it saw; a run whose beginning
// is unknown (the key kept no list, or its states were changed by someone
// else) has an unanchored, empty list: nothing can be taken back until the
// next Start.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "keydb/run_steps.h"
#include "run/run_back_end.h"

namespace tarsel::run {

struct RunStep {
    enum class Kind { Answer = 1, Skip = 2, Clear = 3 };
    Kind kind = Kind::Answer;
    RecNo question = 0;
    RecNo example = 0;  // the answer; 0 for a skip or a clear
    bool operator==(const RunStep&) const = default;
};

class StepLog {
public:
    // Unanchored and empty.
    StepLog() = default;
    // The list the key keeps (anchored), and what the key keeps of a list
    // whose states have `fingerprint`.
    static StepLog fromStored(const keydb::StoredRunSteps& stored);
    keydb::StoredRunSteps stored(std::uint64_t fingerprint) const;
    std::vector<keydb::RunStepRow> rows() const;

    // The tolerance of mismatches the run's states were made with.
    int tolerance() const { return m_tolerance; }
    void setTolerance(int n) { m_tolerance = n; }

    bool anchored() const { return m_anchored; }
    const std::vector<RunStep>& done() const { return m_done; }
    bool canUndo() const { return m_anchored && !m_done.empty(); }
    bool canRedo() const { return m_anchored && !m_undone.empty(); }

    // Start: an anchored, empty list.
    void started();
    // A step taken: appended (when anchored); what was taken back can no
    // longer be redone.
    void record(const RunStep& step);
    // The last step done goes to the redo list; false when there is none.
    bool undo();
    // The last step taken back is done again; false when there is none.
    bool redo();
    // Every answer to `question` leaves the list (its skips and clears stay);
    // false when it has none. What was taken back can no longer be redone.
    bool forget(RecNo question);
    // The answer to `question` in the list, the last one given; nullopt when
    // none.
    std::optional<RecNo> answerTo(RecNo question) const;

private:
    bool m_anchored = false;
    int m_tolerance = 0;
    std::vector<RunStep> m_done;
    std::vector<RunStep> m_undone;  // the next to redo last
};

}  // namespace tarsel::run
