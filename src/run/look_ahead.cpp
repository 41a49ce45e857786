#include "run/look_ahead.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <string>
#include <tuple>
#include <unordered_map>

namespace tarsel::run {

namespace {

constexpr double kSeveralLeftWeight = 0.3;
constexpr double kBetterBy = 0.97;
constexpr std::int64_t kAllCandidatesUpTo = 32;
constexpr std::size_t kFewCandidates = 10;

using Word = std::uint64_t;
using Bits = std::vector<Word>;

// The rule's value on a grid of 1e-9, so that a ranking is a strict order
// and the rounding noise of its sums makes no difference (fewest-left's own
// comparison has a tolerance of the same size).
std::int64_t quantized(double v) { return std::llround(v * 1e9); }

bool nearlyEqual(double a, double b) {
    return std::fabs(a - b) <= kFewestLeftTolerance * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// One solution's link on a question: which example slot, and 1/m, m being
// the number of its examples on that question.
struct Entry {
    std::int32_t question = 0;
    std::int32_t slot = 0;
    double share = 0;
};

struct WorkBound {};  // thrown when a bound is passed

// The key's open links, by dense numbers: questions in record order, their
// examples in record order (slots), solutions in record order (those
// without a link after them).
struct Structure {
    std::int32_t solutions = 0;
    std::size_t words = 0;
    std::vector<RecNo> questionRecno;
    std::vector<std::int32_t> slotStart;  // slots of question q: [slotStart[q], slotStart[q + 1])
    std::vector<Bits> described;          // per question
    std::vector<Bits> linked;             // per slot
    // Entries of solution s: entries[entryStart[s] .. entryStart[s + 1]),
    // by question, then slot.
    std::vector<std::int32_t> entryStart;
    std::vector<Entry> entries;
    std::vector<char> asked;  // per question: answered in the run
};

void setBit(Bits& b, std::int32_t i) { b[static_cast<std::size_t>(i) >> 6] |= Word{1} << (i & 63); }
bool hasBit(const Bits& b, std::int32_t i) {
    return (b[static_cast<std::size_t>(i) >> 6] >> (i & 63)) & 1;
}

// Each solution's entries, by question then slot, with m (its examples on
// the question); the kept links come by question, then slot.
void addEntries(Structure& st, const std::vector<std::int32_t>& linkSol,
                const std::vector<std::int32_t>& linkSlot,
                const std::vector<std::int32_t>& linkQuestion) {
    const std::size_t count = linkSol.size();
    std::vector<std::int32_t> m(static_cast<std::size_t>(st.solutions), 0);
    std::vector<std::int32_t> perSolution(static_cast<std::size_t>(st.solutions) + 1, 0);
    std::vector<std::int32_t> linkM(count);
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i;
        while (j < count && linkQuestion[j] == linkQuestion[i])
            ++m[static_cast<std::size_t>(linkSol[j++])];
        for (std::size_t k = i; k < j; ++k) {
            const auto s = static_cast<std::size_t>(linkSol[k]);
            linkM[k] = m[s];
            ++perSolution[s + 1];
        }
        for (std::size_t k = i; k < j; ++k) m[static_cast<std::size_t>(linkSol[k])] = 0;
        i = j;
    }
    for (std::size_t s = 0; s < static_cast<std::size_t>(st.solutions); ++s)
        perSolution[s + 1] += perSolution[s];
    st.entryStart = perSolution;
    st.entries.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        st.entries[static_cast<std::size_t>(perSolution[static_cast<std::size_t>(linkSol[i])]++)] =
            {linkQuestion[i], linkSlot[i], 1.0 / static_cast<double>(linkM[i])};
}

// The input's links by question, then example, with a dense number per
// solution: the input itself when it comes so ordered with its numbers, else
// an ordered copy.
struct OrderedLinks {
    std::span<const OpenLink> links;
    std::span<const std::int32_t> ids;
    std::int32_t idCount = 0;
    std::vector<OpenLink> linkCopy;
    std::vector<std::int32_t> idCopy;
};

bool samePair(const OpenLink& a, const OpenLink& b) { return a.qst == b.qst && a.sub == b.sub; }

void orderLinks(const LookAheadInput& in, OrderedLinks& out) {
    auto byPair = [](const OpenLink& a, const OpenLink& b) {
        return std::tie(a.qst, a.sub) < std::tie(b.qst, b.sub);
    };
    const bool numbered = in.solIds.size() == in.links.size();
    if (numbered && std::is_sorted(in.links.begin(), in.links.end(), byPair)) {
        out.links = in.links;
        out.ids = in.solIds;
        out.idCount = in.solIdCount;
        return;
    }
    out.linkCopy.assign(in.links.begin(), in.links.end());
    std::stable_sort(out.linkCopy.begin(), out.linkCopy.end(), byPair);
    std::unordered_map<RecNo, std::int32_t> byRecno;
    out.idCopy.reserve(out.linkCopy.size());
    for (const OpenLink& l : out.linkCopy)
        out.idCopy.push_back(
            byRecno.try_emplace(l.sol, static_cast<std::int32_t>(byRecno.size())).first->second);
    out.links = out.linkCopy;
    out.ids = out.idCopy;
    out.idCount = static_cast<std::int32_t>(byRecno.size());
}

// Local solution numbers (by dense number) in record order, -1 for none.
std::vector<std::int32_t> localSolutions(const OrderedLinks& o, std::size_t& present) {
    std::vector<RecNo> recno(static_cast<std::size_t>(o.idCount), 0);
    std::vector<char> seen(recno.size(), 0);
    for (std::size_t i = 0; i < o.links.size(); ++i) {
        const auto id = static_cast<std::size_t>(o.ids[i]);
        recno[id] = o.links[i].sol;
        seen[id] = 1;
    }
    std::vector<std::int32_t> ids;
    for (std::size_t id = 0; id < seen.size(); ++id)
        if (seen[id]) ids.push_back(static_cast<std::int32_t>(id));
    std::sort(ids.begin(), ids.end(), [&](std::int32_t a, std::int32_t b) {
        return recno[static_cast<std::size_t>(a)] < recno[static_cast<std::size_t>(b)];
    });
    std::vector<std::int32_t> local(recno.size(), -1);
    for (std::size_t i = 0; i < ids.size(); ++i)
        local[static_cast<std::size_t>(ids[i])] = static_cast<std::int32_t>(i);
    present = ids.size();
    return local;
}

Structure buildStructure(const LookAheadInput& in) {
    OrderedLinks o;
    orderLinks(in, o);
    std::size_t present = 0;
    const std::vector<std::int32_t> local = localSolutions(o, present);
    Structure st;
    st.solutions = static_cast<std::int32_t>(
        std::max<std::int64_t>(in.solutions, static_cast<std::int64_t>(present)));
    st.words = (static_cast<std::size_t>(st.solutions) + 63) / 64;
    // The links kept (a solution once per question and example), each with
    // its local solution, its slot and its question.
    std::vector<std::int32_t> linkSol, linkSlot, linkQuestion;
    linkSol.reserve(o.links.size());
    linkSlot.reserve(o.links.size());
    linkQuestion.reserve(o.links.size());
    std::vector<std::int32_t> seenInSlot(static_cast<std::size_t>(o.idCount), -1);
    for (std::size_t i = 0; i < o.links.size(); ++i) {
        const OpenLink& l = o.links[i];
        const bool newQuestion = i == 0 || l.qst != o.links[i - 1].qst;
        if (newQuestion) {
            st.questionRecno.push_back(l.qst);
            st.slotStart.push_back(static_cast<std::int32_t>(st.linked.size()));
            st.described.emplace_back(st.words, 0);
        }
        if (newQuestion || !samePair(l, o.links[i - 1])) st.linked.emplace_back(st.words, 0);
        const auto slot = static_cast<std::int32_t>(st.linked.size()) - 1;
        const auto id = static_cast<std::size_t>(o.ids[i]);
        if (seenInSlot[id] == slot) continue;
        seenInSlot[id] = slot;
        const std::int32_t s = local[id];
        linkSol.push_back(s);
        linkSlot.push_back(slot);
        linkQuestion.push_back(static_cast<std::int32_t>(st.questionRecno.size()) - 1);
        setBit(st.linked.back(), s);
    }
    st.slotStart.push_back(static_cast<std::int32_t>(st.linked.size()));
    // A question describes the solutions linked to any of its examples.
    for (std::size_t q = 0; q < st.described.size(); ++q) {
        Bits& d = st.described[q];
        for (std::int32_t slot = st.slotStart[q]; slot < st.slotStart[q + 1]; ++slot) {
            const Bits& l = st.linked[static_cast<std::size_t>(slot)];
            for (std::size_t w = 0; w < d.size(); ++w) d[w] |= l[w];
        }
    }
    addEntries(st, linkSol, linkSlot, linkQuestion);
    st.asked.assign(st.questionRecno.size(), 0);
    for (RecNo a : in.asked) {
        auto it = std::lower_bound(st.questionRecno.begin(), st.questionRecno.end(), a);
        if (it != st.questionRecno.end() && *it == a) st.asked[it - st.questionRecno.begin()] = 1;
    }
    return st;
}

// A question in a ranking of one set.
struct Ranked {
    std::int32_t question = 0;
    std::int64_t value = 0;  // quantized
    std::int32_t covered = 0;
};

class Rollout {
public:
    Rollout(const Structure& st, const LookAheadLimits& limits) : m_st(st), m_limits(limits) {
        m_count.assign(st.linked.size(), 0);
        m_weight.assign(st.linked.size(), 0);
        m_covered.assign(st.questionRecno.size(), 0);
    }

