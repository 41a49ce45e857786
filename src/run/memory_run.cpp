#include "run/memory_run.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "keydb/key_error.h"
#include "keydb/run_states.h"
#include "keydb/run_steps.h"
#include "keydb/stdevp.h"
#include "run/fewest_left.h"
#include "run/look_ahead.h"

namespace tarsel::run {

using Index = MemoryRun::Index;

namespace {

// Record numbers below this get a table slot; larger ones go to a map.
constexpr std::int64_t kSmallLimit = std::int64_t{1} << 24;

struct PairHash {
    std::size_t operator()(const std::pair<RecNo, RecNo>& p) const {
        const auto a = static_cast<std::uint64_t>(p.first);
        const auto b = static_cast<std::uint64_t>(p.second);
        return std::hash<std::uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
    }
};

// n as an Index; a count that reaches kNone cannot be numbered.
Index checkedSize(std::size_t n) {
    if (n >= MemoryRun::kNone)
        throw keydb::KeyError("The key has too many links to hold the run in memory");
    return static_cast<Index>(n);
}

// Offsets of a counting sort: start[k] .. start[k + 1] for key k.
std::vector<Index> bucketStarts(const std::vector<Index>& keys, Index count) {
    std::vector<Index> start(std::size_t{count} + 1, 0);
    for (Index k : keys) ++start[k + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    return start;
}

// The positions in `keys`, bucketed by key.
std::vector<Index> bucketItems(const std::vector<Index>& keys, const std::vector<Index>& start) {
    std::vector<Index> next(start.begin(), start.end() - 1);
    std::vector<Index> items(keys.size());
    for (Index i = 0; i < keys.size(); ++i) items[next[keys[i]]++] = i;
    return items;
}

}  // namespace

Index MemoryRun::DenseIds::add(std::int64_t v) {
    if (v >= 0 && v < kSmallLimit) {
        const auto i = static_cast<std::size_t>(v);
        if (m_small.size() <= i) m_small.resize(std::max(i + 1, m_small.size() * 2), kNone);
        if (m_small[i] == kNone) m_small[i] = m_count++;
        return m_small[i];
    }
    auto [it, added] = m_large.try_emplace(v, m_count);
    if (added) ++m_count;
    return it->second;
}

Index MemoryRun::DenseIds::find(std::int64_t v) const {
    if (v >= 0 && v < kSmallLimit) {
        const auto i = static_cast<std::size_t>(v);
        return i < m_small.size() ? m_small[i] : kNone;
    }
    auto it = m_large.find(v);
    return it == m_large.end() ? kNone : it->second;
}

// Reading a key into a MemoryRun, step by step: the info rows, the links in
// record order with their groups numbered as first met, the groups put in
// order of question and example, the questions' group ranges, and the
// solutions' links and counts.
class MemoryRun::Loader {
public:
    explicit Loader(MemoryRun& r) : r(r) {}

    void readInfo(keydb::KeyDatabase& db) {
        for (keydb::InfoStateRow& row : keydb::readInfoStates(db)) {
            r.m_infoIds.add(row.recno);
            r.m_info.push_back(
                {row.recno, row.question, std::move(row.title), row.answ1, row.answ2});
        }
        checkedSize(r.m_info.size());
    }

    void readLinks(keydb::KeyDatabase& db) {
        const auto expected =
            static_cast<std::size_t>(std::max<std::int64_t>(0, keydb::countLinks(db)));
        r.m_linkRecno32.reserve(expected);
        r.m_tof.reserve(expected);
        r.m_linkGroup.reserve(expected);
        r.m_linkSol.reserve(expected);
        keydb::forEachLinkState(db, [&](const keydb::LinkStateRow& l) { addLink(l); });
        checkedSize(r.m_tof.size());
    }

