/*
 * Brings the key up to date with a run in transactions that may stretch over several calls, by
 * comparing the run with a mirror of what the key holds. A batch is built from the changed rows,
 * written from saved cursors and committed, and only then does the mirror move forward; on failure
 * its rows go back to be compared again. The idle-time and the all-at-once entry share these steps
 * and differ in heeding the clock.
 */
#include "run/state_writer.h"

#include <algorithm>

namespace tarsel::run {

namespace {

// Rows written between two looks at the clock.
constexpr int kRowsPerClockCheck = 256;

// `more` appended to `list`, sorted, each index once.
void mergeInto(std::vector<MemoryRun::Index>& list, const std::vector<MemoryRun::Index>& more) {
    list.insert(list.end(), more.begin(), more.end());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

StateWriter::StateWriter(keydb::KeyDatabase& db, MemoryRun& run, Writing writing)
    : keydb::WriteBehind(db), m_run(run), m_writing(writing), m_diskTof(run.linkStates()) {
    m_diskInfo.reserve(run.infoCount());
    for (Index k = 0; k < run.infoCount(); ++k) m_diskInfo.emplace_back(run.answ1(k), run.answ2(k));
    // What the run listed before it was handed over is what the key holds.
    m_run.takeChanges();
}

// With writing off the change lists are taken and dropped, and m_changed stays false, so no batch
// is begun for them.
void StateWriter::changed() {
    if (m_writing == Writing::On) {
        m_changed = true;
        return;
    }
    m_run.takeChanges();
}

void StateWriter::keepSteps(keydb::StoredRunSteps steps) {
    if (m_writing == Writing::Off) return;
    // Steps not yet taken by a batch are replaced, so only the newest list is written. Setting
    // m_changed gets it a batch even when no row differs.
    m_steps = std::move(steps);
    m_changed = true;
}

void StateWriter::beginBatch() {
    MemoryRun::Changes changes = m_run.takeChanges();
    std::vector<Index>& info = changes.info;
    mergeInto(info, std::exchange(m_retryInfo, {}));
    // Cleared before any row is written, so an operation that completes while this batch is open
    // sets it again and gets a later batch.
    m_changed = false;
    m_batchLinks.clear();
    m_batchInfo.clear();
    m_nextInfo = m_nextLink = 0;
    const std::vector<std::uint8_t>& tof = m_run.linkStates();
    if (changes.allLinks) {
        m_retryLinks.clear();
        m_batchAll = tof;
    } else {
        mergeInto(changes.links, std::exchange(m_retryLinks, {}));
        for (Index l : changes.links)
            if (tof[l] != m_diskTof[l]) m_batchLinks.push_back({l, tof[l]});
    }
    for (Index k : info) {
        const std::pair<std::int64_t, std::int64_t> a{m_run.answ1(k), m_run.answ2(k)};
        if (a != m_diskInfo[k]) m_batchInfo.push_back({k, a.first, a.second});
    }
    if (m_steps) {
        m_batchSteps = *std::exchange(m_steps, {});
        // The fingerprint is taken here, together with the rows, because the run may move on
        // before the steps are written.
        m_batchSteps->fingerprint = m_run.fingerprint();
    }
    if (!m_batchLinks.empty() || !m_batchAll.empty() || !m_batchInfo.empty() || m_batchSteps)
        keydb::WriteBehind::beginBatch();
}

bool StateWriter::writeRows(Clock::time_point until, bool unlimited) {
    int sinceCheck = 0;
    // The clock is read once per 256 rows written, and the count starts afresh in each call, so
    // even a spent budget lets up to 256 rows through.
    auto timeUp = [&] {
        if (unlimited || ++sinceCheck < kRowsPerClockCheck) return false;
        sinceCheck = 0;
        return Clock::now() >= until;
    };
    for (; m_nextInfo < m_batchInfo.size(); ++m_nextInfo) {
        const InfoRow& r = m_batchInfo[m_nextInfo];
        writeInfoAnswers(m_run.infoRecno(r.info), r.answ1, r.answ2);
        if (timeUp()) {
            // The return skips the loop's own increment; without this one the next call would
            // write the row again.
            ++m_nextInfo;
            return false;
        }
    }
    // m_nextLink can serve both link loops because a batch fills either m_batchAll or
    // m_batchLinks, not both.
    for (; m_nextLink < m_batchAll.size(); ++m_nextLink) {
        if (m_batchAll[m_nextLink] == m_diskTof[m_nextLink]) continue;
        writeLinkState(m_run.linkRecno(m_nextLink), m_batchAll[m_nextLink]);
        if (timeUp()) {
            ++m_nextLink;
            return false;
        }
    }
    for (; m_nextLink < m_batchLinks.size(); ++m_nextLink) {
        const LinkRow& r = m_batchLinks[m_nextLink];
        writeLinkState(m_run.linkRecno(r.link), r.tof);
        if (timeUp()) {
            ++m_nextLink;
            return false;
        }
    }
    if (m_batchSteps) writeSteps(*m_batchSteps);
    return true;
}

void StateWriter::commit() {
    // No batch is open when complete() found nothing that differs. If commitBatch() throws, the
    // mirror below is still untouched.
    if (batchOpen()) commitBatch();
    for (const LinkRow& r : m_batchLinks) m_diskTof[r.link] = r.tof;
    for (const InfoRow& r : m_batchInfo) m_diskInfo[r.info] = {r.answ1, r.answ2};
    if (!m_batchAll.empty()) {
        m_diskTof.swap(m_batchAll);
        std::vector<std::uint8_t>().swap(m_batchAll);
    }
    m_batchLinks.clear();
    m_batchInfo.clear();
    m_batchSteps.reset();
}

void StateWriter::abandon() {
    abandonBatch();
    for (const LinkRow& r : m_batchLinks) m_retryLinks.push_back(r.link);
    // A copy of all states failed: every link counts as changed again.
    if (!m_batchAll.empty()) m_run.allLinksChanged();
    std::vector<std::uint8_t>().swap(m_batchAll);
    for (const InfoRow& r : m_batchInfo) m_retryInfo.push_back(r.info);
    // Steps kept since stay the ones to write.
    if (m_batchSteps && !m_steps) m_steps = std::move(m_batchSteps);
    m_batchSteps.reset();
    m_batchLinks.clear();
    m_batchInfo.clear();
    // Keeps pending() true, so the rows are tried again even if no further operation comes.
    m_changed = true;
}

bool StateWriter::writeSome(std::chrono::microseconds budget) {
    const Clock::time_point until = Clock::now() + budget;
    try {
        do {
            if (!batchOpen()) {
                if (!m_changed) break;
                beginBatch();
                if (!batchOpen()) continue;  // nothing differs from the key
            }
            if (!writeRows(until, false)) break;
            commit();
        } while (Clock::now() < until);
    } catch (...) {
        abandon();
        throw;
    }
    return pending();
}

void StateWriter::complete() {
    try {
        while (pending()) {
            // A batch already open is finished first; if m_changed was set meanwhile, another
            // round writes the later states.
            if (!batchOpen()) beginBatch();
            writeRows(Clock::time_point::max(), true);
            commit();
        }
    } catch (...) {
        abandon();
        throw;
    }
}

// Answers from the run, not from the mirror, so states still waiting to be written are seen.
std::optional<std::int64_t> StateWriter::linkState(std::int64_t recno) const {
    auto t = m_run.linkStateOf(recno);
    return t ? std::optional<std::int64_t>(*t) : std::nullopt;
}

std::optional<std::pair<std::int64_t, std::int64_t>> StateWriter::infoAnswers(
    std::int64_t recno) const {
    return m_run.answersOf(recno);
}

}  // namespace tarsel::run