    // The set's number, its ranking made on first sight.
    std::int32_t setOf(const Bits& set, bool countWork = true) {
        std::string key(reinterpret_cast<const char*>(set.data()), set.size() * sizeof(Word));
        auto [it, added] =
            m_setIds.try_emplace(std::move(key), static_cast<std::int32_t>(m_sets.size()));
        if (added) {
            m_sets.push_back(set);
            m_rankings.push_back(rank(set, countWork));
        }
        return it->second;
    }
    const std::vector<Ranked>& ranking(std::int32_t set) const {
        return m_rankings[static_cast<std::size_t>(set)];
    }
    const Bits& bits(std::int32_t set) const { return m_sets[static_cast<std::size_t>(set)]; }

    // The candidate's score: the mean over the set's solutions of the
    // expected weight x (1 + further questions) after asking q.
    double score(std::int32_t set, std::int32_t q, const std::vector<std::int32_t>& asked) {
        std::vector<std::int32_t> after = asked;
        after.insert(std::upper_bound(after.begin(), after.end(), q), q);
        double total = 0;
        const Bits members = bits(set);
        for (std::int32_t s = 0; s < m_st.solutions; ++s) {
            if (!hasBit(members, s)) continue;
            const auto [w, wk] = answer(s, set, q, after);
            total += w + wk;
        }
        return total / static_cast<double>(count(members));
    }

