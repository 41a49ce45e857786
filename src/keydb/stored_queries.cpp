#include "keydb/stored_queries.h"

#include <array>

namespace tarsel::keydb {

namespace {

// Updates carry guards (tof <> 2 and the like) so that they touch only rows
// whose value changes; the effect is the same as the unguarded update. The
// counting queries keep their no-op form: their affected-row count is the
// result.
//
// mrk_false finds the links not yet false through link_tof (rows already false
// cannot change) instead of every link of every solution in tmp2.
//
// mrk_solGroup keeps its full effect (every distinct pair of solution and link
// state): tmp1 is what the query is defined to produce, whatever reads it. It
// gets there without grouping every link: the pairs with a state other than 2
// come from the links not false (through link_tof, few once an answer has
// eliminated most solutions); a solution has the pair (sol, 2) when one of its
// links is false, which a probe through link_sol finds at the first link of an
// eliminated solution. The distinct solutions are stepped through link_sol one
// seek each.
constexpr std::array<StoredQueryDef, 24> kQueries = {{
    {"subset", "srn",
     "select * from subi where lnkno = 0 and subno = :srn order by text collate icu_nocase, recno"},
    {"qstset", "", "select * from info where which order by title collate icu_nocase, recno"},
    {"solset", "", "select * from info where not which order by title collate icu_nocase, recno"},
    {"lnkset", "", "select * from link order by qst, sub, recno"},
    {"zero_l", "", "update link set tof = 0 where tof <> 0"},
    {"zero_i", "", "update info set answ1 = 0, answ2 = 0 where answ1 <> 0 or answ2 <> 0"},
    {"clearqst", "rn", "update link set tof = 0 where qst = :rn and tof <> 0"},
    {"skipqst", "rn", "update link set tof = 3 where qst = :rn and tof <> 3"},
    {"mrk_tmp1", "sr,qr", "create table tmp1 as select * from link where qst = :qr and sub = :sr"},
    {"mrk_tmp2", "sr,qr",
     "create table tmp2 as select * from link where qst = :qr and sol not in (select sol from "
     "tmp1)"},
    {"mrk_false", "",
     "update link set tof = 2"
     " where rowid in (select rowid from link where tof < 2"
     " union all select rowid from link where tof > 2)"
     " and +sol in (select sol from tmp2)"},
    {"mrk_true", "sr,qr",
     "update link set tof = 1 where qst = :qr and tof = 0 and sol in (select sol from tmp1)"},
    {"mrk_solGroup", "",
     "create table tmp1 as"
     " with recursive sols(sol) as (select min(sol) from link"
     " union all select (select min(sol) from link where sol > sols.sol) from sols"
     " where sols.sol is not null)"
     " select sol, tof from link"
     " where rowid in (select rowid from link where tof < 2"
     " union all select rowid from link where tof > 2)"
     " group by sol, tof"
     " union all"
     " select sol, 2 from sols where sol is not null"
     " and exists (select 1 from link where link.sol = sols.sol and +link.tof = 2)"},
    {"mrk_solTrue", "",
     "update info set answ1 = 1 where recno in (select sol from tmp1 where tof = 1) and answ1 <> "
     "1"},
    {"mrk_solFalse", "",
     "update info set answ1 = 2 where recno in (select sol from tmp1 where tof = 2) and answ1 <> "
     "2"},
    {"mrk_qst", "sr,qr", "update info set answ1 = :sr where recno = :qr"},
    {"cntsol", "", "update info set answ2 = answ2 where not which and answ1 < 2"},
    {"cntqst", "", "update info set answ2 = answ2 where which and answ1 = 0"},
    {"bq_gather", "",
     "create table tmp1 (qst integer, noq integer);"
     "insert into tmp1 (qst, noq) select qst, count(qst) from link where tof = 0 group by qst, "
     "sub"},
    {"bq_domath", "",
     "create table tmp2 as select qst, count(qst) as xq, stdevp(noq) as sq from tmp1 group by "
     "qst"},
    {"bq_retrieve", "",
     "select recno, title, xq, sq from info inner join tmp2 on info.recno = tmp2.qst "
     "order by xq desc, sq, recno"},
    {"deltmp1", "", "drop table tmp1"},
    {"deltmp2", "", "drop table tmp2"},
    {"deltmp3", "", "drop table tmp3"},
}};

// Superseded texts, oldest first; a name appears once for each text it had.
constexpr std::array<StoredQueryDef, 4> kEarlierQueries = {{
    {"lnkset", "", "select * from link order by qst, sub"},
    {"mrk_false", "", "update link set tof = 2 where sol in (select sol from tmp2) and tof <> 2"},
    {"mrk_solGroup", "", "create table tmp1 as select sol, tof from link group by sol, tof"},
    {"mrk_solGroup", "",
     "create table tmp1 as select distinct sol, tof from link where tof = 1"
     " union all select recno, 2 from info where (answ1 <> 2 or recno in"
     " (select sol from link where tof = 1))"
     " and exists (select 1 from link where sol = info.recno and +tof = 2)"},
}};

}  // namespace

std::span<const StoredQueryDef> storedQueryDefs() { return kQueries; }

std::span<const StoredQueryDef> earlierStoredQueryDefs() { return kEarlierQueries; }

QueryOrigin queryOrigin(std::string_view name, std::string_view params, std::string_view text) {
    for (const StoredQueryDef& q : kQueries) {
        if (q.name == name && q.params == params && q.text == text) return QueryOrigin::Current;
    }
    for (const StoredQueryDef& q : earlierStoredQueryDefs()) {
        if (q.name == name && q.params == params && q.text == text) return QueryOrigin::Earlier;
    }
    return QueryOrigin::Foreign;
}

}  // namespace tarsel::keydb
