// Typed bulk access to a key's run state for the run held in memory: every
// info row's kind and answers, every link row in record order, and prepared
// writers that put single states back. The readers take the rows as the key
// holds them now; the writers change one row each and belong inside a
// KeyDatabase::Transaction of the caller's.
//
// All of them borrow the KeyDatabase, which must outlive them. Failures throw
// KeyError with the engine's message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SQLite {
class Statement;
}

namespace tarsel::keydb {

class KeyDatabase;

struct InfoStateRow {
    std::int64_t recno = 0;
    bool question = false;  // which true
    std::string title;      // "" when the row has none
    std::int64_t answ1 = 0;
    std::int64_t answ2 = 0;
};

struct LinkStateRow {
    std::int64_t recno = 0;
    std::int64_t qst = 0;
    std::int64_t sub = 0;
    std::int64_t sol = 0;
    std::int64_t tof = 0;
};

// Every info row, by record number.
std::vector<InfoStateRow> readInfoStates(KeyDatabase& db);

// The number of link rows.
std::int64_t countLinks(KeyDatabase& db);

// Calls `row` for every link, by record number. Rows are handed over one at
// a time, so a key of millions of links needs no copy of them all.
void forEachLinkState(KeyDatabase& db, const std::function<void(const LinkStateRow&)>& row);

// Writes states one row at a time with statements prepared once.
class RunStateWriter {
public:
    explicit RunStateWriter(KeyDatabase& db);
    ~RunStateWriter();
    RunStateWriter(const RunStateWriter&) = delete;
    RunStateWriter& operator=(const RunStateWriter&) = delete;

    void setLinkState(std::int64_t recno, std::int64_t tof);
    void setInfoAnswers(std::int64_t recno, std::int64_t answ1, std::int64_t answ2);

private:
    std::unique_ptr<SQLite::Statement> m_link;
    std::unique_ptr<SQLite::Statement> m_info;
};

}  // namespace tarsel::keydb
