// A key's stored queries must be this program's before any of them runs:
// an earlier version's texts are brought up to date on open, any other text
// makes the key be refused, check lists them and repair puts
// this program's back. The connection attaches nothing and loads nothing.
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
#include "keydb/stored_queries.h"
#include "tampered_key.h"

namespace tarsel::keydb {
namespace {

namespace fs = std::filesystem;
using tarsel::testing::buildSmallKey;
using tarsel::testing::errorOf;
using tarsel::testing::tamper;
using ::testing::HasSubstr;

std::string textOf(const fs::path& path, const std::string& name) {
    return KeyDatabase::open(path)->queryText(name);
}

struct ForeignCase {
    const char* what;
    const char* sql;      // what another program did to the key
    const char* problem;  // the first finding, as check names it
};

class ForeignStoredQueries : public ::testing::TestWithParam<ForeignCase> {
protected:
    tarsel::testing::TempDir dir;
    fs::path key = dir / "k.mdb";
};

TEST_P(ForeignStoredQueries, AreRefusedListedByCheckAndPutBackByRepair) {
    const ForeignCase& c = GetParam();
    buildSmallKey(key);
    tamper(key, c.sql);

    EXPECT_EQ("The key " + key.string() + " is refused: its " + c.problem +
                  " (Repair puts this program's stored queries back)",
              errorOf([&] { KeyDatabase::open(key); }));
    {
        auto db = KeyDatabase::openForCheck(key);
        std::vector<KeyProblem> problems = checkKey(*db);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(c.problem, problems.front().problem);
        EXPECT_THAT(errorOf([&] { db->runQuery("cntsol"); }), HasSubstr("not checked"));
        // Nothing ran: every link is still there.
        EXPECT_EQ(3, db->scalar("select count(*) from link"));
    }

    RepairReport report = repairKeyFile(key);
    EXPECT_TRUE(report.damaged);
    EXPECT_THAT(report.problems, ::testing::Contains(std::string(c.problem)));
    auto db = KeyDatabase::open(key);
    EXPECT_EQ(std::vector<std::string>{}, db->storedQueryProblems());
    EXPECT_EQ(3, db->scalar("select count(*) from link"));
    EXPECT_EQ(2, db->runQuery("cntsol"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignStoredQueries,
    ::testing::Values(
        ForeignCase{"a damaged text",
                    "update stored_queries set text = substr(text, 1, 20) || '''' || "
                    "substr(text, 22) where name = 'bq_gather'",
                    "stored query 'bq_gather' is not this program's"},
        ForeignCase{"another statement under a query's name",
                    "update stored_queries set text = 'delete from link' where name = 'cntsol'",
                    "stored query 'cntsol' is not this program's"},
        ForeignCase{"the first of two that differ",
                    "update stored_queries set text = text || ' ' where name in ('zero_l', "
                    "'subset')",
                    "stored query 'subset' is not this program's"},
        ForeignCase{"other parameters",
                    "update stored_queries set params = 'rn,x' where name = 'clearqst'",
                    "stored query 'clearqst' is not this program's"}),
    [](const auto& info) { return tarsel::testing::caseName(info.param.what); });

TEST(StoredQueryTrust, AnEarlierVersionsTextsAreBroughtUpToDateOnOpen) {
    tarsel::testing::TempDir dir;
    fs::path key = dir / "k.mdb";
    buildSmallKey(key);
    for (const StoredQueryDef& q : earlierStoredQueryDefs()) {
        tamper(key, "update stored_queries set text = '" + std::string(q.text) +
                        "' where name = '" + std::string(q.name) + "'");
        std::string current;
        for (const StoredQueryDef& now : storedQueryDefs())
            if (now.name == q.name) current = now.text;
        EXPECT_EQ(current, textOf(key, std::string(q.name))) << q.text;
    }
    auto db = KeyDatabase::open(key);
    EXPECT_EQ(std::vector<std::string>{}, db->storedQueryProblems());
}

TEST(StoredQueryTrust, AKeysConnectionAttachesNoOtherFileAndLoadsNoExtension) {
    tarsel::testing::TempDir dir;
    auto db = KeyDatabase::create(dir / "k.mdb");
    EXPECT_THAT(errorOf([&] { db->exec("attach ? as other", {(dir / "o.mdb").string()}); }),
                HasSubstr("too many attached databases"));
    EXPECT_FALSE(fs::exists(dir / "o.mdb"));
    EXPECT_THAT(errorOf([&] { db->scalar("select load_extension('/nonexistent')"); }),
                HasSubstr("not authorized"));
}

}  // namespace
}  // namespace tarsel::keydb
