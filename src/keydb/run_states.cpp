#include "keydb/run_states.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace tarsel::keydb {

namespace {

template <typename F>
auto engineCall(F&& f) {
    try {
        return f();
    } catch (const SQLite::Exception& e) {
        throw KeyError(e.what());
    }
}

}  // namespace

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

void forEachLinkState(KeyDatabase& db, const std::function<void(const LinkStateRow&)>& row) {
    auto st = db.prepare("select recno, qst, sub, sol, tof from link order by recno");
    engineCall([&] {
        LinkStateRow r;
        while (st->executeStep()) {
            r.recno = st->getColumn(0).getInt64();
            r.qst = st->getColumn(1).getInt64();
            r.sub = st->getColumn(2).getInt64();
            r.sol = st->getColumn(3).getInt64();
            r.tof = st->getColumn(4).getInt64();
            row(r);
        }
    });
}

RunStateWriter::RunStateWriter(KeyDatabase& db)
    : m_link(db.prepare("update link set tof = ? where recno = ?")),
      m_info(db.prepare("update info set answ1 = ?, answ2 = ? where recno = ?")) {}

RunStateWriter::~RunStateWriter() = default;

void RunStateWriter::setLinkState(std::int64_t recno, std::int64_t tof) {
    engineCall([&] {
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
