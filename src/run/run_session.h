// One identification run as the desktop program drives it: runActive, and
// the run operations with the switches of the settings file applied
// (AutoCount, AutoBestQuestion, AutoUpdateForms, BestRule, WarnNoQuestions,
// and the list windows' stored states), and the tolerance of mismatches
// (Tolerance, run/tolerance.h). The command-line tool's
// one-step commands call the RunEngine directly; its identify holds a session
// in memory whose settings reader finds no switch on. Each operation returns a
// RunOutcome saying what the caller must show; nothing here shows anything
// itself.
//
// Switches are read through the SettingReader at each use, in the order the
// run uses them, so a missing switch brings up the settings message every
// time it is read (and counts as off). A switch is on when its value is
// exactly "ON"; a window is refilled when its state is exactly "OPEN".
//
// Every operation reads Tolerance first. When it differs from the tolerance
// the run's states were made with, the run is first replayed from Start with
// the new one (its steps are kept with the tolerance); so is a run whose
// tolerance is above 0 the first time the session touches it, which counts
// its mismatches. Start takes the tolerance for the run it begins.
//
// Each operation that touches the key runs in one transaction: when it
// throws (KeyError with the engine's message) the key is as it was before,
// runActive is unchanged and nothing needs showing.
//
// The session runs the operations on one RunBackEnd (run_back_end.h),
// chosen by RunMode: StoredQueries, RunEngine with each user operation in
// one transaction; InMemory, MemoryBackEnd, the run held in memory with the
// key written behind (writeSome() in idle time, or finishWriting());
// InMemoryUnwritten, the same with the key never written (a key that is only
// read: the list windows still show the run's states).
//
// The session borrows the KeyDatabase, which must outlive it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/best_rule_names.h"
#include "run/run_engine.h"
#include "run/step_log.h"
#include "run/tolerance.h"

namespace tarsel::run {

// getVar(): the value of a settings key, or "" after the settings message.
// The program passes [&](const std::string& k) { return settings.getVar(k); }.
using SettingReader = std::function<std::string(const std::string& key)>;

// The list windows, in the order they are refilled.
enum class ListWindow { Links, Solutions, Questions };

enum class RunMode { StoredQueries, InMemory, InMemoryUnwritten };

struct RunOutcome {
    // False only for an answer to a record that is not a question: then
    // nothing was recorded, counted, proposed or refreshed.
    bool recorded = true;
    // Show "Sol =" and "Qst =" with these; nullopt: leave the labels as they are.
    std::optional<Counts> counts;
    // Stop: empty both count labels.
    bool clearCounts = false;
    // Put this question on display; nullopt: the display keeps what it shows.
    std::optional<ProposedQuestion> question;
    // Refill these list windows, in this order (Links, Solutions, Questions).
    std::vector<ListWindow> refill;
    // Show "No more questions" titled "Error" with one OK button.
    bool warnNoQuestions = false;
    // Show kIndistinctMessage titled "Error" with one OK button, where "No
    // more questions" would be (BestRule FEWEST, WarnNoQuestions on).
    bool warnIndistinct = false;
    // A rule that stops once nothing left can narrow the solutions (FEWEST)
    // found no question with one solution left: put it on display. Then
    // warnIdentified replaces warnNoQuestions: show identifiedText().
    std::optional<NamedRecord> identified;
    bool warnIdentified = false;
    // With warnIndistinct: the solutions that cannot be told apart, by title.
    std::vector<NamedRecord> indistinct;
    // With identified or indistinct: those of them that are still possible
    // despite mismatches, with their numbers of mismatches (a run that
    // tolerates some).
    MismatchList mismatches;
};

// "Identified: NAME", and the message that lists the solutions that cannot be
// told apart, one a line after kIndistinctMessage; a solution with
// mismatches in `mismatches` is named with them: "Identified: Pine (1
// mismatch)".
std::string identifiedText(const NamedRecord& solution, const MismatchList& mismatches = {});
std::string indistinctText(const std::vector<NamedRecord>& solutions,
                           const MismatchList& mismatches = {});

class RunSession {
public:
    RunSession(keydb::KeyDatabase& db, SettingReader readSetting,
               RunMode mode = RunMode::StoredQueries);
    // Completes the writing (in memory); a failure there leaves the key with
    // the states of an earlier operation.
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    RunMode mode() const { return m_mode; }