    std::int64_t linkVisits() const { return m_visits; }
    std::int64_t steps() const { return m_steps; }

private:
    static std::int64_t count(const Bits& b) {
        std::int64_t n = 0;
        for (Word w : b) n += std::popcount(w);
        return n;
    }

    // Fewest-left over the set: every question some answer can narrow, by
    // its value, then more solutions covered, then record number.
    std::vector<Ranked> rank(const Bits& set, bool countWork) {
        const double n = static_cast<double>(count(set));
        std::vector<std::int32_t> touched;
        for (std::int32_t s = 0; s < m_st.solutions; ++s) {
            if (!hasBit(set, s)) continue;
            const auto first =
                static_cast<std::size_t>(m_st.entryStart[static_cast<std::size_t>(s)]);
            const auto last =
                static_cast<std::size_t>(m_st.entryStart[static_cast<std::size_t>(s) + 1]);
            if (countWork) m_visits += static_cast<std::int64_t>(last - first);
            for (std::size_t i = first; i < last; ++i) {
                const Entry& e = m_st.entries[i];
                if (i == first || m_st.entries[i - 1].question != e.question) {
                    if (m_covered[static_cast<std::size_t>(e.question)]++ == 0)
                        touched.push_back(e.question);
                }
                ++m_count[static_cast<std::size_t>(e.slot)];
                m_weight[static_cast<std::size_t>(e.slot)] += e.share;
            }
        }
        if (countWork && m_visits > m_limits.linkVisits) {
            clear(touched);
            throw WorkBound{};
        }
        std::sort(touched.begin(), touched.end());
        std::vector<Ranked> out;
        for (std::int32_t q : touched) {
            const std::int32_t d = m_covered[static_cast<std::size_t>(q)];
            const double stay = n - static_cast<double>(d);
            double sum = stay * n;
            bool narrows = false;
            for (std::int32_t slot = m_st.slotStart[static_cast<std::size_t>(q)];
                 slot < m_st.slotStart[static_cast<std::size_t>(q) + 1]; ++slot) {
                const std::int32_t c = m_count[static_cast<std::size_t>(slot)];
                if (c == 0) continue;
                if (c < d) narrows = true;
                sum += m_weight[static_cast<std::size_t>(slot)] * (static_cast<double>(c) + stay);
            }
            if (narrows) out.push_back({q, quantized(sum / n), d});
        }
        clear(touched);
        std::sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
            if (a.value != b.value) return a.value < b.value;
            if (a.covered != b.covered) return a.covered > b.covered;
            return a.question < b.question;
        });
        return out;
    }

