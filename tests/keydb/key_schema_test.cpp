// The schema a new key is created with: tables, fields and indexes in order,
// the limits the engine enforces, counters, and the collation and aggregate
// registered on every connection.
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "keydb/key_build.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

using tarsel::keydb::KeyDatabase;
using tarsel::keydb::KeyError;
using tarsel::keydb::SqlValue;
using tarsel::testing::TempDir;

namespace {

// Creates a new key for each test and checks its schema and its engine's rules by running SQL
// against it. The fixture opens the key before the test body, and its column helper flattens a
// result into one string, so a whole list is compared at once. Most checks write rows and then
// read back what was kept, which shows both that an error was raised and that nothing of the
// failed statement stayed. Two tests go further and compare the key after it is reopened or bulk
// loaded.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class KeySchemaTest : public ::testing::Test {
protected:
    void SetUp() override { db = KeyDatabase::create(dir / "k.mdb"); }

    // Rows of a one-column select joined by " ".
    std::string column(const std::string& sql, const std::vector<SqlValue>& values = {}) {
        // A result without rows gives an empty string, which the tests use to assert that nothing
        // matches. Values that contain spaces would run together, so callers select names or texts
        // without them.
        auto st = db->prepare(sql, values);
        std::string out;
        while (st->executeStep()) {
            if (!out.empty()) out += " ";
            out += st->getColumn(0).getString();
        }
        return out;
    }

    // Declared before the database so that it is destroyed after it: the file is closed before its
    // directory is removed.
    TempDir dir;
    std::unique_ptr<KeyDatabase> db;
};

TEST_F(KeySchemaTest, TablesFieldsAndIndexesInCreationOrder) {
    EXPECT_EQ((std::vector<std::string>{"info", "subi", "link", "stored_queries"}),
              db->tableNames());
    const char* fields = "select name from pragma_table_info(?) order by cid";
    EXPECT_EQ("recno which title answ1 answ2", column(fields, {std::string("info")}));
    EXPECT_EQ("recno subno lnkgo lnkno text pict", column(fields, {std::string("subi")}));
    EXPECT_EQ("recno qst sub sol tof", column(fields, {std::string("link")}));
    // Indexes that SQLite makes for itself have a null sql and are left out. The rowid order of
    // the schema table is the order of creation here, as nothing has been dropped yet.
    EXPECT_EQ(
        "info_recno info_title subi_recno subi_subno subi_text subi_lnkno link_qst link_sub "
        "link_sol link_tof",
        column("select name from sqlite_schema where type = 'index' and sql is not null "
               "order by rowid"));
    // Only the record numbers are unique, so titles, texts and links may repeat. LIKE ignores
    // ASCII case, so the pattern also matches the capitals in which SQLite stores the statement's
    // start.
    EXPECT_EQ("info_recno subi_recno",
              column("select name from sqlite_schema where type = 'index' and sql like "
                     "'create unique index%' order by rowid"));
    // No collation in the schema: any SQLite tool reads the key.
    EXPECT_EQ("", column("select name from sqlite_schema where sql like '%collate%'"));
}

// One insert with a single bound value. A case that is not accepted must fail on a CHECK
// constraint; another error does not count.
struct LimitCase {
    const char* what;
    const char* sql;
    SqlValue value;
    bool accepted;
};

TEST_F(KeySchemaTest, TheEngineEnforcesLengthsInCharactersAndBooleansAsMinusOne) {
    // Each limit is tried at its last allowed value and one past it. Forty two-byte letters are 80
    // bytes but 40 characters, so a limit counted in bytes would wrongly refuse them.
    const std::vector<LimitCase> cases = {
        {"title of 40", "insert into info (which, title) values (-1, ?)", repeat("x", 40), true},
        {"title of 41", "insert into info (which, title) values (-1, ?)", repeat("x", 41), false},
        {"title of 40 two-byte letters", "insert into info (which, title) values (-1, ?)",
         repeat("é", 40), true},
        {"title of 41 two-byte letters", "insert into info (which, title) values (-1, ?)",
         repeat("é", 41), false},
        {"text of 255", "insert into subi (subno, text) values (1, ?)", repeat("x", 255), true},
        {"text of 256", "insert into subi (subno, text) values (1, ?)", repeat("x", 256), false},
        {"text of 255 two-byte letters", "insert into subi (subno, text) values (1, ?)",
         repeat("ä", 255), true},
        {"true as -1", "insert into info (which, title) values (?, 'q')", std::int64_t{-1}, true},
        {"false as 0", "insert into info (which, title) values (?, 's')", std::int64_t{0}, true},
        {"true as 1", "insert into info (which, title) values (?, 'q')", std::int64_t{1}, false},
        {"link state 255", "insert into link (qst, sub, sol, tof) values (1, 2, 3, ?)",
         std::int64_t{255}, true},
        {"link state 256", "insert into link (qst, sub, sol, tof) values (1, 2, 3, ?)",
         std::int64_t{256}, false},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty when the insert succeeds, so an unexpected refusal shows the engine's
        // message. Catching it here also lets the remaining cases run.
        std::string error;
        try {
            db->exec(c.sql, {c.value});
        } catch (const KeyError& e) {
            error = e.what();
        }
        if (c.accepted)
            EXPECT_EQ("", error);
        else
            EXPECT_THAT(error, ::testing::HasSubstr("CHECK constraint failed"));
    }
}

