/*
 * Reads a key's info and link rows into plain structs and puts single states back through two
 * prepared updates. Info rows are collected in a vector, while links are streamed to a callback
 * because there can be millions of them. The writer prepares its statements on construction, then
 * resets, rebinds and runs one of them on each call.
 */
#include "keydb/run_states.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <memory>

#include "keydb/engine.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace tarsel::keydb {

std::vector<InfoStateRow> readInfoStates(KeyDatabase& db) {
    auto st = db.prepare("select recno, which, title, answ1, answ2 from info order by recno");
    std::vector<InfoStateRow> rows;
    engineCall([&] {
        while (st->executeStep()) {
            SQLite::Column title = st->getColumn(2);
            rows.push_back({st->getColumn(0).getInt64(), st->getColumn(1).getInt64() != 0,
                            title.isNull() ? std::string() : title.getString(),
                            st->getColumn(3).getInt64(), st->getColumn(4).getInt64()});
        }
    });
    return rows;
}

std::int64_t countLinks(KeyDatabase& db) { return db.scalar("select count(*) from link"); }

void forEachLinkState(KeyDatabase& db, const std::function<void(const LinkStateRow&)>& row) {
    // Millions of rows: read with the engine's own calls, five integers a row.
    sqlite3* h = db.connection().getHandle();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(h, "select recno, qst, sub, sol, tof from link order by recno", -1, &raw,
                           nullptr) != SQLITE_OK)
        throw KeyError(sqlite3_errmsg(h));
    // Finalizes the statement on every way out from here, including an exception thrown by the
    // callback.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
    // One struct is refilled for each row, so a callback that wants to keep a row must copy it.
    LinkStateRow r;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        r.recno = sqlite3_column_int64(raw, 0);
        r.qst = sqlite3_column_int64(raw, 1);
        r.sub = sqlite3_column_int64(raw, 2);
        r.sol = sqlite3_column_int64(raw, 3);
        r.tof = sqlite3_column_int64(raw, 4);
        row(r);
    }
    // The loop ends on errors too; only SQLITE_DONE means the table was read to its end. The
    // callback has already had the rows before the failure.
    if (rc != SQLITE_DONE) throw KeyError(sqlite3_errmsg(h));
}

RunStateWriter::RunStateWriter(KeyDatabase& db)
    : m_link(db.prepare("update link set tof = ? where recno = ?")),
      m_info(db.prepare("update info set answ1 = ?, answ2 = ? where recno = ?")) {}

RunStateWriter::~RunStateWriter() = default;

void RunStateWriter::setLinkState(std::int64_t recno, std::int64_t tof) {
    engineCall([&] {
        // SQLite refuses new bindings on a statement that was stepped and not reset. A recno that
        // matches no row changes nothing and raises no error.
        m_link->reset();
        m_link->bind(1, static_cast<int64_t>(tof));
        m_link->bind(2, static_cast<int64_t>(recno));
        m_link->exec();
    });
}

void RunStateWriter::setInfoAnswers(std::int64_t recno, std::int64_t answ1, std::int64_t answ2) {
    engineCall([&] {
        m_info->reset();
        m_info->bind(1, static_cast<int64_t>(answ1));
        m_info->bind(2, static_cast<int64_t>(answ2));
        m_info->bind(3, static_cast<int64_t>(recno));
        m_info->exec();
    });
}

}  // namespace tarsel::keydb