    void clear(const std::vector<std::int32_t>& touched) {
        for (std::int32_t q : touched) {
            m_covered[static_cast<std::size_t>(q)] = 0;
            for (std::int32_t slot = m_st.slotStart[static_cast<std::size_t>(q)];
                 slot < m_st.slotStart[static_cast<std::size_t>(q) + 1]; ++slot) {
                m_count[static_cast<std::size_t>(slot)] = 0;
                m_weight[static_cast<std::size_t>(slot)] = 0;
            }
        }
    }

    // Specimen s answers q in the set (each of its examples on q equally
    // likely; none: q is skipped), and its run goes on from there. The
    // expected weight and weight x further questions, q not counted.
    std::pair<double, double> answer(std::int32_t s, std::int32_t set, std::int32_t q,
                                     const std::vector<std::int32_t>& asked) {
        const auto first = static_cast<std::size_t>(m_st.entryStart[static_cast<std::size_t>(s)]);
        const auto last =
            static_cast<std::size_t>(m_st.entryStart[static_cast<std::size_t>(s) + 1]);
        std::vector<std::int32_t> slots;
        for (std::size_t i = first; i < last; ++i)
            if (m_st.entries[i].question == q) slots.push_back(m_st.entries[i].slot);
        if (slots.empty()) return further(s, set, asked);
        double w = 0, wk = 0;
        const Bits& members = bits(set);
        const Bits& described = m_st.described[static_cast<std::size_t>(q)];
        Bits left(members.size());
        for (std::int32_t slot : slots) {
            const Bits& linked = m_st.linked[static_cast<std::size_t>(slot)];
            for (std::size_t i = 0; i < left.size(); ++i)
                left[i] = members[i] & (linked[i] | ~described[i]);
            const auto [wi, wki] = further(s, setOf(left), asked);
            w += wi;
            wk += wki;
        }
        const double m = static_cast<double>(slots.size());
        return {w / m, wk / m};
    }