TEST_F(KeySchemaTest, AnOverlongValueFailsTheWholeStatement) {
    db->exec("insert into info (which, title) values (-1, 'a')");
    // The overlong row stands between two valid ones: b, already inserted when the check fails,
    // must be undone, and c must never arrive.
    EXPECT_THROW(db->exec("insert into info (which, title) values (-1, 'b'), (-1, ?), (-1, 'c')",
                          {repeat("x", 41)}),
                 KeyError);
    // One character plus forty makes 41, one over the limit, so an update is held to it as an
    // insert is.
    EXPECT_THROW(db->exec("update info set title = title || ?", {repeat("y", 40)}), KeyError);
    EXPECT_EQ("a", column("select title from info"));
    EXPECT_THROW(
        db->exec("insert into subi (subno, text) values (1, 'ok'), (1, ?)", {repeat("x", 256)}),
        KeyError);
    EXPECT_EQ(0, db->scalar("select count(*) from subi"));
}

TEST_F(KeySchemaTest, AWrongNumberOfValuesRunsNothing) {
    struct Case {
        std::string sql;
        std::vector<SqlValue> values;
        // Part of the expected message. In the cases with two statements the first could run by
        // itself, so they show that a wrong count for the whole text leaves no row from it either.
        std::string error;
    } cases[] = {
        {"insert into info (which, title) values (-1, ?)", {}, "Too few values"},
        {"insert into info (which, title) values (-1, ?)",
         {std::string("b"), std::string("c")},
         "Too many values"},
        {"insert into info (which, title) values (-1, 'b'); insert into info (which) values (?)",
         {},
         "Too few values"},
        {"insert into info (which, title) values (-1, ?); insert into info (which) values (-1)",
         {std::string("b"), std::string("c")},
         "Too many values"},
        {"insert into info (which, title) values (-1, ?) -- comment",
         {std::string("b"), std::string("c")},
         "Too many values"},
    };
    db->exec("insert into info (which, title) values (-1, 'a')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_THAT([&] { db->exec(c.sql, c.values); },
                    ::testing::ThrowsMessage<KeyError>(::testing::HasSubstr(c.error)));
        // Reads every title, so a row left by this case or an earlier one would show up beside a.
        EXPECT_EQ("a", column("select title from info"));
    }
}

TEST_F(KeySchemaTest, CountersStartAtOneAndAreNeverReused) {
    for (const char* table : {"info", "subi", "link"}) {
        SCOPED_TRACE(table);
        // Default values need no column names, so one text serves all three tables.
        const std::string insert = std::string("insert into ") + table + " default values";
        db->exec(insert);
        EXPECT_EQ(1, db->lastInsertRowid());
        db->exec(insert);
        db->exec(insert);
        // Removes the highest number. A plain SQLite rowid would hand out 3 again, as the largest
        // left is 2; the counter must go on to 4.
        db->exec(std::string("delete from ") + table + " where recno = 3");
        db->exec(insert);
        EXPECT_EQ(4, db->lastInsertRowid());
        // Leaves the table empty, so the 5 expected after reopening can come only from a counter
        // kept in the file, not from the remaining rows.
        db->exec(std::string("delete from ") + table);
    }
    // Nor after the key is closed and opened again.
    db.reset();
    db = KeyDatabase::open(dir / "k.mdb");
    for (const char* table : {"info", "subi", "link"}) {
        db->exec(std::string("insert into ") + table + " default values");
        EXPECT_EQ(5, db->lastInsertRowid()) << table;
    }
}

