// The identification run held in memory: every link's state and every info
// row's answers in compact arrays read from the key once, and start, markDB,
// skip, clear, the counts and the best question computed on them. Each
// operation has exactly the effect of the stored queries that RunEngine runs
// (zero_i ... bq_retrieve), row for row; the differential tests hold the two
// side by side.
//
// A MemoryRun never writes the key: StateWriter puts its states there. It
// reflects the key as it was when load() read it; whoever changes link or
// info rows otherwise must load it again.
//
// Indexes: links keep the key's record order (internal number i); links are
// grouped by (question, example) pairs, the groups ordered by question, so
// the links of one question are one run of groups; and each solution value
// has the list of its links. Per group the number of open links, per
// solution the numbers of true and false links are kept up to date with
// every state change, so the best question and the solution states cost a
// pass over the groups and the info rows, not over the links. Every array
// is indexed by one type, Index.
//
// Tolerance: with a tolerance of N, a solution is eliminated only once more
// than N of the answered questions that describe it disagree with it (none
// of its links on the question has the example given). Each solution's
// number of such questions, its mismatches, is kept whatever N is; with N
// at 0 every state is what the stored queries give. A solution kept despite
// a mismatch has its links on that question false, so the question is no
// longer open for it, but its answ1 stays below 2.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "run/fewest_left.h"
#include "run/run_engine.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::run {

class MemoryRun {
public:
    // The position of a link, a group, a solution value or an info row in
    // the run's arrays. kNone: there is none.
    using Index = std::uint32_t;
    static constexpr Index kNone = std::numeric_limits<Index>::max();

    // Reads info and link with their current states. Throws KeyError for a
    // key of more links or rows than an Index can number.
    static MemoryRun load(keydb::KeyDatabase& db);

    void start();
    bool markDB(RecNo qrn, RecNo srn);
    // The tolerance of the answers that follow (0 at first). A run whose
    // tolerance changes is replayed from Start by its owner.
    void setTolerance(int n) { m_tolerance = n < 0 ? 0 : n; }
    int tolerance() const { return m_tolerance; }
    // The solutions with mismatches since Start, by record number, with
    // their numbers of mismatches (of an info row of its own or not).
    std::vector<std::pair<RecNo, int>> mismatches() const;
    void doSkip(RecNo rn);
    void doClear(RecNo rn);
    Counts counts() const;
    std::optional<ProposedQuestion> bestQuestion() const;
    // The best question by `rule`, as RunEngine::bestQuestion(rule) gives it.
    BestChoice bestQuestion(BestRule rule) const;
    bool isQuestion(RecNo rn) const;

    // The states, for writing them to the key and comparing.
    Index linkCount() const { return static_cast<Index>(m_tof.size()); }
    RecNo linkRecno(Index i) const {
        return m_linkRecno64.empty() ? RecNo{m_linkRecno32[i]} : m_linkRecno64[i];
    }
    const std::vector<std::uint8_t>& linkStates() const { return m_tof; }
    Index infoCount() const { return static_cast<Index>(m_info.size()); }
    RecNo infoRecno(Index k) const { return m_info[k].recno; }
    std::int64_t answ1(Index k) const { return m_info[k].answ1; }
    std::int64_t answ2(Index k) const { return m_info[k].answ2; }

    // What changed since the last takeChanges(): the links and the info rows
    // whose states changed, each once, in no particular order (a state that
    // changed and changed back is listed too); after Start, or once more
    // than an eighth of the links changed, `allLinks` instead of the links
    // (listing them would cost Start a pass over all links, and the list
    // more memory than a copy of the states).
    struct Changes {
        bool allLinks = false;
        std::vector<Index> links;
        std::vector<Index> info;
    };
    Changes takeChanges();
    // Every link counts as changed (a writer whose copy of them all failed).
    void allLinksChanged();

    // The fingerprint of the states (keydb::stateFingerprint summed), kept
    // up to date with every change.
    std::uint64_t fingerprint() const { return m_fingerprint; }

    // The state of the link with record number `recno`, and answ1 / answ2 of
    // info row `recno`; nullopt when there is no such row.
    std::optional<std::uint8_t> linkStateOf(RecNo recno) const;
    std::optional<std::pair<std::int64_t, std::int64_t>> answersOf(RecNo recno) const;

private:
    class Loader;

