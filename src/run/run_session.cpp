/*
 * Drives an identification run through one back end and packs what the caller has to show into a
 * RunOutcome. The switches are asked for through m_read while an operation runs, not stored at
 * construction. An operation that changes states passes through keepingSteps, which loads the step
 * list, then applyTolerance, then one back end operation; inside that the states change first, the
 * step list is kept next, and counts and proposal come last because they read the new states.
 * Undo, redo and forget edit the step list and rebuild the states by replaying it from Start.
 */
#include "run/run_session.h"

#include <algorithm>
#include <utility>

#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "run/memory_back_end.h"

namespace tarsel::run {

namespace {

std::unique_ptr<RunBackEnd> backEndFor(keydb::KeyDatabase& db, RunMode mode) {
    switch (mode) {
        case RunMode::InMemory:
            return std::make_unique<MemoryBackEnd>(db);
        case RunMode::InMemoryUnwritten:
            return std::make_unique<MemoryBackEnd>(db, StateWriter::Writing::Off);
        case RunMode::StoredQueries:
            // Leaves the switch for the RunEngine below, so a path without a matching case still
            // returns a back end.
            break;
    }
    return std::make_unique<RunEngine>(db);
}

// The entries of `all` for the solutions in `named`.
MismatchList mismatchesAmong(const MismatchList& all, const std::vector<NamedRecord>& named) {
    MismatchList out;
    for (const NamedRecord& s : named) {
        // Solutions without a mismatch get no entry, so an empty result means that none of the
        // named ones disagrees with an answer.
        if (const int n = mismatchesOf(all, s.recno); n > 0) out.emplace_back(s.recno, n);
    }
    // The named solutions come ordered by title, the result goes by record number: 9 "Ash" and 4
    // "Birch", collected in that order, are returned as 4, 9.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// RunEngine keeps only a reference to `db`, so the key must outlive the session.
RunSession::RunSession(keydb::KeyDatabase& db, SettingReader readSetting, RunMode mode)
    : m_read(std::move(readSetting)), m_mode(mode), m_backEnd(backEndFor(db, mode)) {}

RunSession::~RunSession() = default;

Counts RunSession::counts() { return m_backEnd->counts(); }

std::optional<ProposedQuestion> RunSession::bestQuestion() {
    return m_backEnd->bestQuestion(BestRule::Spread).question;
}

BestChoice RunSession::bestChoice(BestRule rule) { return m_backEnd->bestQuestion(rule); }

bool RunSession::isOn(const std::string& key) const { return m_read(key) == "ON"; }

// Fills `out` with the next question or, when there is none, with the reason. While a question is
// found, the identified solution, the mismatches and the warnings stay unset.
void RunSession::propose(RunOutcome& out) {
    const BestRule rule = bestRuleFromSetting(m_read("BestRule"));
    const BestChoice choice = bestChoice(rule);
    out.question = choice.question;
    if (out.question) return;
    // The key's own ranking proposes questions while open links last; the
    // other rules stop when nothing can narrow what is left, which is then
    // named.
    std::vector<NamedRecord> left;
    if (rule != BestRule::Spread) {
        left = m_backEnd->possibleSolutions();
    }
    // Set whatever WarnNoQuestions says; that switch governs only the warnings and the indistinct
    // list below. Under Spread `left` is empty, so nothing is ever identified there.
    if (left.size() == 1) out.identified = left.front();
    if (!left.empty()) out.mismatches = mismatchesAmong(m_backEnd->mismatches(), left);
    if (!isOn("WarnNoQuestions")) return;
    if (out.identified) {
        out.warnIdentified = true;
    } else if (choice.indistinct) {
        out.warnIndistinct = true;
        out.indistinct = std::move(left);
    } else {
        // Reached under Spread, or when no solution is left at all.
        out.warnNoQuestions = true;
    }
}

std::string identifiedText(const NamedRecord& solution, const MismatchList& mismatches) {
    return "Identified: " +
           withMismatches(solution.title, mismatchesOf(mismatches, solution.recno));
}

std::string indistinctText(const std::vector<NamedRecord>& solutions,
                           const MismatchList& mismatches) {
    std::string text = std::string(kIndistinctMessage) + ":";
    for (const NamedRecord& s : solutions)
        text += "\n" + withMismatches(s.title, mismatchesOf(mismatches, s.recno));
    return text;
}

void RunSession::listWindowsToRefill(RunOutcome& out) {
    static constexpr std::pair<const char*, ListWindow> kWindows[] = {
        {"LinkWindow", ListWindow::Links},
        {"SolutWindow", ListWindow::Solutions},
        {"QuestWindow", ListWindow::Questions},
    };
    for (auto [key, window] : kWindows) {
        if (m_read(key) == "OPEN") out.refill.push_back(window);
    }
}

// Each operation below is one operation of the back end around its steps,
// so over the stored queries the whole user operation lands in one commit or
// not at all; in memory the key is written behind.

const StepLog& RunSession::steps() {
    // Read from the back end once; from then on this copy is the list that the operations edit and
    // hand back through keepSteps.
    if (!m_steps) m_steps = m_backEnd->keptSteps();
    return *m_steps;
}

// Needs m_steps loaded, which keepingSteps sees to. Call it after the back end has changed its
// states, because the list is kept together with the states as they are at that moment.
void RunSession::record(const RunStep& step) {
    m_steps->record(step);
    m_backEnd->keepSteps(*m_steps);
}

// The list is read before the operation changes any state (its fingerprint
// is of the states before), and put back as it was when the operation fails.
template <typename Operation>
RunOutcome RunSession::keepingSteps(Operation operation) {
    StepLog before = steps();
    try {
        return operation();
    } catch (...) {
        m_steps = std::move(before);
        throw;
    }
}

// Brings back end and step list to the tolerance set now. With `replay` false the caller must
// rebuild or reset the states itself, since setTolerance affects only the answers that follow.
void RunSession::applyTolerance(bool replay) {
    const int n = toleranceFromSetting(m_read("Tolerance"));
    if (m_tolerance == n) return;
    if (!m_backEnd->setTolerance(n))
        throw keydb::KeyError("Mismatches can be tolerated only in a run held in memory");
    const StepLog& log = steps();
    // Must be worked out before m_steps takes the new tolerance, as `log` refers to the same
    // object. Equal tolerances are not enough above 0: a list kept at 2 with three answers is
    // still replayed when this session first applies 2, because the back end counts mismatches
    // only for answers it made itself. Kept at 0 and set to 0, nothing is stale.
    const bool stale = log.tolerance() != n || (n > 0 && !log.done().empty());
    m_steps->setTolerance(n);
    // An unanchored list does not account for the present states, so replaying it from Start would
    // lose them; they are left alone.
    if (replay && log.anchored() && stale) m_backEnd->operation([&] { replaySteps(); });
    m_tolerance = n;
}

void RunSession::useTolerance() {
    keepingSteps([this] {
        applyTolerance(true);
        return RunOutcome();
    });
}

MismatchList RunSession::mismatches() {
    // The counts belong to the tolerance and answers replayed in this back end, so both are
    // brought up to date before asking.
    useTolerance();
    return m_backEnd->mismatches();
}

RunOutcome RunSession::start() {
    return keepingSteps([this] {
        // No replay, since startRun wipes the states anyway.
        applyTolerance(false);
        return startRun();
    });
}

RunOutcome RunSession::startRun() {
    RunOutcome out;
    m_backEnd->operation([&] {
        m_backEnd->start();
        m_steps->started();
        m_backEnd->keepSteps(*m_steps);
        if (isOn("AutoCount")) out.counts = counts();
        if (isOn("AutoBestQuestion")) propose(out);
    });
    // The list windows still show the previous run's states, which are gone.
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    // Reached only when the operation succeeded; a Start that throws leaves the flag as it was.
    m_runActive = true;
    return out;
}

RunOutcome RunSession::stop() {
    // States and step list stay untouched; only the shown counts are cleared.
    m_runActive = false;
    RunOutcome out;
    out.clearCounts = true;
    return out;
}

RunOutcome RunSession::answer(RecNo qrn, RecNo srn) {
    return keepingSteps([&] {
        applyTolerance(true);
        return answerRun(qrn, srn);
    });
}

RunOutcome RunSession::answerRun(RecNo qrn, RecNo srn) {
    RunOutcome out;
    m_backEnd->operation([&] {
        if (!m_backEnd->markDB(qrn, srn)) {
            // `question` is no question: no state changed, so no step is recorded and neither
            // counts nor a proposal are made.
            out.recorded = false;
            return;
        }
        record({RunStep::Kind::Answer, qrn, srn});
        if (isOn("AutoCount")) out.counts = counts();
        if (isOn("AutoBestQuestion")) propose(out);
        if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    });
    return out;
}

RunOutcome RunSession::skip(RecNo rn) {
    return keepingSteps([&] {
        applyTolerance(true);
        return reopenOrSkip(true, rn);
    });
}

RunOutcome RunSession::clear(RecNo rn) {
    return keepingSteps([&] {
        applyTolerance(true);
        return reopenOrSkip(false, rn);
    });
}

RunOutcome RunSession::reopenOrSkip(bool skip, RecNo rn) {
    RunOutcome out;
    m_backEnd->operation([&] {
        if (skip)
            m_backEnd->doSkip(rn);
        else
            m_backEnd->doClear(rn);
        // No counts follow, unlike after an answer: skip and clear leave info alone, and the
        // counts come from answ1 there. The example is 0, which names no record.
        record({skip ? RunStep::Kind::Skip : RunStep::Kind::Clear, rn, 0});
        if (isOn("AutoBestQuestion")) propose(out);
        if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    });
    return out;
}

// Opens no operation itself, so callers wrap it in one. The steps go straight to the back end, not
// through record(), which would add to the list being walked; the list is kept once, at the end.
void RunSession::replaySteps() {
    m_backEnd->start();
    for (const RunStep& step : m_steps->done()) {
        switch (step.kind) {
            case RunStep::Kind::Answer:
                m_backEnd->markDB(step.question, step.example);
                break;
            case RunStep::Kind::Skip:
                m_backEnd->doSkip(step.question);
                break;
            case RunStep::Kind::Clear:
                m_backEnd->doClear(step.question);
                break;
        }
    }
    m_backEnd->keepSteps(*m_steps);
}

RunOutcome RunSession::replay() {
    RunOutcome out;
    m_backEnd->operation([&] {
        replaySteps();
        if (isOn("AutoCount")) out.counts = counts();
        if (isOn("AutoBestQuestion")) propose(out);
    });
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    return out;
}

namespace {

RunOutcome nothingDone() {
    RunOutcome out;
    out.recorded = false;
    return out;
}

}  // namespace

// Each replays the run with the tolerance read now (so a tolerance changed
// since the last operation costs no second replay).
RunOutcome RunSession::undo() {
    return keepingSteps([this] {
        steps();
        const bool changed = m_steps->undo();
        // When nothing was undone no replay() follows, so a new tolerance must reach the states
        // here. When two answers become one and the tolerance goes from 0 to 1, the remaining
        // answer is marked once, by replay().
        applyTolerance(!changed);
        return changed ? replay() : nothingDone();
    });
}

RunOutcome RunSession::redo() {
    return keepingSteps([this] {
        steps();
        const bool changed = m_steps->redo();
        applyTolerance(!changed);
        return changed ? replay() : nothingDone();
    });
}

RunOutcome RunSession::forget(RecNo question) {
    return keepingSteps([&] {
        steps();
        const bool changed = m_steps->forget(question);
        applyTolerance(!changed);
        return changed ? replay() : nothingDone();
    });
}

RunOutcome RunSession::best() {
    return keepingSteps([this] {
        applyTolerance(true);
        RunOutcome out;
        // Runs outside a back end operation and records no step, as proposing changes no state.
        propose(out);
        return out;
    });
}

}  // namespace tarsel::run
