#include "keydb/key_check.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_shape.h"

namespace tarsel::keydb {

namespace {

// Rows that break the rules the key's operations keep: each query names the
// offending rows of one table.
struct ConsistencyRule {
    const char* problem;
    const char* table;
    const char* sql;
};
constexpr ConsistencyRule kRules[] = {
    {"example whose owner is no question or solution", "subi",
     "select recno from subi where subno not in (select recno from info)"},
    {"branch example whose parent is missing", "subi",
     "select recno from subi where lnkno <> 0 and lnkno not in (select recno from subi)"},
    {"branch example with another owner than its parent", "subi",
     "select c.recno from subi c join subi p on p.recno = c.lnkno where c.subno <> p.subno"},
    {"link whose question is no question", "link",
     "select recno from link where qst not in (select recno from info where which)"},
    {"link whose solution is no solution", "link",
     "select recno from link where sol not in (select recno from info where not which)"},
    {"link to an example of another question", "link",
     "select l.recno from link l join subi s on s.recno = l.sub where s.subno <> l.qst"},
    {"link to a missing example", "link",
     "select recno from link where sub not in (select recno from subi)"},
    {"link to an example that opens a branch", "link",
     "select l.recno from link l join subi s on s.recno = l.sub where s.lnkgo > 0"},
};

// Rows that are reported but not removed by the repair: an example keeps its
// place and links, whatever its picture holds (the program does not read a
// picture that large). length() reads a blob's size, not its bytes.
constexpr ConsistencyRule kReportedRules[] = {
    {"example whose picture is larger than 64 MB", "subi",
     "select recno from subi where length(pict) > 67108864"},
};

// The ranges of numeric questions' examples, in keys that have them: each
// belongs to an example of its question, and a question's ranges do not
// overlap, so a value picks at most one example.
constexpr ConsistencyRule kRangeRules[] = {
    {"range of an example that is missing or of another question", "example_range",
     "select r.recno from example_range r where not exists (select 1 from subi s where "
     "s.recno = r.recno and s.subno = r.qst)"},
    {"range whose lower bound is not below its upper bound", "example_range",
     "select recno from example_range where lo is not null and hi is not null and lo >= hi"},
    {"range that overlaps another range of its question", "example_range",
     "select distinct a.recno from example_range a join example_range b on a.qst = b.qst and "
     "a.recno <> b.recno where (a.lo is null or b.hi is null or a.lo < b.hi) and (b.lo is null "
     "or a.hi is null or b.lo < a.hi)"},
};

// The rules that apply to the key: those of the optional tables it has too.
std::vector<ConsistencyRule> rulesFor(KeyDatabase& db) {
    std::vector<ConsistencyRule> rules(std::begin(kRules), std::end(kRules));
    if (db.tableExists("example_range"))
        rules.insert(rules.end(), std::begin(kRangeRules), std::end(kRangeRules));
    return rules;
}

}  // namespace

std::vector<KeyProblem> checkKey(KeyDatabase& db) {
    std::vector<KeyProblem> problems;
    // A file of another shape is not read any further: its integrity check
    // and the rules would run what it defines.
    try {
        for (const std::string& line : shapeDifferences(db.connection()))
            problems.push_back({line, 0});
    } catch (const KeyError& e) {
        problems.push_back({e.what(), 0});  // the schema itself cannot be read
    }
    if (!problems.empty()) return problems;
    for (const std::string& line : db.integrityProblems()) problems.push_back({line, 0});
    // The rows of a damaged file may not all read: what cannot is a finding
    // of its own.
    try {
        for (const std::string& line : db.storedQueryProblems()) problems.push_back({line, 0});
        std::vector<ConsistencyRule> rules = rulesFor(db);
        rules.insert(rules.end(), std::begin(kReportedRules), std::end(kReportedRules));
        for (const ConsistencyRule& rule : rules) {
            auto st = db.prepare(rule.sql);
            while (st->executeStep())
                problems.push_back({rule.problem, st->getColumn(0).getInt64()});
        }
    } catch (const SQLite::Exception& e) {
        problems.push_back({std::string("the rows could not all be checked: ") + e.what(), 0});
    } catch (const KeyError& e) {
        problems.push_back({std::string("the rows could not all be checked: ") + e.what(), 0});
    }
    return problems;
}

std::vector<std::string> inconsistencies(SQLite::Database& db) {
    std::vector<std::string> out;
    std::vector<ConsistencyRule> rules(std::begin(kRules), std::end(kRules));
    if (db.tableExists("example_range"))
        rules.insert(rules.end(), std::begin(kRangeRules), std::end(kRangeRules));
    for (const ConsistencyRule& rule : rules) {
        SQLite::Statement st(db, rule.sql);
        while (st.executeStep())
            out.push_back(std::string(rule.problem) + " (record " +
                          std::to_string(st.getColumn(0).getInt64()) + ")");
    }
    return out;
}

std::vector<RemovedRows> removeInconsistentRows(KeyDatabase& db) {
    std::vector<RemovedRows> removed;
    KeyDatabase::Transaction tx(db);
    const std::vector<ConsistencyRule> rules = rulesFor(db);
    for (bool again = true; again;) {
        again = false;
        for (const ConsistencyRule& rule : rules) {
            int rows = db.exec(std::string("delete from ") + rule.table + " where recno in (" +
                               rule.sql + ")");
            if (rows == 0) continue;
            again = true;
            auto it = std::find_if(removed.begin(), removed.end(),
                                   [&](const RemovedRows& r) { return r.problem == rule.problem; });
            if (it == removed.end())
                removed.push_back({rule.problem, rule.table, rows});
            else
                it->rows += rows;
        }
    }
    tx.commit();
    return removed;
}

}  // namespace tarsel::keydb
