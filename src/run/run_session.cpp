#include "run/run_session.h"

#include <utility>

#include "keydb/key_database.h"

namespace tarsel::run {

using keydb::KeyDatabase;

RunSession::RunSession(KeyDatabase& db, SettingReader readSetting)
    : m_db(db), m_engine(db), m_read(std::move(readSetting)) {}

bool RunSession::isOn(const std::string& key) const { return m_read(key) == "ON"; }

BestRule bestRuleFromSetting(const std::string& value) {
    return value == "FEWEST" ? BestRule::FewestLeft : BestRule::Spec;
}

void RunSession::propose(RunOutcome& out) {
    const BestChoice choice = m_engine.bestQuestion(bestRuleFromSetting(m_read("BestRule")));
    out.question = choice.question;
    if (!out.question && isOn("WarnNoQuestions")) {
        (choice.indistinct ? out.warnIndistinct : out.warnNoQuestions) = true;
    }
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

// Each operation below is one transaction around the engine's steps, so the
// whole user operation lands in one commit or not at all.

RunOutcome RunSession::start() {
    KeyDatabase::Transaction tx(m_db);
    RunOutcome out;
    m_engine.start();
    if (isOn("AutoCount")) out.counts = m_engine.counts();
    if (isOn("AutoBestQuestion")) propose(out);
    // The list windows still show the previous run's states, which are gone.
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    tx.commit();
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
    KeyDatabase::Transaction tx(m_db);
    RunOutcome out;
    if (!m_engine.markDB(qrn, srn)) {
        out.recorded = false;
        return out;
    }
    if (isOn("AutoCount")) out.counts = m_engine.counts();
    if (isOn("AutoBestQuestion")) propose(out);
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    tx.commit();
    return out;
}

RunOutcome RunSession::skip(RecNo rn) { return reopenOrSkip(&RunEngine::doSkip, rn); }

RunOutcome RunSession::clear(RecNo rn) { return reopenOrSkip(&RunEngine::doClear, rn); }

RunOutcome RunSession::reopenOrSkip(void (RunEngine::*operation)(RecNo), RecNo rn) {
    KeyDatabase::Transaction tx(m_db);
    RunOutcome out;
    (m_engine.*operation)(rn);
    if (isOn("AutoBestQuestion")) propose(out);
    if (isOn("AutoUpdateForms")) listWindowsToRefill(out);
    tx.commit();
    return out;
}

RunOutcome RunSession::best() {
    RunOutcome out;
    propose(out);
    return out;
}

}  // namespace tarsel::run
