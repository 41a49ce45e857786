// A small key built by name for the run tests: questions, examples and
// solutions are created on first mention, and the key's run state reads back
// as short strings ("P,R", "q/e1/P=1 q/e2/Q=2", "q=e1 P=1 Q=2").
//
// The key is filled through the tests' KeyBuilder (names unique across all
// records of one key).
#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "common/key_builder.h"
#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "run/run_engine.h"

namespace tarsel::testing {

class TestKey {
public:
    using RecNo = run::RecNo;
    // (question, example, solution)
    using Link = std::array<const char*, 3>;

    TestKey() : m_db(keydb::KeyDatabase::create(m_dir / "key.mdb")), m_names(*m_db) {}
    explicit TestKey(std::initializer_list<Link> links) : TestKey() {
        for (const Link& l : links) link(l[0], l[1], l[2]);
    }

    keydb::KeyDatabase& db() { return *m_db; }

    RecNo question(const std::string& name) { return m_names.question(name); }
    RecNo solution(const std::string& name) { return m_names.solution(name); }
    RecNo example(const std::string& owner, const std::string& name) {
        return m_names.example(owner, name);
    }
    void link(const std::string& q, const std::string& e, const std::string& s) {
        m_names.link(q, e, s);
    }

    // The record number of a name already used.
    RecNo rn(const std::string& name) const { return m_names.rn(name); }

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
    std::string infoName(RecNo r) const { return m_names.infoName(r); }
    std::string subiName(RecNo r) const { return m_names.subiName(r); }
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
    KeyBuilder m_names;
};

}  // namespace tarsel::testing
