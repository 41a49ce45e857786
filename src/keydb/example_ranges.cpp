/*
 * Stores and looks up the value ranges of examples. Each reader first checks that the table
 * exists, then joins ranges to subi on both the example's number and its question, so a range
 * whose example is gone or has moved to another question is ignored without being deleted.
 */
#include "keydb/example_ranges.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>

#include "keydb/engine.h"
#include "keydb/key_database.h"
#include "keydb/schema.h"

namespace tarsel::keydb {

namespace {

// A bound, or NULL for an open end. Bound one by one: GCC 12 warns falsely
// (-Wmaybe-uninitialized) on a braced list of SqlValue built in the loop.
void bindBound(SQLite::Statement& st, int index, const std::optional<double>& v) {
    if (v)
        st.bind(index, *v);
    else
        st.bind(index);
}

std::optional<double> boundOf(const SQLite::Column& c) {
    // Tested first because getDouble would read NULL as 0, turning an open end into a bound at
    // zero.
    if (c.isNull()) return std::nullopt;
    return c.getDouble();
}

void createTable(KeyDatabase& db) {
    const TableDef& table = schemaTable(kExampleRangeTable);
    db.exec(createTableStatement(table));
    for (const IndexDef& index : table.indexes) db.exec(createIndexStatement(table, index));
}

}  // namespace

void writeExampleRanges(KeyDatabase& db, const std::vector<ExampleRange>& ranges) {
    if (ranges.empty()) return;
    // The table has to exist before the insert is prepared, since the engine resolves table names
    // while preparing.
    if (!db.tableExists(kExampleRangeTable)) createTable(db);
    auto st = db.prepare("insert into example_range (recno, qst, lo, hi) values (?, ?, ?, ?)");
    for (const ExampleRange& r : ranges) {
        engineCall([&] {
            st->bind(1, r.example);
            st->bind(2, r.question);
            bindBound(*st, 3, r.lo);
            bindBound(*st, 4, r.hi);
            st->exec();
            // Lets the same statement be bound again for the next range; all four parameters are
            // set anew each time.
            st->reset();
        });
    }
}

std::vector<ExampleRange> readExampleRanges(KeyDatabase& db) {
    std::vector<ExampleRange> out;
    if (!db.tableExists(kExampleRangeTable)) return out;
    // The test "r.lo is not null" is 0 for an open lower end, which puts that range first: for one
    // question, (none, 10) comes before (10, 20).
    auto st = db.prepare(
        "select r.recno, r.qst, r.lo, r.hi from example_range r join subi s on s.recno = r.recno "
        "and s.subno = r.qst order by r.qst, r.lo is not null, r.lo");
    engineCall([&] {
        while (st->executeStep())
            out.push_back({st->getColumn(0).getInt64(), st->getColumn(1).getInt64(),
                           boundOf(st->getColumn(2)), boundOf(st->getColumn(3))});
    });
    return out;
}

bool isNumericQuestion(KeyDatabase& db, std::int64_t question) {
    if (!db.tableExists(kExampleRangeTable)) return false;
    // Counts through the join, so a question left with only stale ranges is not numeric.
    return db.scalar(
               "select count(*) from example_range r join subi s on s.recno = r.recno and "
               "s.subno = r.qst where r.qst = ?",
               {question}) > 0;
}

std::optional<std::int64_t> exampleHolding(KeyDatabase& db, std::int64_t question, double value) {
    // Infinity would otherwise match a range without an upper bound, and SQLite stores NaN as
    // NULL, which compares with nothing.
    if (!std::isfinite(value) || !db.tableExists(kExampleRangeTable)) return std::nullopt;
    // The value is bound twice, once for each end. With ranges 0 to 10 and 10 to 20, the value 10
    // fails 10 < 10 in the first and passes 10 <= 10 in the second. Should several ranges match,
    // the lowest example number wins.
    auto st = db.prepare(
        "select r.recno from example_range r join subi s on s.recno = r.recno and s.subno = r.qst "
        "where r.qst = ? and (r.lo is null or r.lo <= ?) and (r.hi is null or ? < r.hi) "
        "order by r.recno limit 1",
        {question, value, value});
    std::optional<std::int64_t> out;
    engineCall([&] {
        if (st->executeStep()) out = st->getColumn(0).getInt64();
    });
    return out;
}

}  // namespace tarsel::keydb
