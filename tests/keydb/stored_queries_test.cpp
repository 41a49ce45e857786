// The effect of every stored query on one small key: rows in, rows and
// affected counts out. Every table not named in a case's expectations must
// come out exactly as it went in, so a query that changes more than it should
// fails here too. Guards any rewrite of the query texts.
#include "keydb/stored_queries.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

using tarsel::keydb::KeyDatabase;
using tarsel::keydb::KeyError;
using tarsel::keydb::Params;
using tarsel::testing::TempDir;

namespace {

// Questions 1 Colour, 2 shape (answered with 14), 6 Size (one example);
// solutions 3 oak, 4 Ash, 5 birch (excluded). Example 12 opens a branch
// holding 13. Links 21-28 in all four states.
constexpr const char* kFixture = R"(
insert into info (recno, which, title, answ1, answ2) values
  (1, -1, 'Colour', 0, 0), (2, -1, 'shape', 14, 0), (3, 0, 'oak', 0, 5),
  (4, 0, 'Ash', 0, 0), (5, 0, 'birch', 2, 0), (6, -1, 'Size', 0, 0);
insert into subi (recno, subno, lnkgo, lnkno, text) values
  (11, 1, 0, 0, 'red'), (12, 1, 12, 0, 'Green'), (13, 1, 0, 12, 'pale green'),
  (14, 2, 0, 0, 'round'), (15, 2, 0, 0, 'flat'), (16, 3, 0, 0, 'acorn'), (17, 6, 0, 0, 'big');
insert into link (recno, qst, sub, sol, tof) values
  (21, 1, 11, 3, 0), (22, 1, 13, 4, 3), (23, 1, 11, 5, 0), (24, 2, 14, 3, 1),
  (25, 2, 15, 4, 2), (26, 2, 14, 5, 3), (27, 6, 17, 3, 0), (28, 6, 17, 4, 0);
)";

// The fixture's run state, as the "info" and "link" renderings show it.
constexpr const char* kInfo = "1:0/0 2:14/0 3:0/5 4:0/0 5:2/0 6:0/0";     // recno:answ1/answ2
constexpr const char* kLink = "21:0 22:3 23:0 24:1 25:2 26:3 27:0 28:0";  // recno:tof

std::string render(const SQLite::Column& c) {
    if (c.isNull()) return "NULL";
    if (c.isBlob()) return "<blob>";
    if (c.isFloat()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", c.getDouble());
        return buf;
    }
    return c.getString();
}

// Rows of a statement: columns joined by "," and rows by ";".
std::string renderRows(SQLite::Statement& st) {
    std::string out;
    while (st.executeStep()) {
        if (!out.empty()) out += ";";
        for (int i = 0; i < st.getColumnCount(); ++i) {
            if (i) out += ",";
            out += render(st.getColumn(i));
        }
    }
    return out;
}

std::string renderSelect(KeyDatabase& db, const std::string& sql) {
    auto st = db.prepare(sql);
    return renderRows(*st);
}

// The whole key's data, table by table. A scratch table renders as its
// column names and its rows sorted: "(qst,noq) 1,2;6,2".
std::map<std::string, std::string> snapshot(KeyDatabase& db) {
    std::map<std::string, std::string> s;
    s["info"] = renderSelect(db,
                             "select group_concat(recno || ':' || answ1 || '/' || answ2, ' ') from "
                             "(select * from info order by recno)");
    s["link"] = renderSelect(
        db,
        "select group_concat(recno || ':' || tof, ' ') from (select * from link order by "
        "recno)");
    // Columns no stored query writes, and the examples.
    s["info fixed"] = renderSelect(db, "select recno, which, title from info order by recno");
    s["link fixed"] = renderSelect(db, "select recno, qst, sub, sol from link order by recno");
    s["subi"] = renderSelect(db, "select * from subi order by recno");
    s["stored_queries"] = renderSelect(db, "select * from stored_queries order by name");
    for (const std::string& t : db.tableNames()) {
        if (t == "info" || t == "subi" || t == "link" || t == "stored_queries") continue;
        auto cols = db.prepare("select name from pragma_table_info(?) order by cid", {t});
        std::string names;
        while (cols->executeStep())
            names += (names.empty() ? "" : ",") + cols->getColumn(0).getString();
        s[t] =
            "(" + names + ") " + renderSelect(db, "select * from \"" + t + "\" order by " + names);
    }
    return s;
}

