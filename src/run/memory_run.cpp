#include "run/memory_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "keydb/key_error.h"
#include "keydb/run_states.h"
#include "keydb/stdevp.h"
#include "run/fewest_left.h"
#include "run/look_ahead.h"

namespace tarsel::run {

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

std::int32_t checkedSize(std::size_t n) {
    if (n >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw keydb::KeyError("The key has too many links to hold the run in memory");
    return static_cast<std::int32_t>(n);
}

// Offsets of a counting sort: start[k] .. start[k + 1] for key k.
std::vector<std::int32_t> bucketStarts(const std::vector<std::int32_t>& keys, std::int32_t count) {
    std::vector<std::int32_t> start(static_cast<std::size_t>(count) + 1, 0);
    for (std::int32_t k : keys) ++start[static_cast<std::size_t>(k) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    return start;
}

std::vector<std::int32_t> bucketItems(const std::vector<std::int32_t>& keys,
                                      const std::vector<std::int32_t>& start) {
    std::vector<std::int32_t> next(start.begin(), start.end() - 1);
    std::vector<std::int32_t> items(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        items[static_cast<std::size_t>(next[static_cast<std::size_t>(keys[i])]++)] =
            static_cast<std::int32_t>(i);
    return items;
}

}  // namespace

std::int32_t MemoryRun::DenseIds::add(std::int64_t v) {
    if (v >= 0 && v < kSmallLimit) {
        const auto i = static_cast<std::size_t>(v);
        if (m_small.size() <= i) m_small.resize(std::max(i + 1, m_small.size() * 2), -1);
        if (m_small[i] < 0) m_small[i] = m_count++;
        return m_small[i];
    }
    auto [it, added] = m_large.try_emplace(v, m_count);
    if (added) ++m_count;
    return it->second;
}

std::int32_t MemoryRun::DenseIds::find(std::int64_t v) const {
    if (v >= 0 && v < kSmallLimit) {
        const auto i = static_cast<std::size_t>(v);
        return i < m_small.size() ? m_small[i] : -1;
    }
    auto it = m_large.find(v);
    return it == m_large.end() ? -1 : it->second;
}

MemoryRun MemoryRun::load(keydb::KeyDatabase& db) {
    MemoryRun r;
    for (keydb::InfoStateRow& row : keydb::readInfoStates(db)) {
        r.m_infoIds.add(row.recno);
        r.m_info.push_back({row.recno, row.question, std::move(row.title), row.answ1, row.answ2});
    }

    // Links in record order; groups numbered as first met, renumbered below.
    std::unordered_map<std::pair<RecNo, RecNo>, std::int32_t, PairHash> groupOf;
    DenseIds solIds;
    std::vector<Group> groups;
    std::vector<std::int32_t> groupOfSub;  // by example value: its first group
    std::pair<RecNo, RecNo> lastPair{0, 0};
    std::int32_t lastGroup = -1;
    const auto expected =
        static_cast<std::size_t>(std::max<std::int64_t>(0, keydb::countLinks(db)));
    r.m_linkRecno32.reserve(expected);
    r.m_tof.reserve(expected);
    r.m_linkGroup.reserve(expected);
    r.m_linkSol.reserve(expected);
    keydb::forEachLinkState(db, [&](const keydb::LinkStateRow& l) {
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
        const std::pair<RecNo, RecNo> pair{l.qst, l.sub};
        if (lastGroup < 0 || pair != lastPair) {
            // An example is normally linked under one question: its group
            // is found by the example alone, the pair map serves the rest.
            const bool small = l.sub >= 0 && l.sub < kSmallLimit;
            const auto si = static_cast<std::size_t>(l.sub);
            std::int32_t g = small && si < groupOfSub.size() ? groupOfSub[si] : -1;
            if (g < 0 || groups[static_cast<std::size_t>(g)].qst != l.qst) {
                auto [it, added] = groupOf.try_emplace(pair, checkedSize(groups.size()));
                if (added) groups.push_back({l.qst, l.sub});
                g = it->second;
                if (small) {
                    if (si >= groupOfSub.size())
                        groupOfSub.resize(std::max(si + 1, groupOfSub.size() * 2), -1);
                    if (groupOfSub[si] < 0) groupOfSub[si] = g;
                }
            }
            lastGroup = g;
            lastPair = pair;
        }
        r.m_linkGroup.push_back(lastGroup);
        r.m_linkSol.push_back(solIds.add(l.sol));
    });
    const std::int32_t linkCount = checkedSize(r.m_tof.size());

    // Groups by question, then example.
    std::vector<std::int32_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const Group& x = groups[static_cast<std::size_t>(a)];
        const Group& y = groups[static_cast<std::size_t>(b)];
        return x.qst != y.qst ? x.qst < y.qst : x.sub < y.sub;
    });
    std::vector<std::int32_t> renumber(groups.size());
    r.m_groups.resize(groups.size());
    for (std::size_t g = 0; g < order.size(); ++g) {
        renumber[static_cast<std::size_t>(order[g])] = static_cast<std::int32_t>(g);
        r.m_groups[g] = groups[static_cast<std::size_t>(order[g])];
    }
    for (std::int32_t& g : r.m_linkGroup) g = renumber[static_cast<std::size_t>(g)];
    const auto groupCount = static_cast<std::int32_t>(r.m_groups.size());
    r.m_groupStart = bucketStarts(r.m_linkGroup, groupCount);
    r.m_groupLinks = bucketItems(r.m_linkGroup, r.m_groupStart);

    // Question values and their group ranges; the questions of info among
    // them are the candidates of the best question, in record order.
    for (std::int32_t g = 0; g < groupCount;) {
        std::int32_t e = g;
        while (e < groupCount && r.m_groups[static_cast<std::size_t>(e)].qst ==
                                     r.m_groups[static_cast<std::size_t>(g)].qst)
            ++e;
        const RecNo q = r.m_groups[static_cast<std::size_t>(g)].qst;
        r.m_questionGroups.emplace(q, std::make_pair(g, e));
        const std::int32_t info = r.infoOf(q);
        if (info >= 0 && r.m_info[static_cast<std::size_t>(info)].question)
            r.m_candidates.push_back({q, info, g, e});
        g = e;
    }

    // Solutions: their links and their counts of true and false links.
    const std::int32_t solCount = solIds.size();
    r.m_solStart = bucketStarts(r.m_linkSol, solCount);
    r.m_solLinks = bucketItems(r.m_linkSol, r.m_solStart);
    r.m_true.assign(static_cast<std::size_t>(solCount), 0);
    r.m_false.assign(static_cast<std::size_t>(solCount), 0);
    r.m_open.assign(static_cast<std::size_t>(groupCount), 0);
    for (std::int32_t i = 0; i < linkCount; ++i) {
        const auto l = static_cast<std::size_t>(i);
        const std::uint8_t t = r.m_tof[l];
        if (t == 0) ++r.m_open[static_cast<std::size_t>(r.m_linkGroup[l])];
        if (t == 1) ++r.m_true[static_cast<std::size_t>(r.m_linkSol[l])];
        if (t == 2) ++r.m_false[static_cast<std::size_t>(r.m_linkSol[l])];
    }
    r.m_solInfo.assign(static_cast<std::size_t>(solCount), -1);
    for (std::size_t k = 0; k < r.m_info.size(); ++k) {
        Info& info = r.m_info[k];
        info.sol = solIds.find(info.recno);
        if (info.sol >= 0)
            r.m_solInfo[static_cast<std::size_t>(info.sol)] = static_cast<std::int32_t>(k);
    }
    r.m_inTmp1.assign(static_cast<std::size_t>(solCount), 0);
    r.m_inTmp2.assign(static_cast<std::size_t>(solCount), 0);
    return r;
}

std::int32_t MemoryRun::infoOf(RecNo rn) const { return m_infoIds.find(rn); }

bool MemoryRun::isQuestion(RecNo rn) const {
    const std::int32_t k = infoOf(rn);
    return k >= 0 && m_info[static_cast<std::size_t>(k)].question;
}

std::pair<std::int32_t, std::int32_t> MemoryRun::groupsOf(RecNo rn) const {
    auto it = m_questionGroups.find(rn);
    return it == m_questionGroups.end() ? std::make_pair(0, 0) : it->second;
}

void MemoryRun::setState(std::size_t link, std::uint8_t tof) {
    const std::uint8_t old = m_tof[link];
    if (old == tof) return;
    const auto g = static_cast<std::size_t>(m_linkGroup[link]);
    const auto s = static_cast<std::size_t>(m_linkSol[link]);
    if (old == 0) --m_open[g];
    if (old == 1) --m_true[s];
    if (old == 2) --m_false[s];
    if (tof == 0) ++m_open[g];
    if (tof == 1) ++m_true[s];
    if (tof == 2) ++m_false[s];
    m_tof[link] = tof;
}

void MemoryRun::start() {
    // zero_i, zero_l.
    for (Info& info : m_info) info.answ1 = info.answ2 = 0;
    std::fill(m_tof.begin(), m_tof.end(), 0);
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        m_open[g] = m_groupStart[g + 1] - m_groupStart[g];
    std::fill(m_true.begin(), m_true.end(), 0);
    std::fill(m_false.begin(), m_false.end(), 0);
}

bool MemoryRun::markDB(RecNo qrn, RecNo srn) {
    const std::int32_t qInfo = infoOf(qrn);
    if (qInfo < 0 || !m_info[static_cast<std::size_t>(qInfo)].question) return false;
    if (++m_stamp == 0) {
        std::fill(m_inTmp1.begin(), m_inTmp1.end(), 0);
        std::fill(m_inTmp2.begin(), m_inTmp2.end(), 0);
        m_stamp = 1;
    }
    const auto [first, last] = groupsOf(qrn);
    auto linksOf = [&](std::int32_t g) {
        return std::make_pair(m_groupLinks.begin() + m_groupStart[static_cast<std::size_t>(g)],
                              m_groupLinks.begin() + m_groupStart[static_cast<std::size_t>(g) + 1]);
    };
    // mrk_tmp1: the solutions that show example srn for the question.
    for (std::int32_t g = first; g < last; ++g) {
        if (m_groups[static_cast<std::size_t>(g)].sub != srn) continue;
        auto [b, e] = linksOf(g);
        for (auto it = b; it != e; ++it)
            m_inTmp1[static_cast<std::size_t>(m_linkSol[static_cast<std::size_t>(*it)])] = m_stamp;
    }
    // mrk_tmp2: the solutions described for the question, none with srn.
    m_scratch.clear();
    for (std::int32_t g = first; g < last; ++g) {
        auto [b, e] = linksOf(g);
        for (auto it = b; it != e; ++it) {
            const auto s = static_cast<std::size_t>(m_linkSol[static_cast<std::size_t>(*it)]);
            if (m_inTmp1[s] == m_stamp || m_inTmp2[s] == m_stamp) continue;
            m_inTmp2[s] = m_stamp;
            m_scratch.push_back(static_cast<std::int32_t>(s));
        }
    }
    // mrk_false: those solutions false on all their links (a solution false
    // on every link already changes nothing).
    for (std::int32_t s : m_scratch) {
        const auto si = static_cast<std::size_t>(s);
        if (m_false[si] == m_solStart[si + 1] - m_solStart[si]) continue;
        for (std::int32_t i = m_solStart[si]; i < m_solStart[si + 1]; ++i)
            setState(static_cast<std::size_t>(m_solLinks[static_cast<std::size_t>(i)]), 2);
    }
    // mrk_true: the question's open links of the solutions of tmp1.
    for (std::int32_t g = first; g < last; ++g) {
        auto [b, e] = linksOf(g);
        for (auto it = b; it != e; ++it) {
            const auto l = static_cast<std::size_t>(*it);
            if (m_tof[l] == 0 && m_inTmp1[static_cast<std::size_t>(m_linkSol[l])] == m_stamp)
                setState(l, 1);
        }
    }
    // mrk_solGroup, mrk_solTrue, mrk_solFalse: every info row named as a
    // solution by a true link gets 1, by a false link 2 (false wins); the
    // others keep their answ1.
    for (Info& info : m_info) {
        if (info.sol < 0) continue;
        const auto s = static_cast<std::size_t>(info.sol);
        if (m_true[s] > 0) info.answ1 = 1;
        if (m_false[s] > 0) info.answ1 = 2;
    }
    // mrk_qst.
    m_info[static_cast<std::size_t>(qInfo)].answ1 = srn;
    return true;
}

void MemoryRun::setQuestionLinks(RecNo rn, std::uint8_t tof) {
    const auto [first, last] = groupsOf(rn);
    if (first == last) return;
    for (std::int32_t i = m_groupStart[static_cast<std::size_t>(first)];
         i < m_groupStart[static_cast<std::size_t>(last)]; ++i)
        setState(static_cast<std::size_t>(m_groupLinks[static_cast<std::size_t>(i)]), tof);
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
        for (std::int32_t g = c.firstGroup; g < c.lastGroup; ++g) {
            const std::int32_t open = m_open[static_cast<std::size_t>(g)];
            if (open == 0) continue;
            const long double x = static_cast<double>(open);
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
    return ProposedQuestion{best->recno, m_info[static_cast<std::size_t>(best->info)].title};
}

BestChoice MemoryRun::bestQuestion(BestRule rule) const {
    if (rule == BestRule::Spread) return BestChoice{bestQuestion()};
    // The open links of solutions still possible on questions, and the
    // number of solutions still possible (what cntsol counts).
    // Per solution value: whether it names a solution still possible (an
    // info row, no question, not eliminated).
    std::vector<char> possible(m_solInfo.size(), 0);
    for (std::size_t s = 0; s < m_solInfo.size(); ++s) {
        if (m_solInfo[s] < 0) continue;
        const Info& sol = m_info[static_cast<std::size_t>(m_solInfo[s])];
        possible[s] = !sol.question && sol.answ1 < 2;
    }
    std::vector<OpenLink> links;
    std::vector<std::int32_t> solIds;  // the look-ahead rule reads them too
    for (const Candidate& c : m_candidates) {
        for (std::int32_t g = c.firstGroup; g < c.lastGroup; ++g) {
            const auto gi = static_cast<std::size_t>(g);
            if (m_open[gi] == 0) continue;
            for (std::int32_t i = m_groupStart[gi]; i < m_groupStart[gi + 1]; ++i) {
                const auto l = static_cast<std::size_t>(m_groupLinks[static_cast<std::size_t>(i)]);
                if (m_tof[l] != 0) continue;
                const auto s = static_cast<std::size_t>(m_linkSol[l]);
                if (!possible[s]) continue;
                links.push_back({c.recno, m_groups[gi].sub,
                                 m_info[static_cast<std::size_t>(m_solInfo[s])].recno});
                if (rule == BestRule::LookAhead) solIds.push_back(m_linkSol[l]);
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
        const std::int32_t k = infoOf(*best);
        choice.question = ProposedQuestion{
            *best, k >= 0 ? m_info[static_cast<std::size_t>(k)].title : std::string()};
    } else {
        choice.indistinct = n >= 2;
    }
    return choice;
}

std::int32_t MemoryRun::linkOf(RecNo recno) const {
    std::size_t lo = 0, hi = m_tof.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (linkRecno(mid) < recno)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_tof.size() && linkRecno(lo) == recno ? static_cast<std::int32_t>(lo) : -1;
}

std::optional<std::uint8_t> MemoryRun::linkStateOf(RecNo recno) const {
    const std::int32_t i = linkOf(recno);
    if (i < 0) return std::nullopt;
    return m_tof[static_cast<std::size_t>(i)];
}

std::optional<std::pair<std::int64_t, std::int64_t>> MemoryRun::answersOf(RecNo recno) const {
    const std::int32_t k = infoOf(recno);
    if (k < 0) return std::nullopt;
    const Info& info = m_info[static_cast<std::size_t>(k)];
    return std::make_pair(info.answ1, info.answ2);
}

}  // namespace tarsel::run
