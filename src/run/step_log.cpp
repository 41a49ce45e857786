/*
 * Keeps the steps as two stacks: undo and redo move the top step from one to the other, and a new
 * step or a forgotten answer empties the redo stack. A list turned into rows and read back keeps
 * its order in both parts. Only the lists change here; no run state is touched.
 */
#include "run/step_log.h"

#include <algorithm>

#include "run/tolerance.h"

namespace tarsel::run {

StepLog StepLog::fromStored(const keydb::StoredRunSteps& stored) {
    StepLog log;
    log.m_anchored = true;
    // Capped while still 64 bits wide, so a huge stored value gives 99 instead of being cut off by
    // the cast.
    log.m_tolerance = static_cast<int>(std::min<std::int64_t>(stored.tolerance, kMaxTolerance));
    for (const keydb::RunStepRow& r : stored.steps) {
        // Rows of an unknown kind are dropped, since the cast would make a value that no
        // enumerator names.
        if (r.kind < 1 || r.kind > 3) continue;
        const RunStep step{static_cast<RunStep::Kind>(r.kind), r.question, r.example};
        (r.undone ? log.m_undone : log.m_done).push_back(step);
    }
    // Kept in the order taken: the first undone row is the next to redo.
    std::reverse(log.m_undone.begin(), log.m_undone.end());
    return log;
}

keydb::StoredRunSteps StepLog::stored(std::uint64_t fingerprint) const {
    return {fingerprint, rows(), m_tolerance};
}

std::vector<keydb::RunStepRow> StepLog::rows() const {
    std::vector<keydb::RunStepRow> rows;
    for (const RunStep& s : m_done)
        rows.push_back({static_cast<std::int64_t>(s.kind), s.question, s.example, false});
    // Walked from the next to redo, the reverse of how they are stacked: m_undone C, B gives rows
    // B, C, which fromStored() turns round again.
    for (auto it = m_undone.rbegin(); it != m_undone.rend(); ++it)
        rows.push_back({static_cast<std::int64_t>(it->kind), it->question, it->example, true});
    return rows;
}

void StepLog::started() {
    m_anchored = true;
    m_done.clear();
    m_undone.clear();
}

void StepLog::record(const RunStep& step) {
    if (!m_anchored) return;
    m_done.push_back(step);
    m_undone.clear();
}

bool StepLog::undo() {
    if (!canUndo()) return false;
    m_undone.push_back(m_done.back());
    m_done.pop_back();
    return true;
}

bool StepLog::redo() {
    if (!canRedo()) return false;
    m_done.push_back(m_undone.back());
    m_undone.pop_back();
    return true;
}

bool StepLog::forget(RecNo question) {
    if (!m_anchored) return false;
    const auto answers = [&](const RunStep& s) {
        return s.kind == RunStep::Kind::Answer && s.question == question;
    };
    const auto it = std::remove_if(m_done.begin(), m_done.end(), answers);
    // Without a match the steps that can be redone are kept too.
    if (it == m_done.end()) return false;
    m_done.erase(it, m_done.end());
    m_undone.clear();
    return true;
}

std::optional<RecNo> StepLog::answerTo(RecNo question) const {
    for (auto it = m_done.rbegin(); it != m_done.rend(); ++it)
        if (it->kind == RunStep::Kind::Answer && it->question == question) return it->example;
    return std::nullopt;
}

}  // namespace tarsel::run