struct QueryCase {
    std::string run;  // stored query names, run in order, separated by "+"
    Params params;
    std::string setup;  // statements run before, after the fixture
    // The rows affected by the last query, where callers read it; 0 for a
    // query that writes no row of a table, whatever ran before it.
    std::optional<int> affected;
    // Expected renderings of the tables the queries change; "-" for a table
    // that must not exist afterwards. Every other table must be unchanged.
    std::map<std::string, std::string> changed;
    std::string rows;   // a select query's rows, in order
    std::string error;  // part of the expected error; nothing changes then
};

const char* kTmp1Q1 = "create table tmp1 as select * from link where qst = 1";

const std::vector<QueryCase> kCases = {
    // Lists.
    {"subset", {{"srn", 1}}, "", {}, {}, "12,1,12,0,Green,NULL;11,1,0,0,red,NULL", ""},
    {"subset", {{"srn", 3}}, "", {}, {}, "16,3,0,0,acorn,NULL", ""},
    {"qstset", {}, "", {}, {}, "1,-1,Colour,0,0;2,-1,shape,14,0;6,-1,Size,0,0", ""},
    {"solset", {}, "", {}, {}, "4,0,Ash,0,0;5,0,birch,2,0;3,0,oak,0,5", ""},
    {"lnkset",
     {},
     "",
     {},
     {},
     "21,1,11,3,0;23,1,11,5,0;22,1,13,4,3;24,2,14,3,1;26,2,14,5,3;25,2,15,4,2;27,6,17,3,0;"
     "28,6,17,4,0",
     ""},
    // Run state.
    {"zero_l", {}, "", {}, {{"link", "21:0 22:0 23:0 24:0 25:0 26:0 27:0 28:0"}}, "", ""},
    {"zero_i", {}, "", {}, {{"info", "1:0/0 2:0/0 3:0/0 4:0/0 5:0/0 6:0/0"}}, "", ""},
    {"clearqst",
     {{"rn", 2}},
     "",
     {},
     {{"link", "21:0 22:3 23:0 24:0 25:0 26:0 27:0 28:0"}},
     "",
     ""},
    {"skipqst", {{"rn", 1}}, "", {}, {{"link", "21:3 22:3 23:3 24:1 25:2 26:3 27:0 28:0"}}, "", ""},
    {"mrk_tmp1",
     {{"sr", 11}, {"qr", 1}},
     "",
     {},
     {{"tmp1", "(recno,qst,sub,sol,tof) 21,1,11,3,0;23,1,11,5,0"}},
     "",
     ""},
    {"mrk_tmp1", {{"sr", 11}, {"qr", 1}}, kTmp1Q1, {}, {}, "", "tmp1 already exists"},
    {"mrk_tmp2",
     {{"sr", 11}, {"qr", 1}},
     "create table tmp1 as select * from link where qst = 1 and sub = 11",
     {},
     {{"tmp2", "(recno,qst,sub,sol,tof) 22,1,13,4,3"}},
     "",
     ""},
    {"mrk_false",
     {},
     "create table tmp2 as select * from link where qst = 1 and sol = 4",
     {},
     {{"link", "21:0 22:2 23:0 24:1 25:2 26:3 27:0 28:2"}},
     "",
     ""},
    // Only open links of the question turn true (22 is skipped and stays).
    {"mrk_true",
     {{"sr", 11}, {"qr", 1}},
     kTmp1Q1,
     {},
     {{"link", "21:1 22:3 23:1 24:1 25:2 26:3 27:0 28:0"}},
     "",
     ""},
    {"mrk_solGroup", {}, "", {}, {{"tmp1", "(sol,tof) 3,0;3,1;4,0;4,2;4,3;5,0;5,3"}}, "", ""},
    {"mrk_solTrue",
     {},
     "create table tmp1 (sol integer, tof integer);"
     "insert into tmp1 values (3, 1), (4, 2), (5, 1), (5, 2)",
     {},
     {{"info", "1:0/0 2:14/0 3:1/5 4:0/0 5:1/0 6:0/0"}},
     "",
     ""},
    {"mrk_solFalse",
     {},
     "create table tmp1 (sol integer, tof integer);"
     "insert into tmp1 values (3, 1), (4, 2), (5, 1), (5, 2)",
     {},
     {{"info", "1:0/0 2:14/0 3:0/5 4:2/0 5:2/0 6:0/0"}},
     "",
     ""},
    // A solution with a true and a false link ends excluded (5).
    {"mrk_solTrue+mrk_solFalse",
     {},
     "create table tmp1 (sol integer, tof integer);"
     "insert into tmp1 values (3, 1), (4, 2), (5, 1), (5, 2)",
     {},
     {{"info", "1:0/0 2:14/0 3:1/5 4:2/0 5:2/0 6:0/0"}},
     "",
     ""},
    // The run's recomputation of solution states from every link: 3 has a true
    // link, 4 a false one, 5 neither (and keeps its 2).
    {"mrk_solGroup+mrk_solTrue+mrk_solFalse+deltmp1",
     {},
     "",
     {},
     {{"info", "1:0/0 2:14/0 3:1/5 4:2/0 5:2/0 6:0/0"}},
     "",
     ""},
    // A solution at 2 whose false links were reopened falls back to 1 (3); one
    // with a true and a false link ends at 2 (4).
    {"mrk_solGroup+mrk_solTrue+mrk_solFalse+deltmp1",
     {},
     "update info set answ1 = 2 where recno = 3; update link set tof = 1 where recno = 28",
     {},
     {{"info", "1:0/0 2:14/0 3:1/5 4:2/0 5:2/0 6:0/0"}},
     "",
     ""},
    {"mrk_qst",
     {{"sr", 17}, {"qr", 6}},
     "",
     1,
     {{"info", "1:0/0 2:14/0 3:0/5 4:0/0 5:2/0 6:17/0"}},
     "",
     ""},
    // Counting changes nothing; the count is the result.
    {"cntsol", {}, "", 2, {}, "", ""},
    {"cntqst", {}, "", 2, {}, "", ""},
    {"cntsol", {}, "update info set answ1 = 1 where recno = 5", 3, {}, "", ""},
    // Best question.
    {"bq_gather", {}, "", 2, {{"tmp1", "(qst,noq) 1,2;6,2"}}, "", ""},
    {"bq_gather", {}, "update link set tof = 1", 0, {{"tmp1", "(qst,noq) "}}, "", ""},
    {"bq_gather", {}, kTmp1Q1, {}, {}, "", "tmp1 already exists"},
    // A question with a single example yields xq 1 and sq 0.
    {"bq_domath",
     {},
     "create table tmp1 (qst integer, noq integer);"
     "insert into tmp1 values (1, 2), (1, 1), (1, 3), (6, 4)",
     {},
     {{"tmp2", "(qst,xq,sq) 1,3,0.816497;6,1,0"}},
     "",
     ""},
    {"bq_retrieve",
     {},
     "create table tmp2 (qst integer, xq integer, sq real);"
     "insert into tmp2 values (1, 3, 0.8), (2, 3, 0.5), (6, 1, 0)",
     {},
     {},
     "2,shape,3,0.5;1,Colour,3,0.8;6,Size,1,0",
     ""},
    // Scratch tables.
    {"deltmp1", {}, kTmp1Q1, 0, {{"tmp1", "-"}}, "", ""},
    {"deltmp2", {}, "create table tmp2 (x integer)", {}, {{"tmp2", "-"}}, "", ""},
    {"deltmp3", {}, "create table tmp3 (x integer)", {}, {{"tmp3", "-"}}, "", ""},
    {"deltmp1", {}, "", {}, {}, "", "no such table: tmp1"},
};