    // Groups by question, then example; each link's group renumbered so.
    void orderGroups() {
        std::vector<Index> order(m_groups.size());
        std::iota(order.begin(), order.end(), Index{0});
        std::sort(order.begin(), order.end(), [&](Index a, Index b) {
            const Group& x = m_groups[a];
            const Group& y = m_groups[b];
            return x.qst != y.qst ? x.qst < y.qst : x.sub < y.sub;
        });
        std::vector<Index> renumber(m_groups.size());
        r.m_groups.resize(m_groups.size());
        for (Index g = 0; g < order.size(); ++g) {
            renumber[order[g]] = g;
            r.m_groups[g] = m_groups[order[g]];
        }
        for (Index& g : r.m_linkGroup) g = renumber[g];
        const auto groupCount = static_cast<Index>(r.m_groups.size());
        r.m_groupStart = bucketStarts(r.m_linkGroup, groupCount);
        r.m_groupLinks = bucketItems(r.m_linkGroup, r.m_groupStart);
    }

    // Question values and their group ranges; the questions of info among
    // them are the candidates of the best question, in record order.
    void indexQuestions() {
        const auto groupCount = static_cast<Index>(r.m_groups.size());
        for (Index g = 0; g < groupCount;) {
            const RecNo q = r.m_groups[g].qst;
            Index e = g;
            while (e < groupCount && r.m_groups[e].qst == q) ++e;
            r.m_questionGroups.emplace(q, GroupRange{g, e});
            const Index info = r.infoOf(q);
            if (info != kNone && r.m_info[info].question)
                r.m_candidates.push_back({q, info, GroupRange{g, e}});
            g = e;
        }
    }

    // Solutions: their links, their counts of true and false links, their
    // info rows; the open links per group; the scratch and change lists.
    void indexSolutions() {
        const Index solCount = m_solIds.size();
        r.m_solStart = bucketStarts(r.m_linkSol, solCount);
        r.m_solLinks = bucketItems(r.m_linkSol, r.m_solStart);
        r.m_true.assign(solCount, 0);
        r.m_false.assign(solCount, 0);
        r.m_open.assign(r.m_groups.size(), 0);
        for (Index l = 0; l < r.m_tof.size(); ++l) {
            const std::uint8_t t = r.m_tof[l];
            if (t == 0) ++r.m_open[r.m_linkGroup[l]];
            if (t == 1) ++r.m_true[r.m_linkSol[l]];
            if (t == 2) ++r.m_false[r.m_linkSol[l]];
        }
        r.m_solInfo.assign(solCount, kNone);
        for (Index k = 0; k < r.m_info.size(); ++k) {
            Info& info = r.m_info[k];
            info.sol = m_solIds.find(info.recno);
            if (info.sol != kNone) r.m_solInfo[info.sol] = k;
        }
        r.m_mismatches.assign(solCount, 0);
        r.m_inTmp1.assign(solCount, 0);
        r.m_inTmp2.assign(solCount, 0);
        r.m_linkListed.assign(r.m_tof.size(), false);
        r.m_fingerprint = fingerprint();
        r.m_infoListed.assign(r.m_info.size(), false);
    }

private:
    std::uint64_t fingerprint() const {
        std::uint64_t sum = 0;
        for (const Info& info : r.m_info) {
            sum += keydb::stateFingerprint(info.recno, keydb::StateColumn::Answ1, info.answ1);
            sum += keydb::stateFingerprint(info.recno, keydb::StateColumn::Answ2, info.answ2);
        }
        for (Index l = 0; l < r.m_tof.size(); ++l)
            sum += keydb::stateFingerprint(r.linkRecno(l), keydb::StateColumn::Tof, r.m_tof[l]);
        return sum;
    }

    void addLink(const keydb::LinkStateRow& l) {
        if (r.m_linkRecno64.empty() &&
            (l.recno < 0 || l.recno > std::numeric_limits<std::uint32_t>::max())) {
            r.m_linkRecno64.assign(r.m_linkRecno32.begin(), r.m_linkRecno32.end());
            r.m_linkRecno32.clear();
            r.m_linkRecno32.shrink_to_fit();
        }
        if (r.m_linkRecno64.empty())
            r.m_linkRecno32.push_back(static_cast<std::uint32_t>(l.recno));
        else
            r.m_linkRecno64.push_back(l.recno);
        // A state outside a byte cannot be in the key (its check refuses it).
        r.m_tof.push_back(static_cast<std::uint8_t>(l.tof));
        r.m_linkGroup.push_back(groupOf(l.qst, l.sub));
        r.m_linkSol.push_back(m_solIds.add(l.sol));
    }

