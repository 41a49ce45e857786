// A small key built by name for the run tests: questions, examples and
// solutions are created on first mention, and the key's run state reads back
// as short strings ("P,R", "q/e1/P=1 q/e2/Q=2", "q=e1 P=1 Q=2").
//
// Names are unique across all records of one key. Rows go in through plain
// inserts so the tests depend on nothing but the key database connection.
#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "run/run_engine.h"

namespace tarsel::testing {

class TestKey {
public:
    using RecNo = run::RecNo;
    // (question, example, solution)
    using Link = std::array<const char*, 3>;

    TestKey() : m_db(keydb::KeyDatabase::create(m_dir / "key.mdb")) {}
    explicit TestKey(std::initializer_list<Link> links) : TestKey() {
        for (const Link& l : links) link(l[0], l[1], l[2]);
    }

    keydb::KeyDatabase& db() { return *m_db; }

    RecNo question(const std::string& name) { return info(name, true); }
    RecNo solution(const std::string& name) { return info(name, false); }
    RecNo example(const std::string& owner, const std::string& name) {
        if (auto it = m_recno.find(name); it != m_recno.end()) return it->second;
        m_db->exec("insert into subi (subno, text) values (?, ?)", {rn(owner), name});
        return remember(name, m_db->lastInsertRowid(), false);
    }
    void link(const std::string& q, const std::string& e, const std::string& s) {
        RecNo qr = question(q);
        RecNo er = example(q, e);
        RecNo sr = solution(s);
        m_db->exec("insert into link (qst, sub, sol) values (?, ?, ?)", {qr, er, sr});
    }

    // The record number of a name already used.
    RecNo rn(const std::string& name) const { return m_recno.at(name); }

    // Solutions still possible (answ1 below 2), in record order.
    std::string remaining() {
        return join("select title from info where not which and answ1 < 2 order by recno", ",");
    }

    // Each link as question/example/solution=tof, in record order.
    std::string states() {
        std::string out;
        auto st = m_db->prepare("select qst, sub, sol, tof from link order by recno");
        while (st->executeStep()) {
            if (!out.empty()) out += ' ';
            out += infoName(st->getColumn(0).getInt64()) + "/" +
                   subiName(st->getColumn(1).getInt64()) + "/" +
                   infoName(st->getColumn(2).getInt64()) + "=" + st->getColumn(3).getString();
        }
        return out;
    }

    // Each record's answ1, in record order: a question's answer as the
    // example's name (0 when unanswered), a solution's state as a number.
    std::string answers() {
        std::string out;
        auto st = m_db->prepare("select recno, which, answ1 from info order by recno");
        while (st->executeStep()) {
            if (!out.empty()) out += ' ';
            RecNo a = st->getColumn(2).getInt64();
            bool q = st->getColumn(1).getInt64() != 0;
            out += infoName(st->getColumn(0).getInt64()) + "=" +
                   (q && a != 0 ? subiName(a) : std::to_string(a));
        }
        return out;
    }

    // Every row of info and link, and the tables present: equal before and
    // after an operation that must leave the key as it was.
    std::string dump() {
        return join("select 'info', recno, which, title, answ1, answ2 from info order by recno",
                    "\n") +
               "\n" +
               join("select 'link', recno, qst, sub, sol, tof from link order by recno", "\n") +
               "\n" +
               join("select 'table', name from sqlite_schema where type = 'table' order by name",
                    "\n");
    }

private:
    RecNo info(const std::string& name, bool which) {
        if (auto it = m_recno.find(name); it != m_recno.end()) return it->second;
        m_db->exec("insert into info (which, title) values (?, ?)",
                   {std::int64_t{which ? -1 : 0}, name});
        return remember(name, m_db->lastInsertRowid(), true);
    }
    RecNo remember(const std::string& name, RecNo r, bool isInfo) {
        m_recno[name] = r;
        (isInfo ? m_infoName : m_subiName)[r] = name;
        return r;
    }
    // Info and subi numbers overlap, so each field says which table it names.
    // A number that names no record reads as "#n".
    static std::string lookup(const std::map<RecNo, std::string>& names, RecNo r) {
        auto it = names.find(r);
        return it != names.end() ? it->second : "#" + std::to_string(r);
    }
    std::string infoName(RecNo r) const { return lookup(m_infoName, r); }
    std::string subiName(RecNo r) const { return lookup(m_subiName, r); }
    // Each row's columns joined with "|", rows joined with sep.
    std::string join(const std::string& sql, const std::string& sep) {
        std::string out;
        auto st = m_db->prepare(sql);
        bool first = true;
        while (st->executeStep()) {
            if (!first) out += sep;
            first = false;
            for (int i = 0; i < st->getColumnCount(); ++i) {
                if (i) out += '|';
                out += st->getColumn(i).getString();
            }
        }
        return out;
    }

    TempDir m_dir;
    std::unique_ptr<keydb::KeyDatabase> m_db;
    std::map<std::string, RecNo> m_recno;
    std::map<RecNo, std::string> m_infoName;
    std::map<RecNo, std::string> m_subiName;
};

}  // namespace tarsel::testing