    // States not yet in the key (RunBackEnd::writePending and the rest).
    bool writePending() const { return m_backEnd->writePending(); }
    bool writeSome(std::chrono::microseconds budget) { return m_backEnd->writeSome(budget); }
    void finishWriting() { m_backEnd->finishWriting(); }
    // Right after the key opens, while the user reads the window
    // (RunBackEnd::prepare).
    void prepare() { m_backEnd->prepare(); }
    bool prepared() const { return m_backEnd->prepared(); }

    // True from start() to stop().
    bool runActive() const { return m_runActive; }

    // Forgets the previous run's states and begins a run; counts
    // (AutoCount), proposes a question (AutoBestQuestion) and refills the
    // open list windows (AutoUpdateForms), which showed the states just reset.
    RunOutcome start();
    // Ends the run; the key keeps its states. Clears the count labels.
    RunOutcome stop();

    // Records example srn as the answer to question qrn, then counts,
    // proposes and refills per the switches. A qrn that is not a question
    // gives recorded == false and an otherwise empty outcome.
    RunOutcome answer(RecNo qrn, RecNo srn);
    // Skip / clear question rn, then propose and refill per the switches.
    // They never count.
    RunOutcome skip(RecNo rn);
    RunOutcome clear(RecNo rn);
    // The "Best" button: proposes a question (or warns), nothing else.
    RunOutcome best();

    // Takes back the last step (an answer, a skip or a clear), does again
    // the last step taken back, or forgets every answer to `question`
    // (keeping the other steps); each replays the run from Start with the
    // steps that remain, so its states are those of a run that never had
    // the step (or always had it), then counts, proposes and refills as
    // Start does. recorded == false, having done nothing, when there is
    // nothing to take back or redo, or `question` has no answer in the list.
    // The list is kept with the run (in the key) and begins at Start: a run
    // whose beginning the key does not know can take nothing back.
    RunOutcome undo();
    RunOutcome redo();
    RunOutcome forget(RecNo question);
    // The run's steps since Start (read from the key at first use).
    const StepLog& steps();

    // What every operation does first: reads Tolerance and, when the run's
    // states were made with another one (or its mismatches are not counted
    // yet), replays the run with it.
    void useTolerance();
    // The solutions with mismatches since Start (record number, number of
    // mismatches), by record number, after the tolerance is applied; empty
    // over the stored queries, which count none (there the tolerance is 0,
    // and a solution with a mismatch is eliminated).
    MismatchList mismatches();

    // The session does not refuse answer/skip/clear/best outside a run: the
    // desktop program offers them only while runActive, and the
    // command-line tool may continue a run whose states are in the key.

    RunBackEnd& backEnd() { return *m_backEnd; }

    // The counts and the best question now, whatever the switches say.
    Counts counts();
    std::optional<ProposedQuestion> bestQuestion();
    BestChoice bestChoice(BestRule rule);

private:
    bool isOn(const std::string& key) const;
    // Reads Tolerance and gives it to the back end; with `replay`, a run
    // whose states were made with another tolerance, or whose mismatches
    // are not counted yet, is replayed with it.
    void applyTolerance(bool replay);
    // Start, then the list's steps, kept with the states they lead to.
    void replaySteps();
    // A step done: kept in the list with the states it leads to.
    void record(const RunStep& step);
    template <typename Operation>
    RunOutcome keepingSteps(Operation operation);
    RunOutcome startRun();
    RunOutcome answerRun(RecNo qrn, RecNo srn);
    // Start, then the list's steps, counted, proposed and refilled.
    RunOutcome replay();
    void propose(RunOutcome& out);
    void listWindowsToRefill(RunOutcome& out);
    // Skip or clear: the operation, then propose and refill; never counts.
    RunOutcome reopenOrSkip(bool skip, RecNo rn);

    SettingReader m_read;
    bool m_runActive = false;
    RunMode m_mode;
    std::unique_ptr<RunBackEnd> m_backEnd;
    std::optional<StepLog> m_steps;  // read at first use
    std::optional<int> m_tolerance;  // the one the back end's states were made with
};

}  // namespace tarsel::run