    // The group of (qst, sub), numbered as first met. Links come mostly in
    // runs of one pair; an example is normally linked under one question, so
    // its group is found by the example alone and the pair map serves the
    // rest.
    Index groupOf(RecNo qst, RecNo sub) {
        const std::pair<RecNo, RecNo> pair{qst, sub};
        if (m_lastGroup != kNone && pair == m_lastPair) return m_lastGroup;
        const bool small = sub >= 0 && sub < kSmallLimit;
        const auto si = static_cast<std::size_t>(sub);
        Index g = small && si < m_groupOfSub.size() ? m_groupOfSub[si] : kNone;
        if (g == kNone || m_groups[g].qst != qst) {
            auto [it, added] = m_groupOfPair.try_emplace(pair, checkedSize(m_groups.size()));
            if (added) m_groups.push_back({qst, sub});
            g = it->second;
            if (small) {
                if (si >= m_groupOfSub.size())
                    m_groupOfSub.resize(std::max(si + 1, m_groupOfSub.size() * 2), kNone);
                if (m_groupOfSub[si] == kNone) m_groupOfSub[si] = g;
            }
        }
        m_lastGroup = g;
        m_lastPair = pair;
        return g;
    }

    MemoryRun& r;
    std::unordered_map<std::pair<RecNo, RecNo>, Index, PairHash> m_groupOfPair;
    DenseIds m_solIds;
    std::vector<Group> m_groups;      // as first met
    std::vector<Index> m_groupOfSub;  // by example value: its first group
    std::pair<RecNo, RecNo> m_lastPair{0, 0};
    Index m_lastGroup = kNone;
};

MemoryRun MemoryRun::load(keydb::KeyDatabase& db) {
    MemoryRun r;
    Loader loader(r);
    loader.readInfo(db);
    loader.readLinks(db);
    loader.orderGroups();
    loader.indexQuestions();
    loader.indexSolutions();
    return r;
}

Index MemoryRun::infoOf(RecNo rn) const { return m_infoIds.find(rn); }

bool MemoryRun::isQuestion(RecNo rn) const {
    const Index k = infoOf(rn);
    return k != kNone && m_info[k].question;
}

MemoryRun::GroupRange MemoryRun::groupsOf(RecNo rn) const {
    auto it = m_questionGroups.find(rn);
    return it == m_questionGroups.end() ? GroupRange{} : it->second;
}

void MemoryRun::listLink(Index link) {
    if (m_allLinksChanged || m_linkListed[link]) return;
    // A list of more than an eighth of the links costs more memory than
    // comparing them all: from there on every link counts as changed.
    if (m_changedLinks.size() >= m_tof.size() / 8 + 64) {
        allLinksChanged();
        return;
    }
    m_linkListed[link] = true;
    m_changedLinks.push_back(link);
}

void MemoryRun::listInfo(Index info) {
    if (m_infoListed[info]) return;
    m_infoListed[info] = true;
    m_changedInfo.push_back(info);
}

void MemoryRun::setState(Index link, std::uint8_t tof) {
    const std::uint8_t old = m_tof[link];
    if (old == tof) return;
    const Index g = m_linkGroup[link];
    const Index s = m_linkSol[link];
    if (old == 0) --m_open[g];
    if (old == 1) --m_true[s];
    if (old == 2) --m_false[s];
    if (tof == 0) ++m_open[g];
    if (tof == 1) ++m_true[s];
    if (tof == 2) ++m_false[s];
    m_tof[link] = tof;
    const RecNo recno = linkRecno(link);
    m_fingerprint += keydb::stateFingerprint(recno, keydb::StateColumn::Tof, tof) -
                     keydb::stateFingerprint(recno, keydb::StateColumn::Tof, old);
    listLink(link);
}

void MemoryRun::setAnswer1(Index info, std::int64_t answ1) {
    const std::int64_t old = m_info[info].answ1;
    if (old == answ1) return;
    m_info[info].answ1 = answ1;
    const RecNo recno = m_info[info].recno;
    m_fingerprint += keydb::stateFingerprint(recno, keydb::StateColumn::Answ1, answ1) -
                     keydb::stateFingerprint(recno, keydb::StateColumn::Answ1, old);
    listInfo(info);
}

void MemoryRun::allLinksChanged() {
    for (Index l : m_changedLinks) m_linkListed[l] = false;
    std::vector<Index>().swap(m_changedLinks);
    m_allLinksChanged = true;
}

MemoryRun::Changes MemoryRun::takeChanges() {
    Changes c;
    c.allLinks = std::exchange(m_allLinksChanged, false);
    for (Index l : m_changedLinks) m_linkListed[l] = false;
    for (Index k : m_changedInfo) m_infoListed[k] = false;
    c.links = std::exchange(m_changedLinks, {});
    c.info = std::exchange(m_changedInfo, {});
    return c;
}

void MemoryRun::start() {
    // zero_i, zero_l; the counts per group and solution are set whole.
    for (Index k = 0; k < m_info.size(); ++k) {
        Info& info = m_info[k];
        if (info.answ1 == 0 && info.answ2 == 0) continue;
        info.answ1 = info.answ2 = 0;
        listInfo(k);
    }
    allLinksChanged();
    std::fill(m_tof.begin(), m_tof.end(), 0);
    m_fingerprint = 0;  // every state 0
    for (Index g = 0; g < m_groups.size(); ++g) m_open[g] = groupEnd(g) - groupBegin(g);
    std::fill(m_true.begin(), m_true.end(), 0);
    std::fill(m_false.begin(), m_false.end(), 0);
    std::fill(m_mismatches.begin(), m_mismatches.end(), 0);
    m_answersGiven.clear();
}

void MemoryRun::nextStamp() {
    if (++m_stamp == 0) {
        std::fill(m_inTmp1.begin(), m_inTmp1.end(), 0);
        std::fill(m_inTmp2.begin(), m_inTmp2.end(), 0);
        m_stamp = 1;
    }
}

// mrk_tmp1: the solutions that show example srn for the question.
void MemoryRun::markShowing(GroupRange groups, RecNo srn) {
    for (Index g = groups.first; g < groups.last; ++g) {
        if (m_groups[g].sub != srn) continue;
        for (Index i = groupBegin(g); i < groupEnd(g); ++i)
            m_inTmp1[m_linkSol[m_groupLinks[i]]] = m_stamp;
    }
}

// mrk_tmp2: the solutions described for the question, none with srn.
void MemoryRun::markOthers(GroupRange groups) {
    m_scratch.clear();
    for (Index g = groups.first; g < groups.last; ++g) {
        for (Index i = groupBegin(g); i < groupEnd(g); ++i) {
            const Index s = m_linkSol[m_groupLinks[i]];
            if (m_inTmp1[s] == m_stamp || m_inTmp2[s] == m_stamp) continue;
            m_inTmp2[s] = m_stamp;
            m_scratch.push_back(s);
        }
    }
}

// Each solution of tmp2 disagrees with the question, unless it disagreed
// already with an earlier answer to it (a question counts once).
void MemoryRun::countMismatches(RecNo qrn, GroupRange groups) {
    const auto given = m_answersGiven.find(qrn);
    if (given == m_answersGiven.end()) {
        for (Index s : m_scratch) ++m_mismatches[s];
        return;
    }
    // shows[s] == k: s shows the first k examples given before.
    const std::vector<RecNo>& earlier = given->second;
    std::vector<std::uint32_t> shows(m_mismatches.size(), 0);
    for (std::uint32_t k = 0; k < earlier.size(); ++k) {
        for (Index g = groups.first; g < groups.last; ++g) {
            if (m_groups[g].sub != earlier[k]) continue;
            for (Index i = groupBegin(g); i < groupEnd(g); ++i) {
                const Index s = m_linkSol[m_groupLinks[i]];
                if (shows[s] == k) shows[s] = k + 1;
            }
        }
    }
    for (Index s : m_scratch)
        if (shows[s] == earlier.size()) ++m_mismatches[s];
}

// mrk_false: the solutions of tmp2 with more mismatches than the tolerance
// are false on all their links (a solution false on every link already
// changes nothing); the others only on this question's links.
void MemoryRun::eliminateOthers(GroupRange groups) {
    bool spared = false;
    for (Index s : m_scratch) {
        if (m_mismatches[s] <= static_cast<std::uint32_t>(m_tolerance)) {
            spared = true;
            continue;
        }
        if (m_false[s] == m_solStart[s + 1] - m_solStart[s]) continue;
        for (Index i = m_solStart[s]; i < m_solStart[s + 1]; ++i) setState(m_solLinks[i], 2);
    }
    if (!spared) return;
    for (Index g = groups.first; g < groups.last; ++g) {
        for (Index i = groupBegin(g); i < groupEnd(g); ++i) {
            const Index l = m_groupLinks[i];
            if (m_inTmp2[m_linkSol[l]] == m_stamp) setState(l, 2);
        }
    }
}

// mrk_true: the question's open links of the solutions of tmp1.
void MemoryRun::confirmShowing(GroupRange groups) {
    for (Index g = groups.first; g < groups.last; ++g) {
        for (Index i = groupBegin(g); i < groupEnd(g); ++i) {
            const Index l = m_groupLinks[i];
            if (m_tof[l] == 0 && m_inTmp1[m_linkSol[l]] == m_stamp) setState(l, 1);
        }
    }
}

// mrk_solGroup, mrk_solTrue, mrk_solFalse: every info row named as a
// solution by a true link gets 1, by a false link 2 (false wins); the others
// keep their answ1. With a tolerance, false links of a solution kept despite
// its mismatches do not eliminate it: only more mismatches than the
// tolerance give 2, and a solution eliminated stays so.
void MemoryRun::solutionStates() {
    const auto tolerance = static_cast<std::uint32_t>(m_tolerance);
    for (Index k = 0; k < m_info.size(); ++k) {
        const Index s = m_info[k].sol;
        if (s == kNone) continue;
        if (tolerance == 0) {
            if (m_false[s] > 0)
                setAnswer1(k, 2);
            else if (m_true[s] > 0)
                setAnswer1(k, 1);
        } else if (m_mismatches[s] > tolerance) {
            setAnswer1(k, 2);
        } else if (m_true[s] > 0 && m_info[k].answ1 != 2) {
            setAnswer1(k, 1);
        }
    }
}

void MemoryRun::noteAnswer(RecNo qrn, RecNo srn) {
    std::vector<RecNo>& given = m_answersGiven[qrn];
    if (std::find(given.begin(), given.end(), srn) == given.end()) given.push_back(srn);
}

std::vector<std::pair<RecNo, int>> MemoryRun::mismatches() const {
    std::vector<std::pair<RecNo, int>> out;
    for (Index s = 0; s < m_mismatches.size(); ++s) {
        if (m_mismatches[s] == 0 || m_solInfo[s] == kNone) continue;
        out.emplace_back(m_info[m_solInfo[s]].recno, static_cast<int>(m_mismatches[s]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool MemoryRun::markDB(RecNo qrn, RecNo srn) {
    const Index qInfo = infoOf(qrn);
    if (qInfo == kNone || !m_info[qInfo].question) return false;
    nextStamp();
    const GroupRange groups = groupsOf(qrn);
    markShowing(groups, srn);
    markOthers(groups);
    countMismatches(qrn, groups);
    eliminateOthers(groups);
    confirmShowing(groups);
    solutionStates();
    noteAnswer(qrn, srn);
    // mrk_qst.
    setAnswer1(qInfo, srn);
    return true;
}

void MemoryRun::setQuestionLinks(RecNo rn, std::uint8_t tof) {
    const GroupRange groups = groupsOf(rn);
    if (groups.first == groups.last) return;
    for (Index i = groupBegin(groups.first); i < groupBegin(groups.last); ++i)
        setState(m_groupLinks[i], tof);
}

void MemoryRun::doSkip(RecNo rn) { setQuestionLinks(rn, 3); }

void MemoryRun::doClear(RecNo rn) { setQuestionLinks(rn, 0); }

Counts MemoryRun::counts() const {
    // cntsol, cntqst.
    Counts c;
    for (const Info& info : m_info) {
        if (!info.question && info.answ1 < 2) ++c.solutions;
        if (info.question && info.answ1 == 0) ++c.questions;
    }
    return c;
}

std::optional<ProposedQuestion> MemoryRun::bestQuestion() const {
    // bq_gather, bq_domath, bq_retrieve: per question the examples with open
    // links (xq) and the spread of their counts (sq); xq descending, sq
    // ascending, record number ascending. Candidates are in record order, so
    // the first of equals stays.
    const Candidate* best = nullptr;
    long double bestXq = 0;
    double bestSq = 0;
    for (const Candidate& c : m_candidates) {
        long double n = 0, sum = 0, sumSq = 0;
        for (Index g = c.groups.first; g < c.groups.last; ++g) {
            if (m_open[g] == 0) continue;
            const long double x = static_cast<double>(m_open[g]);
            n += 1;
            sum += x;
            sumSq += x * x;
        }
        if (n == 0) continue;
        const double sq = keydb::stdevpOf(n, sum, sumSq);
        if (!best || n > bestXq || (n == bestXq && sq < bestSq)) {
            best = &c;
            bestXq = n;
            bestSq = sq;
        }
    }
    if (!best) return std::nullopt;
    return ProposedQuestion{best->recno, m_info[best->info].title};
}

BestChoice MemoryRun::bestQuestion(BestRule rule) const {
    if (rule == BestRule::Spread) return BestChoice{bestQuestion()};
    // Per solution value: whether it names a solution still possible (an
    // info row, no question, not eliminated).
    std::vector<char> possible(m_solInfo.size(), 0);
    for (Index s = 0; s < m_solInfo.size(); ++s) {
        if (m_solInfo[s] == kNone) continue;
        const Info& sol = m_info[m_solInfo[s]];
        possible[s] = !sol.question && sol.answ1 < 2;
    }
    // The open links of solutions still possible on questions, and the
    // number of solutions still possible (what cntsol counts). The buffers
    // are kept from one choice to the next: on a large key they are
    // megabytes, which fresh memory would have to be zeroed for each time.
    std::vector<OpenLink>& links = m_ruleLinks;
    std::vector<std::int32_t>& solIds = m_ruleSolIds;  // the look-ahead rule reads them too
    links.clear();
    solIds.clear();
    for (const Candidate& c : m_candidates) {
        for (Index g = c.groups.first; g < c.groups.last; ++g) {
            if (m_open[g] == 0) continue;
            for (Index i = groupBegin(g); i < groupEnd(g); ++i) {
                const Index l = m_groupLinks[i];
                if (m_tof[l] != 0) continue;
                const Index s = m_linkSol[l];
                if (!possible[s]) continue;
                links.push_back({c.recno, m_groups[g].sub, m_info[m_solInfo[s]].recno});
                if (rule == BestRule::LookAhead) solIds.push_back(static_cast<std::int32_t>(s));
            }
        }
    }
    const std::int64_t n = counts().solutions;
    std::vector<std::int64_t> asked;
    if (rule == BestRule::LookAhead) {
        for (const Info& info : m_info)
            if (info.question && info.answ1 != 0) asked.push_back(info.recno);
    }
    BestChoice choice;
    const LookAheadInput input{links, n, asked, solIds,
                               static_cast<std::int32_t>(m_solStart.size()) - 1};
    if (const auto best = questionByRule(rule, input)) {
        const Index k = infoOf(*best);
        choice.question = ProposedQuestion{*best, k != kNone ? m_info[k].title : std::string()};
    } else {
        choice.indistinct = n >= 2;
    }
    return choice;
}

Index MemoryRun::linkOf(RecNo recno) const {
    Index lo = 0, hi = linkCount();
    while (lo < hi) {
        const Index mid = lo + (hi - lo) / 2;
        if (linkRecno(mid) < recno)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < linkCount() && linkRecno(lo) == recno ? lo : kNone;
}

std::optional<std::uint8_t> MemoryRun::linkStateOf(RecNo recno) const {
    const Index i = linkOf(recno);
    if (i == kNone) return std::nullopt;
    return m_tof[i];
}

std::optional<std::pair<std::int64_t, std::int64_t>> MemoryRun::answersOf(RecNo recno) const {
    const Index k = infoOf(recno);
    if (k == kNone) return std::nullopt;
    const Info& info = m_info[k];
    return std::make_pair(info.answ1, info.answ2);
}

}  // namespace tarsel::run
