#include "run/run_session.h"

#include <utility>

#include "keydb/key_database.h"
#include "keydb/run_readers.h"
#include "run/memory_run.h"
#include "run/state_writer.h"

namespace tarsel::run {

using keydb::KeyDatabase;

// The run's current states for the record lists over link and info.
class RunSession::StateSource : public KeyDatabase::RunStateSource {
public:
    explicit StateSource(const MemoryRun& run) : m_run(run) {}
    std::optional<std::int64_t> linkState(std::int64_t recno) const override {
        auto t = m_run.linkStateOf(recno);
        return t ? std::optional<std::int64_t>(*t) : std::nullopt;
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> infoAnswers(
        std::int64_t recno) const override {
        return m_run.answersOf(recno);
    }

private:
    const MemoryRun& m_run;
};

RunSession::RunSession(KeyDatabase& db, SettingReader readSetting, RunMode mode)
    : m_db(db), m_engine(db), m_read(std::move(readSetting)), m_mode(mode) {
    if (m_mode == RunMode::InMemory) {
        // Whoever else uses the connection finds the key current.
        m_db.setUseHook([this] {
            if (m_writer) m_writer->finish();
        });
    }
}

RunSession::~RunSession() {
    if (m_mode != RunMode::InMemory) return;
    m_db.setUseHook({});
    m_db.setRunStateSource(nullptr);
    if (m_writer) {
        try {
            m_writer->finish();
        } catch (const std::exception&) {
            // Closing goes on: the key keeps the states after an earlier
            // operation. The program calls finishWriting() first and shows
            // the error there.
        }
    }
}

bool RunSession::writePending() const { return m_writer && m_writer->pending(); }

bool RunSession::writeSome(std::chrono::microseconds budget) {
    return m_writer ? m_writer->writeSome(budget) : false;
}

void RunSession::finishWriting() {
    if (m_writer) m_writer->finish();
}

MemoryRun& RunSession::memory() {
    if (m_memory && m_writer->keyChangedElsewhere()) {
        // Record maintenance or linking changed rows (outside a run): what
        // the key holds now is the truth. Their use of the key completed the
        // writing first.
        m_db.setRunStateSource(nullptr);
        m_writer.reset();
        m_memory.reset();
    }
    if (!m_memory) {
        KeyDatabase::HookPause pause(m_db);
        auto loaded = std::make_unique<MemoryRun>(MemoryRun::load(m_db));
        m_writer = std::make_unique<StateWriter>(m_db, *loaded);
        m_source = std::make_unique<StateSource>(*loaded);
        m_memory = std::move(loaded);
        m_db.setRunStateSource(m_source.get());
    }
    return *m_memory;
}

void RunSession::changed() {
    if (m_writer) m_writer->changed();
}

Counts RunSession::counts() {
    return m_mode == RunMode::InMemory ? memory().counts() : m_engine.counts();
}

std::optional<ProposedQuestion> RunSession::bestQuestion() {
    return m_mode == RunMode::InMemory ? memory().bestQuestion() : m_engine.bestQuestion();
}

BestChoice RunSession::bestChoice(BestRule rule) {
    return m_mode == RunMode::InMemory ? memory().bestQuestion(rule) : m_engine.bestQuestion(rule);
}

bool RunSession::isOn(const std::string& key) const { return m_read(key) == "ON"; }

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
        for (keydb::SolutionNameRow& row : keydb::readPossibleSolutions(m_db))
            left.push_back({row.recno, std::move(row.title)});
    }
    if (left.size() == 1) out.identified = left.front();
    if (!isOn("WarnNoQuestions")) return;
    if (out.identified) {
        out.warnIdentified = true;
    } else if (choice.indistinct) {
        out.warnIndistinct = true;
        out.indistinct = std::move(left);
    } else {
        out.warnNoQuestions = true;
    }
}

std::string identifiedText(const NamedRecord& solution) { return "Identified: " + solution.title; }

std::string indistinctText(const std::vector<NamedRecord>& solutions) {
    std::string text = std::string(kIndistinctMessage) + ":";
    for (const NamedRecord& s : solutions) text += "\n" + s.title;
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

// Stored queries: each operation below is one transaction around the
// engine's steps, so the whole user operation lands in one commit or not at
// all. In memory, an operation changes the key not at all; its states are
// written behind.

RunOutcome RunSession::start() {
    RunOutcome out;
    if (m_mode == RunMode::InMemory) {
        memory().start();
        changed();
        if (isOn("AutoCount")) out.counts = counts();
        if (isOn("AutoBestQuestion")) propose(out);
    } else {
        KeyDatabase::Transaction tx(m_db);
        m_engine.start();
        if (isOn("AutoCount")) out.counts = counts();
        if (isOn("AutoBestQuestion")) propose(out);
        tx.commit();
    }
    // The list windows still show the previous run's states, which are gone.
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    m_runActive = true;
    return out;
}

RunOutcome RunSession::stop() {
    m_runActive = false;
    RunOutcome out;
    out.clearCounts = true;
    return out;
}

RunOutcome RunSession::answer(RecNo qrn, RecNo srn) {
    std::optional<KeyDatabase::Transaction> tx;
    if (m_mode == RunMode::StoredQueries) tx.emplace(m_db);
    RunOutcome out;
    const bool recorded =
        m_mode == RunMode::InMemory ? memory().markDB(qrn, srn) : m_engine.markDB(qrn, srn);
    if (!recorded) {
        out.recorded = false;
        return out;
    }
    changed();
    if (isOn("AutoCount")) out.counts = counts();
    if (isOn("AutoBestQuestion")) propose(out);
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    if (tx) tx->commit();
    return out;
}

RunOutcome RunSession::skip(RecNo rn) { return reopenOrSkip(true, rn); }

RunOutcome RunSession::clear(RecNo rn) { return reopenOrSkip(false, rn); }

RunOutcome RunSession::reopenOrSkip(bool skip, RecNo rn) {
    std::optional<KeyDatabase::Transaction> tx;
    RunOutcome out;
    if (m_mode == RunMode::InMemory) {
        if (skip)
            memory().doSkip(rn);
        else
            memory().doClear(rn);
        changed();
    } else {
        tx.emplace(m_db);
        if (skip)
            m_engine.doSkip(rn);
        else
            m_engine.doClear(rn);
    }
    if (isOn("AutoBestQuestion")) propose(out);
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    if (tx) tx->commit();
    return out;
}

RunOutcome RunSession::best() {
    RunOutcome out;
    propose(out);
    return out;
}

}  // namespace tarsel::run