    // Dense numbers for record-number values: a table for small values, a
    // map for the rest.
    class DenseIds {
    public:
        // The dense number of v, assigning the next one when v is new.
        Index add(std::int64_t v);
        // kNone when v has none.
        Index find(std::int64_t v) const;
        Index size() const { return m_count; }

    private:
        std::vector<Index> m_small;
        std::unordered_map<std::int64_t, Index> m_large;
        Index m_count = 0;
    };

    struct Info {
        RecNo recno = 0;
        bool question = false;
        std::string title;
        std::int64_t answ1 = 0;
        std::int64_t answ2 = 0;
        Index sol = kNone;  // its solution number, kNone when no link names it as sol
    };
    struct Group {
        RecNo qst = 0;
        RecNo sub = 0;
    };
    struct GroupRange {
        Index first = 0, last = 0;  // [first, last)
    };

    void setState(Index link, std::uint8_t tof);
    // Puts the row on its change list, once.
    void listLink(Index link);
    void listInfo(Index info);
    void setAnswer1(Index info, std::int64_t answ1);
    void setQuestionLinks(RecNo rn, std::uint8_t tof);
    // markDB's steps.
    void nextStamp();
    void markShowing(GroupRange groups, RecNo srn);
    void markOthers(GroupRange groups);
    void countMismatches(RecNo qrn, GroupRange groups);
    void eliminateOthers(GroupRange groups);
    void confirmShowing(GroupRange groups);
    void solutionStates();
    void noteAnswer(RecNo qrn, RecNo srn);
    // The group range of question value rn; empty when none.
    GroupRange groupsOf(RecNo rn) const;
    // The links of group g: m_groupLinks[begin .. end).
    Index groupBegin(Index g) const { return m_groupStart[g]; }
    Index groupEnd(Index g) const { return m_groupStart[g + 1]; }
    // The info row of rn, kNone when none.
    Index infoOf(RecNo rn) const;
    Index linkOf(RecNo recno) const;

    // Per link, in record order.
    std::vector<std::uint32_t> m_linkRecno32;  // used while every recno fits
    std::vector<RecNo> m_linkRecno64;          // otherwise
    std::vector<std::uint8_t> m_tof;
    std::vector<Index> m_linkGroup;
    std::vector<Index> m_linkSol;
    // Groups, by question then example; links of group g:
    // m_groupLinks[m_groupStart[g] .. m_groupStart[g + 1]).
    std::vector<Group> m_groups;
    std::vector<Index> m_groupStart;
    std::vector<Index> m_groupLinks;
    std::vector<Index> m_open;  // open links per group
    // Questions: the group ranges of each question value, and the candidates
    // of the best question (question values that are questions of info).
    std::unordered_map<RecNo, GroupRange> m_questionGroups;
    struct Candidate {
        RecNo recno;
        Index info;
        GroupRange groups;
    };
    std::vector<Candidate> m_candidates;  // by record number
    // Solutions (values of link.sol): their links, and their true and false
    // link counts.
    std::vector<Index> m_solStart;
    std::vector<Index> m_solLinks;
    std::vector<Index> m_true, m_false;
    std::vector<Index> m_solInfo;  // the info row of each solution value, kNone when none
    // Info rows by record number, with their dense index.
    std::vector<Info> m_info;
    DenseIds m_infoIds;  // dense number = index into m_info
    // Mismatches per solution; the examples given so far to each question
    // answered since Start (a question answered again counts once).
    int m_tolerance = 0;
    std::vector<std::uint32_t> m_mismatches;
    std::unordered_map<RecNo, std::vector<RecNo>> m_answersGiven;
    // Scratch marks per solution (the tmp1 / tmp2 of markDB).
    std::vector<std::uint32_t> m_inTmp1, m_inTmp2;
    std::uint32_t m_stamp = 0;
    std::vector<Index> m_scratch;
    // What bestQuestion(rule) hands the rules, kept to be reused.
    mutable std::vector<OpenLink> m_ruleLinks;
    mutable std::vector<std::int32_t> m_ruleSolIds;
    // What changed since the last takeChanges(): the lists, and a flag per
    // row so that each is listed once.
    std::vector<Index> m_changedLinks, m_changedInfo;
    std::vector<bool> m_linkListed, m_infoListed;
    bool m_allLinksChanged = false;
    std::uint64_t m_fingerprint = 0;
};

}  // namespace tarsel::run
