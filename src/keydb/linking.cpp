/*
 * Lets a user edit which examples link to one solution on a scratch copy, and writes to link only
 * on confirmation. The constructor fills tmp1 and mirrors its rows in memory, and toggle() changes
 * both. ok() rebuilds the solution's links from tmp1, while cancel() just drops it. The status
 * gates every step: once it leaves Open, the session cannot be used again.
 */
#include "keydb/linking.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "keydb/engine.h"
#include "keydb/key_error.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace {

// Shared by the constructor and openList(), so that a position in rows() is the same position in
// the paged list. The final srn, being unique, settles ties between equal titles and texts.
std::string orderedRowsSelect() {
    const std::string c(kTextCollation);
    return "select torf, qrn, srn, title, text from tmp1 order by title collate " + c +
           ", text collate " + c + ", srn";
}

}  // namespace

LinkingSession::LinkingSession(KeyDatabase& db, std::int64_t solution)
    : m_db(db), m_solution(solution) {
    {
        auto st = m_db.prepare("select title from info where recno = ? and not which", {solution});
        if (!st->executeStep()) {
            m_status = LinkingStatus::NoSolutions;
            return;
        }
        m_solutionTitle = st->getColumn(0).getString();
    }

    KeyDatabase::Transaction tx(m_db);
    m_db.exec(
        "create table tmp1 (torf integer, qrn integer, srn integer constraint itmp primary key,"
        " title text, \"text\" text)");
    const int offered = m_db.exec(
        "insert into tmp1 (torf, qrn, srn, title, \"text\")"
        " select 0, info.recno, subi.recno, info.title, subi.text"
        " from info inner join subi on info.recno = subi.subno"
        " where info.which and subi.lnkgo = 0");
    // The table was created in this same transaction, so it is dropped before the commit and none
    // is left behind.
    if (offered == 0) {
        m_db.runQuery("deltmp1");
        tx.commit();
        m_status = LinkingStatus::NoQuestions;
        return;
    }
    m_db.exec("update tmp1 set torf = -1 where srn in (select sub from link where sol = ?)",
              {solution});

    auto st = m_db.prepare(orderedRowsSelect());
    engineCall([&] {
        while (st->executeStep()) {
            LinkRow r;
            r.torf = st->getColumn(0).getInt64() != 0;
            r.qrn = st->getColumn(1).getInt64();
            r.srn = st->getColumn(2).getInt64();
            r.title = st->getColumn(3).getString();
            r.text = st->getColumn(4).getString();
            // Taken before the push, so the size is the new row's index: 0 for the first row.
            m_positions.emplace(r.srn, static_cast<int>(m_rows.size()));
            m_rows.push_back(std::move(r));
        }
    });
    // SQLite refuses to drop a table that a statement is still reading.
    st.reset();
    tx.commit();
    m_status = LinkingStatus::Open;
}

LinkingSession::~LinkingSession() {
    // A destructor cannot report: should the drop fail, the next opening of
    // the key removes the table.
    try {
        cancel();
    } catch (const KeyError&) {
    }
}

const LinkRow& LinkingSession::row(int pos) const {
    if (pos < 0 || pos >= rowCount())
        throw KeyError("No row " + std::to_string(pos) + " in the linking list");
    return m_rows[static_cast<size_t>(pos)];
}

int LinkingSession::positionOf(std::int64_t srn) const {
    auto it = m_positions.find(srn);
    return it == m_positions.end() ? -1 : it->second;
}

void LinkingSession::requireOpen() const {
    if (m_status != LinkingStatus::Open) throw KeyError("The linking session is not open");
}

std::unique_ptr<RecordList> LinkingSession::openList() {
    requireOpen();
    return RecordList::openSelect(m_db, "tmp1", "srn", orderedRowsSelect());
}

bool LinkingSession::toggle(std::int64_t srn) {
    requireOpen();
    const int pos = positionOf(srn);
    if (pos < 0) throw KeyError("No example " + std::to_string(srn) + " in the linking list");
    LinkRow& r = m_rows[static_cast<size_t>(pos)];
    const bool mark = !r.torf;
    // The table goes first: if the update throws, the row in memory keeps its old mark and the two
    // still agree.
    m_db.exec("update tmp1 set torf = ? where srn = ?", {std::int64_t{mark ? -1 : 0}, srn});
    r.torf = mark;
    return mark;
}

void LinkingSession::ok() {
    requireOpen();
    KeyDatabase::Transaction tx(m_db);
    // With links to 4 and 7, and 7 and 9 marked, the solution ends up linked to 7 and 9.
    m_db.exec("delete from link where sol = ?", {m_solution});
    m_db.exec("insert into link (qst, sub, sol) select qrn, srn, ? from tmp1 where torf",
              {m_solution});
    m_db.runQuery("zero_l");
    m_db.runQuery("deltmp1");
    tx.commit();
    // Reached only after the commit, so a failure above leaves the session open with its rows.
    close();
}

void LinkingSession::cancel() {
    if (m_status != LinkingStatus::Open) return;
    m_db.runQuery("deltmp1");
    close();
}

void LinkingSession::close() {
    m_status = LinkingStatus::Closed;
    m_rows.clear();
    m_positions.clear();
}

}  // namespace tarsel::keydb