TEST_F(KeySchemaTest, TextOrderIgnoresCaseButNotAccentsAndReadsNumbersByValue) {
    EXPECT_EQ(1, db->scalar("select 'abc' = 'ABC' collate icu_nocase"));
    EXPECT_EQ(0, db->scalar("select 'abc' = 'ábc' collate icu_nocase"));
    // Sorts the texts in the engine through a union of one-row selects. They are pasted into the
    // SQL, so they must contain no single quote, and the underscores stand in for spaces because
    // column joins its rows with spaces.
    auto ordered = [&](std::vector<std::string> texts) {
        std::string rows;
        for (const std::string& t : texts)
            rows += (rows.empty() ? "select '" : " union all select '") + t + "' v";
        return column("select v from (" + rows + ") order by v collate icu_nocase");
    };
    // Byte order would put both capitalised words first.
    EXPECT_EQ("apple Banana cherry Zebra", ordered({"cherry", "Banana", "Zebra", "apple"}));
    // An accent decides only between words whose letters are otherwise equal, so résumé still
    // comes before the longer Resumes.
    EXPECT_EQ("resume résumé Resumes", ordered({"Resumes", "résumé", "resume"}));
    // Digits sort by their value.
    EXPECT_EQ("0_nerved 1_nerved 2_nerved 10-12_nerved 13-19_nerved",
              ordered({"13-19_nerved", "2_nerved", "10-12_nerved", "0_nerved", "1_nerved"}));
    // Each run of digits counts as a number: 2 comes before 10, and where the first numbers tie, 3
    // comes before 12. Character order would put leaf_10 first.
    EXPECT_EQ("leaf_2_of_3 leaf_2_of_12 leaf_10",
              ordered({"leaf_10", "leaf_2_of_12", "leaf_2_of_3"}));
}

// The examples of a question come in that order through the stored query; the
// collation is named in the query texts only, never in the schema, so a key
// stays readable by any SQLite tool.
TEST_F(KeySchemaTest, ExamplesComeInNumericOrderAndTheSchemaNamesNoCollation) {
    // The first title of a new key gets number 1, which the examples below store as subno and the
    // query receives as srn.
    db->exec("insert into info (which, title) values (-1, 'Veins')");
    for (const char* text : {"2 nerved", "13-19 nerved", "0 nerved", "10-12 nerved", "1 nerved"}) {
        db->exec("insert into subi (subno, text) values (1, ?)", {std::string(text)});
    }
    auto list = db->openQuery("subset", {{"srn", std::int64_t{1}}});
    std::vector<std::string> texts;
    while (list->executeStep()) texts.push_back(list->getColumn("text").getString());
    EXPECT_EQ((std::vector<std::string>{"0 nerved", "1 nerved", "2 nerved", "10-12 nerved",
                                        "13-19 nerved"}),
              texts);
    EXPECT_EQ(0, db->scalar("select count(*) from sqlite_master where sql like '%collate%'"));
}

TEST_F(KeySchemaTest, StdevpIsThePopulationStandardDeviation) {
    auto value = [&](const std::string& rows) {
        auto st = db->prepare("select stdevp(x) from (" + rows + ")");
        st->executeStep();
        return st->getColumn(0).getDouble();
    };
    // A single value has no spread. A sample deviation would divide by n - 1, here zero.
    EXPECT_EQ(0.0, value("select 7 as x"));
    // The mean is 2 and both squared deviations are 1, so the variance is 2 / 2 = 1. Dividing by n
    // - 1 would give about 1.414.
    EXPECT_DOUBLE_EQ(1.0, value("select 1 as x union all select 3"));
    // The mean is 40 / 8 = 5 and the squared deviations add up to 32, so the result is the root of
    // 32 / 8 = 4.
    EXPECT_DOUBLE_EQ(2.0, value("select 2 as x union all select 4 union all select 4 union all "
                                "select 4 union all select 5 union all select 5 union all "
                                "select 7 union all select 9"));
}

}  // namespace

// A bulk load drops the indexes and makes them again from the schema: the
// key it leaves, committed or rolled back, has the schema it was created with.
TEST_F(KeySchemaTest, ABulkLoadLeavesTheSchemaTheKeyWasCreatedWith) {
    // Sorted by name because indexes made again may take other places in the schema table. The
    // coalesce matters because joining a null sql would turn the whole line into null.
    const std::string schema =
        "select type || ' ' || name || ' ' || coalesce(sql, '') "
        "from sqlite_schema order by name";
    const std::string created = column(schema);
    // The committed load must come first: its one link is what the rolled-back load has to leave
    // untouched.
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        {
            // The indexes are gone for as long as this object lives. The inner block ends it, with
            // or without a commit, before the schema is compared.
            tarsel::keydb::BulkLoad load(*db, {"info", "subi", "link"});
            EXPECT_EQ("", column("select name from sqlite_schema where type = 'index' "
                                 "and sql is not null"));
            db->exec("insert into link (qst, sub, sol) values (1, 2, 3)");
            if (commit) load.commit();
        }
        EXPECT_EQ(created, column(schema));
        // The committed load's link stays; the rolled-back one's is gone.
        EXPECT_EQ("1", column("select count(*) from link"));
    }
}