    // From the set with `asked` asked (sorted), specimen s's run with
    // fewest-left's own choices: the expected weight and weight x questions.
    std::pair<double, double> further(std::int32_t s, std::int32_t set,
                                      const std::vector<std::int32_t>& asked) {
        if (count(bits(set)) == 1) return {1.0, 0.0};
        const std::vector<Ranked>& ranked = ranking(set);
        std::vector<std::int32_t> matter;
        for (std::int32_t a : asked) {
            for (const Ranked& r : ranked)
                if (r.question == a) {
                    matter.push_back(a);
                    break;
                }
        }
        std::string key(reinterpret_cast<const char*>(&s), sizeof s);
        key.append(reinterpret_cast<const char*>(&set), sizeof set);
        key.append(reinterpret_cast<const char*>(matter.data()),
                   matter.size() * sizeof(std::int32_t));
        if (auto it = m_memo.find(key); it != m_memo.end()) return it->second;
        if (++m_steps > m_limits.steps) throw WorkBound{};
        std::pair<double, double> value{kSeveralLeftWeight, 0.0};
        for (const Ranked& r : ranked) {
            if (std::binary_search(matter.begin(), matter.end(), r.question)) continue;
            matter.insert(std::upper_bound(matter.begin(), matter.end(), r.question), r.question);
            const auto [w, wk] = answer(s, set, r.question, matter);
            value = {w, wk + w};
            break;
        }
        m_memo.emplace(std::move(key), value);
        return value;
    }

    const Structure& m_st;
    const LookAheadLimits& m_limits;
    std::vector<std::int32_t> m_count;
    std::vector<double> m_weight;
    std::vector<std::int32_t> m_covered;
    std::unordered_map<std::string, std::int32_t> m_setIds;
    // Deques: what they hand out stays put while more sets are met.
    std::deque<Bits> m_sets;
    std::deque<std::vector<Ranked>> m_rankings;
    std::unordered_map<std::string, std::pair<double, double>> m_memo;
    std::int64_t m_visits = 0, m_steps = 0;
};

}  // namespace

std::optional<LookAheadChoice> lookAhead(const LookAheadInput& input,
                                         const LookAheadLimits& limits) {
    if (input.links.empty() || input.solutions <= 0) return std::nullopt;
    const Structure st = buildStructure(input);
    Rollout rollout(st, limits);
    Bits all(st.words, 0);
    for (std::int32_t s = 0; s < st.solutions; ++s) setBit(all, s);
    // The whole set's ranking is fewest-left's own and no part of the bound.
    const std::int32_t root = rollout.setOf(all, false);
    std::vector<std::int32_t> candidates, asked;
    for (const Ranked& r : rollout.ranking(root)) {
        if (st.asked[static_cast<std::size_t>(r.question)]) continue;
        candidates.push_back(r.question);
    }
    for (std::size_t q = 0; q < st.asked.size(); ++q)
        if (st.asked[q]) asked.push_back(static_cast<std::int32_t>(q));
    if (candidates.empty()) return std::nullopt;
    LookAheadChoice choice;
    choice.question = st.questionRecno[static_cast<std::size_t>(candidates.front())];
    if (st.solutions > kAllCandidatesUpTo && candidates.size() > kFewCandidates)
        candidates.resize(kFewCandidates);
    choice.candidates = static_cast<int>(candidates.size());
    if (candidates.size() == 1) return choice;
    std::vector<double> scores;
    try {
        for (std::int32_t q : candidates) scores.push_back(rollout.score(root, q, asked));
    } catch (const WorkBound&) {
        // The candidate being scored is dropped with the ones after it.
    }
    choice.scored = static_cast<int>(scores.size());
    choice.linkVisits = rollout.linkVisits();
    choice.steps = rollout.steps();
    if (scores.empty()) return choice;
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i)
        if (scores[i] < scores[best] && !nearlyEqual(scores[i], scores[best])) best = i;
    if (scores[best] <= kBetterBy * scores.front())
        choice.question = st.questionRecno[static_cast<std::size_t>(candidates[best])];
    return choice;
}

std::optional<std::int64_t> questionByRule(BestRule rule, const LookAheadInput& input) {
    if (rule == BestRule::LookAhead) {
        const auto choice = lookAhead(input);
        return choice ? std::optional<std::int64_t>(choice->question) : std::nullopt;
    }
    const auto best = fewestLeft(input.links, input.solutions);
    return best ? std::optional<std::int64_t>(best->question) : std::nullopt;
}

}  // namespace tarsel::run