bool isSelect(KeyDatabase& db, const std::string& name) {
    std::string text = db.queryText(name);
    return text.rfind("select", 0) == 0;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

TEST(StoredQueries, EachQueryHasItsEffectAndNoOther) {
    for (const QueryCase& c : kCases) {
        SCOPED_TRACE(c.run + (c.setup.empty() ? "" : " after: " + c.setup));
        TempDir dir;
        auto db = KeyDatabase::create(dir / "k.mdb");
        db->exec(kFixture);
        if (!c.setup.empty()) db->exec(c.setup);
        std::map<std::string, std::string> before = snapshot(*db);
        if (c.setup.empty()) {
            ASSERT_EQ(kInfo, before["info"]);
            ASSERT_EQ(kLink, before["link"]);
        }

        std::optional<int> affected;
        std::string rows, error;
        try {
            for (const std::string& name : split(c.run, '+')) {
                if (isSelect(*db, name)) {
                    auto st = db->openQuery(name, c.params);
                    rows = renderRows(*st);
                } else {
                    affected = db->runQuery(name, c.params);
                }
            }
        } catch (const KeyError& e) {
            error = e.what();
        }

        if (c.error.empty()) {
            EXPECT_EQ("", error);
        } else {
            EXPECT_THAT(error, ::testing::HasSubstr(c.error));
        }
        if (c.affected) {
            EXPECT_EQ(c.affected, affected);
        }
        EXPECT_EQ(c.rows, rows);
        std::map<std::string, std::string> after = snapshot(*db);
        std::map<std::string, std::string> want = before;
        for (const auto& [table, rendering] : c.changed) {
            if (rendering == "-")
                want.erase(table);
            else
                want[table] = rendering;
        }
        EXPECT_EQ(want, after);
    }
}

TEST(StoredQueries, AllTwentyFourAreKeptInTheKeyInCreationOrder) {
    TempDir dir;
    auto db = KeyDatabase::create(dir / "k.mdb");
    EXPECT_EQ(
        "subset,qstset,solset,lnkset,zero_l,zero_i,clearqst,skipqst,mrk_tmp1,mrk_tmp2,mrk_false,"
        "mrk_true,mrk_solGroup,mrk_solTrue,mrk_solFalse,mrk_qst,cntsol,cntqst,bq_gather,"
        "bq_domath,bq_retrieve,deltmp1,deltmp2,deltmp3",
        renderSelect(*db,
                     "select group_concat(name, ',') from (select name from stored_queries "
                     "order by rowid)"));
    EXPECT_EQ("srn|rn|rn|sr,qr|sr,qr|sr,qr|sr,qr",
              renderSelect(*db,
                           "select group_concat(params, '|') from (select params from "
                           "stored_queries where params <> '' order by rowid)"));
}

TEST(StoredQueries, ParametersAreCheckedByName) {
    TempDir dir;
    auto db = KeyDatabase::create(dir / "k.mdb");
    EXPECT_THAT([&] { db->runQuery("clearqst"); },
                ::testing::ThrowsMessage<KeyError>(::testing::HasSubstr("'rn' not set")));
    EXPECT_THAT(
        [&] {
            db->runQuery("zero_l", {{"rn", 1}});
        },
        ::testing::ThrowsMessage<KeyError>(::testing::HasSubstr("no parameter 'rn'")));
    EXPECT_THAT([&] { db->runQuery("nonesuch"); },
                ::testing::ThrowsMessage<KeyError>(::testing::HasSubstr("not found")));
}

}  // namespace
