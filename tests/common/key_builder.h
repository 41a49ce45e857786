// A key filled by name for tests: questions, solutions and examples are made
// on first mention, and a name then stands for its record number. Names are
// unique across all records of one key. Rows go in through plain inserts, so
// the tests depend on nothing but the key's own connection.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "keydb/key_database.h"

namespace tarsel::testing {

class KeyBuilder {
public:
    explicit KeyBuilder(keydb::KeyDatabase& db) : m_db(db) {}

    std::int64_t question(const std::string& name) { return info(name, true); }
    std::int64_t solution(const std::string& name) { return info(name, false); }
    // An example of `owner`; with a `parent`, in that example's branch (whose
    // lnkgo then names itself).
    std::int64_t example(const std::string& owner, const std::string& name,
                         const std::string& parent = "") {
        if (auto it = m_recno.find(name); it != m_recno.end()) return it->second;
        const std::int64_t lnkno = parent.empty() ? 0 : rn(parent);
        m_db.exec("insert into subi (subno, lnkno, text) values (?, ?, ?)",
                  {rn(owner), lnkno, name});
        const std::int64_t r = remember(name, m_db.lastInsertRowid(), false);
        if (lnkno != 0) m_db.exec("update subi set lnkgo = recno where recno = ?", {lnkno});
        return r;
    }
    void link(const std::string& q, const std::string& e, const std::string& s) {
        const std::int64_t qr = question(q);
        const std::int64_t er = example(q, e);
        const std::int64_t sr = solution(s);
        m_db.exec("insert into link (qst, sub, sol) values (?, ?, ?)", {qr, er, sr});
    }

    // The record number of a name already used.
    std::int64_t rn(const std::string& name) const { return m_recno.at(name); }
    // Every name used, with its record number.
    const std::map<std::string, std::int64_t>& recordNumbers() const { return m_recno; }
    // The name of an info or subi record; "#n" for a number that names none.
    std::string infoName(std::int64_t r) const { return lookup(m_infoName, r); }
    std::string subiName(std::int64_t r) const { return lookup(m_subiName, r); }

private:
    std::int64_t info(const std::string& name, bool which) {
        if (auto it = m_recno.find(name); it != m_recno.end()) return it->second;
        m_db.exec("insert into info (which, title) values (?, ?)",
                  {std::int64_t{which ? -1 : 0}, name});
        return remember(name, m_db.lastInsertRowid(), true);
    }
    std::int64_t remember(const std::string& name, std::int64_t r, bool isInfo) {
        m_recno[name] = r;
        (isInfo ? m_infoName : m_subiName)[r] = name;
        return r;
    }
    // Info and subi numbers overlap, so each table has its own names.
    static std::string lookup(const std::map<std::int64_t, std::string>& names, std::int64_t r) {
        auto it = names.find(r);
        return it != names.end() ? it->second : "#" + std::to_string(r);
    }

    keydb::KeyDatabase& m_db;
    std::map<std::string, std::int64_t> m_recno;
    std::map<std::int64_t, std::string> m_infoName;
    std::map<std::int64_t, std::string> m_subiName;
};

}  // namespace tarsel::testing
