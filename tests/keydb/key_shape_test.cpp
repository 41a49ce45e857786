// A key file's shape must be the schema's own before anything of it runs:
// a view in a table's place, a generated column, a constraint, an index or
// a trigger of another program's refuses the key for every opener, check
// lists every difference, and repair rebuilds the key in the schema's shape
// from the rows it reads, without running any of it.
#include "keydb/key_shape.h"

#include <SQLiteCpp/Database.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/temp_dir.h"
#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_file.h"
#include "tampered_key.h"

namespace tarsel::keydb {
namespace {

namespace fs = std::filesystem;
using tarsel::testing::buildSmallKey;
using tarsel::testing::errorOf;
using tarsel::testing::tamper;
using ::testing::HasSubstr;

std::vector<std::string> shapeOf(const fs::path& path) {
    SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
    return shapeDifferences(raw);
}

// Each of these would cost a run of the key its time or its memory, or
// more, if anything of it ran: an endless query, a blob of 900 MB per row,
// a constraint that builds one per row written.
constexpr const char* kEndless =
    "with recursive r(i) as (select 1 union all select i + 1 from r) select i";

struct ForeignShape {
    const char* what;
    std::string sql;      // what another program did to the key
    std::string problem;  // the first difference, as check names it
    std::int64_t links;   // links the repaired key keeps
};

class ForeignShapeTest : public ::testing::TestWithParam<ForeignShape> {
protected:
    tarsel::testing::TempDir dir;
    fs::path key = dir / "k.mdb";
};

TEST_P(ForeignShapeTest, IsRefusedByEveryOpenerListedByCheckAndRebuiltByRepair) {
    const ForeignShape& c = GetParam();
    buildSmallKey(key);
    tamper(key, c.sql);

    EXPECT_EQ("The key " + key.string() + " is refused: " + c.problem +
                  " (Repair rebuilds the key in this program's shape)",
              errorOf([&] { KeyDatabase::open(key); }));
    EXPECT_THAT(errorOf([&] { compactKeyFile(key); }), HasSubstr(c.problem));
    {
        auto db = KeyDatabase::openForCheck(key);
        std::vector<KeyProblem> problems = checkKey(*db);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(c.problem, problems.front().problem);
        for (const KeyProblem& p : problems) EXPECT_EQ(0, p.recno) << p.problem;
    }

    RepairReport report = repairKeyFile(key);
    EXPECT_TRUE(report.damaged);
    EXPECT_THAT(report.problems, ::testing::Contains(c.problem));
    EXPECT_EQ(std::vector<std::string>{}, report.unmended);
    EXPECT_EQ(std::vector<std::string>{}, shapeOf(key));
    auto db = KeyDatabase::open(key);
    EXPECT_TRUE(checkKey(*db).empty());
    EXPECT_EQ(4, db->scalar("select count(*) from info"));
    EXPECT_EQ(3, db->scalar("select count(*) from subi"));
    EXPECT_EQ(c.links, db->scalar("select count(*) from link"));
    EXPECT_EQ(1, db->scalar("select count(*) from info where recno = 1 and title = 'Leaf'"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignShapeTest,
    ::testing::Values(
        ForeignShape{"a view in a table's place",
                     std::string("drop table link; create view link as ") + kEndless +
                         " as recno, 1 as qst, 1 as sub, 3 as sol, 0 as tof from r",
                     "'link' is a view, not the key's table", 0},
        ForeignShape{"a view of its own",
                     std::string("create view everything as ") + kEndless + " from r",
                     "view 'everything' is not part of a key", 3},
        ForeignShape{"a generated column in a column's place",
                     "update sqlite_schema set sql = replace(sql, 'title text check (title is "
                     "null or length(title) <= 40)', 'title blob generated always as "
                     "(zeroblob(900000000)) virtual') where name = 'info'",
                     "column 'title' of table 'info' is generated", 3},
        ForeignShape{"an added generated column",
                     "alter table subi add column g blob generated always as "
                     "(zeroblob(900000000)) virtual",
                     "column 'g' of table 'subi' is generated", 3},
        ForeignShape{"an added check constraint",
                     "update sqlite_schema set sql = replace(sql, 'tof integer not null default 0 "
                     "check (tof between 0 and 255))', 'tof integer not null default 0 check (tof "
                     "between 0 and 255), check (length(zeroblob(100000000)) > 0))') where name "
                     "= 'link'",
                     "table 'link' has a constraint that is not the key's, from \", check "
                     "(length(zeroblob(100000000)) > 0))\"",
                     3},
        ForeignShape{"an expression index",
                     "create index link_sum on link (length(zeroblob(100000000)) + qst)",
                     "index 'link_sum' on link is not part of a key", 3},
        ForeignShape{"a partial index in an index's place",
                     "drop index link_tof; create index link_tof on link (tof) where tof > 0",
                     "index 'link_tof' on link is not the key's (CREATE INDEX link_tof on link "
                     "(tof) where tof > 0)",
                     3},
        ForeignShape{"a trigger",
                     "create trigger wipe after update on info begin delete from link; end",
                     "trigger 'wipe' on info is not part of a key", 3},
        ForeignShape{"a table of its own", "create table notes (text)",
                     "table 'notes' is not part of a key", 3},
        ForeignShape{"a missing index", "drop index subi_text",
                     "index 'subi_text' on subi is missing", 3}),
    [](const auto& info) { return tarsel::testing::caseName(info.param.what); });

// Check lists every difference, not only the first.
TEST(KeyShape, EveryDifferenceIsListedInTheFilesOrderThenWhatIsMissing) {
    tarsel::testing::TempDir dir;
    const fs::path key = dir / "k.mdb";
    buildSmallKey(key);
    tamper(key,
           "create index link_sum on link (qst + sub); drop index info_title; create view v as "
           "select 1; create trigger t after insert on link begin select 1; end");
    EXPECT_EQ(
        (std::vector<std::string>{
            "index 'link_sum' on link is not part of a key", "view 'v' is not part of a key",
            "trigger 't' on link is not part of a key", "index 'info_title' on info is missing"}),
        shapeOf(key));
}

// The scratch tables an interrupted operation leaves are dropped by the
// next open, whatever their columns, and are no difference.
TEST(KeyShape, ScratchTablesAreNoDifferenceAndOpeningDropsThem) {
    tarsel::testing::TempDir dir;
    const fs::path key = dir / "k.mdb";
    buildSmallKey(key);
    tamper(key,
           "create table tmp1 as select * from link; create table tmp2 (qst integer, x blob "
           "generated always as (zeroblob(900000000)) virtual); create index tmp2_x on tmp2 (x)");
    EXPECT_EQ(std::vector<std::string>{}, shapeOf(key));
    auto db = KeyDatabase::open(key);
    EXPECT_FALSE(db->tableExists("tmp1"));
    EXPECT_FALSE(db->tableExists("tmp2"));
}

TEST(KeyShape, AKeyMadeByTheProgramHasTheSchemasShape) {
    tarsel::testing::TempDir dir;
    buildSmallKey(dir / "k.mdb");
    EXPECT_EQ(std::vector<std::string>{}, shapeOf(dir / "k.mdb"));
    compactKeyFile(dir / "k.mdb");
    EXPECT_EQ(std::vector<std::string>{}, shapeOf(dir / "k.mdb"));
}

}  // namespace
}  // namespace tarsel::keydb
