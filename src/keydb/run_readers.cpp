/*
 * Runs fixed selects over info, link and subi and copies the rows into plain structs, so a result
 * no longer depends on its statement once the call returns. The list readers and the single-title
 * and single-answer lookups prepare and step their statements inside engineCall, while the count
 * goes through the database's scalar helper. The conditions rest on info.which being -1 for a
 * question and 0 for a solution, so a bare which selects questions and not which selects
 * solutions.
 */
#include "keydb/run_readers.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "keydb/engine.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace {

// The open links that weigh on the rule: on a question, of a solution still
// possible.
constexpr const char* kOpenLinks =
    "select l.qst, l.sub, l.sol from link l"
    " join info q on q.recno = l.qst and q.which"
    " join info s on s.recno = l.sol and not s.which and s.answ1 < 2"
    " where l.tof = 0";

std::string text(const SQLite::Column& c) { return c.isNull() ? std::string() : c.getString(); }

}  // namespace

// Both joins are inner, so a link whose qst or sol has no matching info row is left out, as is one
// whose solution has answ1 2.
std::vector<OpenLinkRow> readOpenLinks(KeyDatabase& db) {
    return engineCall([&] {
        std::vector<OpenLinkRow> rows;
        auto st = db.prepare(kOpenLinks);
        while (st->executeStep())
            rows.push_back({st->getColumn(0).getInt64(), st->getColumn(1).getInt64(),
                            st->getColumn(2).getInt64()});
        return rows;
    });
}

// Uses the same condition as readPossibleSolutions, so the two must change together. A NULL answ1
// fails the comparison and is not counted.
std::int64_t countPossibleSolutions(KeyDatabase& db) {
    return db.scalar("select count(*) from info where not which and answ1 < 2");
}

std::string infoTitle(KeyDatabase& db, std::int64_t recno) {
    return engineCall([&] {
        auto st = db.prepare("select title from info where recno = ?", {recno});
        return st->executeStep() ? text(st->getColumn(0)) : std::string();
    });
}

std::optional<std::int64_t> infoAnswer(KeyDatabase& db, std::int64_t recno) {
    // The return type is spelled out because the lambda returns both nullopt and an integer, which
    // deduction would reject.
    return engineCall([&]() -> std::optional<std::int64_t> {
        auto st = db.prepare("select answ1 from info where recno = ?", {recno});
        if (!st->executeStep()) return std::nullopt;
        // A NULL answ1 reads as 0 here, so nullopt means only that the row is absent.
        return st->getColumn(0).getInt64();
    });
}

namespace {

// The condition is pasted into the SQL unbound, so it must be fixed text that is empty or starts
// with " and ". Ordering by recno last keeps equal titles in a stable order.
std::vector<SolutionNameRow> readSolutionNamesWhere(KeyDatabase& db, const char* condition) {
    const std::string sql = std::string("select recno, title from info where not which") +
                            condition + " order by title collate " + std::string(kTextCollation) +
                            ", recno";
    return engineCall([&] {
        std::vector<SolutionNameRow> rows;
        auto st = db.prepare(sql);
        while (st->executeStep())
            rows.push_back({st->getColumn(0).getInt64(), text(st->getColumn(1))});
        return rows;
    });
}

}  // namespace

std::vector<SolutionNameRow> readPossibleSolutions(KeyDatabase& db) {
    return readSolutionNamesWhere(db, " and answ1 < 2");
}

std::vector<SolutionNameRow> readSolutionNames(KeyDatabase& db) {
    return readSolutionNamesWhere(db, "");
}

std::vector<AnswerRow> readAnswers(KeyDatabase& db) {
    // The left join keeps an answer whose example is gone: question 7 with answ1 12 and no subi
    // row 12 gives 7, its title, 12 and "".
    static const std::string kSql =
        std::string(
            "select q.recno, q.title, q.answ1, x.text from info q"
            " left join subi x on x.recno = q.answ1"
            " where q.which and q.answ1 <> 0 order by q.title collate ") +
        std::string(kTextCollation) + ", q.recno";
    return engineCall([&] {
        std::vector<AnswerRow> rows;
        auto st = db.prepare(kSql);
        while (st->executeStep())
            rows.push_back({st->getColumn(0).getInt64(), text(st->getColumn(1)),
                            st->getColumn(2).getInt64(), text(st->getColumn(3))});
        return rows;
    });
}

// Unlike readAnswers, the inner join on subi drops links whose example is gone. Two links of the
// solution with the same qst and sub collapse into one row through distinct.
std::vector<SolutionExampleRow> readSolutionExamples(KeyDatabase& db, std::int64_t sol) {
    static const std::string kCollate = " collate " + std::string(kTextCollation);
    static const std::string kSql =
        "select distinct q.recno, q.title, x.recno, x.text from link l"
        " join info q on q.recno = l.qst and q.which"
        " join subi x on x.recno = l.sub"
        " where l.sol = ?"
        " order by q.title" +
        kCollate + ", q.recno, x.text" + kCollate + ", x.recno";
    return engineCall([&] {
        std::vector<SolutionExampleRow> rows;
        auto st = db.prepare(kSql, {sol});
        while (st->executeStep())
            rows.push_back({st->getColumn(0).getInt64(), text(st->getColumn(1)),
                            st->getColumn(2).getInt64(), text(st->getColumn(3))});
        return rows;
    });
}

}  // namespace tarsel::keydb
