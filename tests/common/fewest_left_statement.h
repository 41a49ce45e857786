// The "fewest left" best-question rule (run/fewest_left.h) computed by the
// engine in one statement over the same open links as keydb::readOpenLinks:
// an independent computation that the tests and the rule's benchmark hold
// the program's own pass against. Not used by the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keydb/key_database.h"

namespace tarsel::testing {

struct FewestLeftRow {
    std::int64_t question = 0;
    double expectedLeft = 0;
    std::int64_t covered = 0;
};

// The winner, nullopt when no question qualifies. Values equal to 9
// decimals count as a tie.
inline std::optional<FewestLeftRow> fewestLeftByStatement(keydb::KeyDatabase& db) {
    // ol: the open links on a question of a solution still possible, each
    // (question, example, solution) once; e: per question and example its
    // count c and weight w, the sum over its links of 1/m (m: that
    // solution's links on the question, a window count, as a join back to a
    // grouped table makes SQLite compare every pair); d: the solutions per
    // question.
    static const char* const kSql =
        "with ol as (select distinct l.qst, l.sub, l.sol from link l"
        "  join info q on q.recno = l.qst and q.which"
        "  join info s on s.recno = l.sol and not s.which and s.answ1 < 2"
        "  where l.tof = 0),"
        " e as (select qst, count(*) as c, sum(w) as w from"
        "  (select qst, sub, 1.0 / count(*) over (partition by qst, sol) as w from ol)"
        "  group by qst, sub),"
        " d as (select qst, count(*) as d from (select distinct qst, sol from ol) group by qst),"
        " n as (select count(*) as n from info where not which and answ1 < 2)"
        " select e.qst, (sum(e.w * (e.c + n.n - d.d)) + (n.n - d.d) * n.n) * 1.0 / n.n as v, d.d"
        " from e join d on d.qst = e.qst join n"
        " group by e.qst having min(e.c) < d.d"
        " order by round(v, 9), d.d desc, e.qst limit 1";
    keydb::Cursor c = db.select(kSql);
    if (!c.next()) return std::nullopt;
    return FewestLeftRow{c.integer(0), c.real(1), c.integer(2)};
}

}  // namespace tarsel::testing
