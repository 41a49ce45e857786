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
// pass over the groups and the info rows, not over the links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "run/run_engine.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::run {

class MemoryRun {
public:
    // Reads info and link with their current states.
    static MemoryRun load(keydb::KeyDatabase& db);

    void start();
    bool markDB(RecNo qrn, RecNo srn);
    void doSkip(RecNo rn);
    void doClear(RecNo rn);
    Counts counts() const;
    std::optional<ProposedQuestion> bestQuestion() const;
    // The best question by `rule`, as RunEngine::bestQuestion(rule) gives it.
    BestChoice bestQuestion(BestRule rule) const;
    bool isQuestion(RecNo rn) const;

    // The states, for writing them to the key and comparing.
    std::size_t linkCount() const { return m_tof.size(); }
    RecNo linkRecno(std::size_t i) const {
        return m_linkRecno64.empty() ? static_cast<RecNo>(m_linkRecno32[i]) : m_linkRecno64[i];
    }
    const std::vector<std::uint8_t>& linkStates() const { return m_tof; }
    std::size_t infoCount() const { return m_info.size(); }
    RecNo infoRecno(std::size_t k) const { return m_info[k].recno; }
    std::int64_t answ1(std::size_t k) const { return m_info[k].answ1; }
    std::int64_t answ2(std::size_t k) const { return m_info[k].answ2; }

    // The state of the link with record number `recno`, and answ1 / answ2 of
    // info row `recno`; nullopt when there is no such row.
    std::optional<std::uint8_t> linkStateOf(RecNo recno) const;
    std::optional<std::pair<std::int64_t, std::int64_t>> answersOf(RecNo recno) const;

private:
    // Dense numbers for record-number values: a table for small values, a
    // map for the rest.
    class DenseIds {
    public:
        // The dense number of v, assigning the next one when v is new.
        std::int32_t add(std::int64_t v);
        // -1 when v has none.
        std::int32_t find(std::int64_t v) const;
        std::int32_t size() const { return m_count; }

    private:
        std::vector<std::int32_t> m_small;
        std::unordered_map<std::int64_t, std::int32_t> m_large;
        std::int32_t m_count = 0;
    };

    struct Info {
        RecNo recno = 0;
        bool question = false;
        std::string title;
        std::int64_t answ1 = 0;
        std::int64_t answ2 = 0;
        std::int32_t sol = -1;  // its solution number, -1 when no link names it as sol
    };
    struct Group {
        RecNo qst = 0;
        RecNo sub = 0;
    };

    void setState(std::size_t link, std::uint8_t tof);
    void setQuestionLinks(RecNo rn, std::uint8_t tof);
    // The group range [first, last) of question value rn; empty when none.
    std::pair<std::int32_t, std::int32_t> groupsOf(RecNo rn) const;
    // The info row of rn, -1 when none.
    std::int32_t infoOf(RecNo rn) const;
    std::int32_t linkOf(RecNo recno) const;

    // Per link, in record order.
    std::vector<std::uint32_t> m_linkRecno32;  // used while every recno fits
    std::vector<RecNo> m_linkRecno64;          // otherwise
    std::vector<std::uint8_t> m_tof;
    std::vector<std::int32_t> m_linkGroup;
    std::vector<std::int32_t> m_linkSol;
    // Groups, by question then example; links of group g:
    // m_groupLinks[m_groupStart[g] .. m_groupStart[g + 1]).
    std::vector<Group> m_groups;
    std::vector<std::int32_t> m_groupStart;
    std::vector<std::int32_t> m_groupLinks;
    std::vector<std::int32_t> m_open;  // open links per group
    // Questions: the group ranges of each question value, and the candidates
    // of the best question (question values that are questions of info).
    std::unordered_map<RecNo, std::pair<std::int32_t, std::int32_t>> m_questionGroups;
    struct Candidate {
        RecNo recno;
        std::int32_t info;
        std::int32_t firstGroup, lastGroup;
    };
    std::vector<Candidate> m_candidates;  // by record number
    // Solutions (values of link.sol): their links, and their true and false
    // link counts.
    std::vector<std::int32_t> m_solStart;
    std::vector<std::int32_t> m_solLinks;
    std::vector<std::int32_t> m_true, m_false;
    std::vector<std::int32_t> m_solInfo;  // the info row of each solution value, -1 when none
    // Info rows by record number, with their dense index.
    std::vector<Info> m_info;
    DenseIds m_infoIds;  // dense number = index into m_info
    // Scratch marks per solution (the tmp1 / tmp2 of markDB).
    std::vector<std::uint32_t> m_inTmp1, m_inTmp2;
    std::uint32_t m_stamp = 0;
    std::vector<std::int32_t> m_scratch;
};

}  // namespace tarsel::run
