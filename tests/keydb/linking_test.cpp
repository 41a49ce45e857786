// The linking session: which examples it offers, how it marks them, and what
// OK and cancel write.
#include "keydb/linking.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/record_maintenance.h"

namespace keydb = tarsel::keydb;
using keydb::KeyDatabase;
using keydb::KeyError;
using keydb::LinkingSession;
using keydb::LinkingStatus;
using keydb::RecordKind;
using tarsel::testing::TempDir;

namespace {

// A small key:
//   question colour: red, green; green opens a branch: light, dark
//   question Shape: round, Square
//   solution Apple (own example sweet): linked to colour.red, Shape.round
//   solution Pear: no links
//   solution Quince: linked to colour.light
// Titles and texts differ in case so that a byte-order sort would differ.
struct LinkKey {
    // Members are initialised in the order they are declared, and each initialiser uses earlier
    // ones: the key needs dir, the examples need their titles, and light and dark need green. That
    // order also decides the record numbers: square is added before round, so Square gets the
    // lower number although round sorts first. On destruction db goes before dir, so the key is
    // closed while its directory still exists.
    TempDir dir;
    std::unique_ptr<KeyDatabase> db = KeyDatabase::create(dir / "k.mdb");
    KeyDatabase& k = *db;
    std::int64_t colour = keydb::addTitle(k, RecordKind::Question, "colour");
    std::int64_t shape = keydb::addTitle(k, RecordKind::Question, "Shape");
    std::int64_t apple = keydb::addTitle(k, RecordKind::Solution, "Apple");
    std::int64_t pear = keydb::addTitle(k, RecordKind::Solution, "Pear");
    std::int64_t quince = keydb::addTitle(k, RecordKind::Solution, "Quince");
    std::int64_t red = keydb::addExample(k, colour, "red", {});
    std::int64_t green = keydb::addExample(k, colour, "green", {});
    std::int64_t light = keydb::addBranchExample(k, green, "light", {});
    std::int64_t dark = keydb::addBranchExample(k, green, "dark", {});
    std::int64_t square = keydb::addExample(k, shape, "Square", {});
    std::int64_t round = keydb::addExample(k, shape, "round", {});
    std::int64_t sweet = keydb::addExample(k, apple, "sweet", {});

    LinkKey() {
        link(colour, red, apple);
        // The link names the question itself, whatever branch level the example stands on. The
        // same holds for light below, which is linked under colour and not under its parent green.
        link(shape, round, apple);
        link(colour, light, quince);
    }
    void link(std::int64_t q, std::int64_t s, std::int64_t sol) {
        k.exec("insert into link (qst, sub, sol) values (?, ?, ?)", {q, s, sol});
    }
    // Links as question.example>solution/tof, by record number.
    std::string links() {
        // The last part is the link's tof value, so one string shows both which links exist and
        // whether ok() reset their marks. Inner joins are used, so a link to a record that is gone
        // would be missing from the text.
        std::string out;
        auto st = k.prepare(
            "select q.title, s.text, o.title, l.tof from link l join info q on q.recno = l.qst"
            " join subi s on s.recno = l.sub join info o on o.recno = l.sol order by l.recno");
        while (st->executeStep()) {
            if (!out.empty()) out += ' ';
            out += st->getColumn(0).getString() + '.' + st->getColumn(1).getString() + '>' +
                   st->getColumn(2).getString() + '/' + st->getColumn(3).getString();
        }
        return out;
    }
};

// The dialog's list as "mark title.text" in row order.
std::string listing(const LinkingSession& s) {
    std::string out;
    for (const keydb::LinkRow& r : s.rows()) {
        if (!out.empty()) out += ", ";
        // The mark is tested for truth only. The value kept in the table is -1 for true, which
        // ToggleWritesTheWorkingTableOnly checks.
        out += std::string(r.torf ? "T " : "F ") + r.title + '.' + r.text;
    }
    return out;
}

TEST(Linking, OffersLinkableExamplesByTitleThenTextWithTheSolutionsMarks) {
    LinkKey key;
    LinkingSession s(key.k, key.apple);
    ASSERT_EQ(LinkingStatus::Open, s.status());
    EXPECT_EQ("Apple", s.solutionTitle());
    // green opens a branch: not offered; its branch examples are, under the
    // question's title. Apple's own example is never offered.
    EXPECT_EQ("F colour.dark, F colour.light, T colour.red, T Shape.round, F Shape.Square",
              listing(s));
    // An open session keeps its marks in the table tmp1 inside the key itself.
    EXPECT_TRUE(key.k.tableExists("tmp1"));
    // positionOf takes the example's record number and gives its row in the list. The row of a
    // branch example carries the question as qrn, here colour, and not the parent example green.
    const keydb::LinkRow& light = s.row(s.positionOf(key.light));
    EXPECT_EQ(key.colour, light.qrn);
    EXPECT_EQ(key.light, light.srn);
    // An example that is not offered has position -1, so the result must be tested before it is
    // used as a row index.
    EXPECT_EQ(-1, s.positionOf(key.green));
    EXPECT_EQ(-1, s.positionOf(key.sweet));
}

TEST(Linking, SolutionWithoutLinksOpensAllFalseAndOkStillResetsEveryTof) {
    LinkKey key;
    // Gives every link a different value other than 0, so that a tof that was not reset shows up
    // in links(), whichever solution the link belongs to.
    key.k.exec("update link set tof = recno");  // 1, 2, 3: a run's marks
    LinkingSession s(key.k, key.pear);
    EXPECT_EQ("F colour.dark, F colour.light, F colour.red, F Shape.round, F Shape.Square",
              listing(s));
    // Nothing is marked and Pear had no links, so no link is written or removed. The reset still
    // reaches the links of Apple and Quince.
    s.ok();
    EXPECT_EQ("colour.red>Apple/0 Shape.round>Apple/0 colour.light>Quince/0", key.links());
    EXPECT_FALSE(key.k.tableExists("tmp1"));
    EXPECT_EQ(LinkingStatus::Closed, s.status());
}

TEST(Linking, TwoMarkedExamplesOfOneQuestionGiveTwoLinks) {
    LinkKey key;
    LinkingSession s(key.k, key.pear);
    // dark is marked before light, yet light's link is expected first below. The new links follow
    // the record numbers of the examples, and light was added first; neither the order of the
    // toggles nor that of the list counts.
    EXPECT_TRUE(s.toggle(key.dark));
    EXPECT_TRUE(s.toggle(key.light));
    s.ok();
    EXPECT_EQ(2, key.k.scalar("select count(*) from link where sol = ? and qst = ?",
                              {key.pear, key.colour}));
    EXPECT_EQ(
        "colour.red>Apple/0 Shape.round>Apple/0 colour.light>Quince/0 colour.light>Pear/0 "
        "colour.dark>Pear/0",
        key.links());
}

TEST(Linking, OkReplacesOnlyThisSolutionsLinks) {
    LinkKey key;
    LinkingSession s(key.k, key.apple);
    // toggle returns the new mark. red was linked to Apple and becomes false, square was not and
    // becomes true, while round keeps the mark it had from its link.
    EXPECT_FALSE(s.toggle(key.red));
    EXPECT_TRUE(s.toggle(key.square));
    EXPECT_EQ("F colour.dark, F colour.light, F colour.red, T Shape.round, T Shape.Square",
              listing(s));
    s.ok();
    // Apple's old links to red and round are gone and its marked examples are inserted anew, so
    // round now stands behind Quince's link, which kept its record. Square comes before round
    // because its example has the lower record number.
    EXPECT_EQ("colour.light>Quince/0 Shape.Square>Apple/0 Shape.round>Apple/0", key.links());
}

TEST(Linking, ToggleWritesTheWorkingTableOnly) {
    LinkKey key;
    const std::string before = key.links();
    LinkingSession s(key.k, key.pear);
    s.toggle(key.red);
    // A true mark is stored as -1 and a false one as 0, so queries on tmp1 must not compare torf
    // with 1.
    EXPECT_EQ(-1, key.k.scalar("select torf from tmp1 where srn = ?", {key.red}));
    s.toggle(key.red);
    EXPECT_EQ(0, key.k.scalar("select torf from tmp1 where srn = ?", {key.red}));
    EXPECT_EQ(before, key.links());
    // green opens a branch and has no row in the list. Toggling it is an error and not a silent
    // no-op.
    EXPECT_THROW(s.toggle(key.green), KeyError);
}

TEST(Linking, CancelAndAbandonLeaveLinkUntouchedAndDropTheTable) {
    LinkKey key;
    // A value other than 0 shows that leaving the session without ok() skips the reset of tof as
    // well as the new links.
    key.k.exec("update link set tof = 2");
    const std::string before = key.links();
    {
        LinkingSession s(key.k, key.apple);
        s.toggle(key.red);
        s.toggle(key.dark);
        s.cancel();
        EXPECT_EQ(LinkingStatus::Closed, s.status());
        EXPECT_TRUE(s.rows().empty());
        EXPECT_FALSE(key.k.tableExists("tmp1"));
        // A closed session refuses further work, so a late click cannot write to a table that has
        // been dropped.
        EXPECT_THROW(s.toggle(key.red), KeyError);
        EXPECT_THROW(s.ok(), KeyError);
    }
    {
        // This session can open only because cancel() dropped tmp1, since a table of that name
        // makes opening fail. At the end of the block the destructor alone has to drop it again.
        LinkingSession s(key.k, key.apple);  // the dialog goes without OK or Cancel
        s.toggle(key.red);
    }
    EXPECT_EQ(before, key.links());
    EXPECT_FALSE(key.k.tableExists("tmp1"));
}

TEST(Linking, OutcomesTheCallerShows) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        std::int64_t (*setUp)(KeyDatabase&);  // returns the solution to open on
        LinkingStatus status;
    } cases[] = {
        {"key without solutions",
         [](KeyDatabase& db) {
             std::int64_t q = keydb::addTitle(db, RecordKind::Question, "colour");
             keydb::addExample(db, q, "red", {});
             // Record 0 does not exist here. The key has a question with an example, so the
             // missing solution alone decides the status.
             return std::int64_t{0};
         },
         LinkingStatus::NoSolutions},
        {"record is a question",
         [](KeyDatabase& db) {
             std::int64_t q = keydb::addTitle(db, RecordKind::Question, "colour");
             keydb::addExample(db, q, "red", {});
             keydb::addTitle(db, RecordKind::Solution, "Apple");
             // Opens on the question although the key also holds a solution. What counts is the
             // kind of the record passed in.
             return q;
         },
         LinkingStatus::NoSolutions},
        {"no questions",
         [](KeyDatabase& db) { return keydb::addTitle(db, RecordKind::Solution, "Apple"); },
         LinkingStatus::NoQuestions},
        {"a solution's example and a branch parent with an emptied branch",
         [](KeyDatabase& db) {
             std::int64_t q = keydb::addTitle(db, RecordKind::Question, "colour");
             std::int64_t s = keydb::addTitle(db, RecordKind::Solution, "Apple");
             keydb::addExample(db, s, "sweet", {});
             std::int64_t green = keydb::addExample(db, q, "green", {});
             // green keeps its branch mark after its only branch example is deleted, so it is
             // still not offered. sweet belongs to a solution. Nothing is left to link, and the
             // status is NoQuestions although a question exists.
             keydb::deleteExample(db, keydb::addBranchExample(db, green, "light", {}));
             return s;
         },
         LinkingStatus::NoQuestions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto db = KeyDatabase::create(dir / "k.mdb");
        const std::int64_t sol = c.setUp(*db);
        LinkingSession s(*db, sol);
        EXPECT_EQ(c.status, s.status());
        EXPECT_EQ(0, s.rowCount());
        // A session that did not open leaves no working table behind, and ok() on it throws
        // instead of writing an empty set of links.
        EXPECT_FALSE(db->tableExists("tmp1"));
        EXPECT_THROW(s.ok(), KeyError);
    }
}

TEST(Linking, LeftoverWorkingTableFailsWithTheEnginesMessage) {
    LinkKey key;
    key.k.exec("create table tmp1 (qst integer)");  // another operation's scratch table
    try {
        LinkingSession s(key.k, key.apple);
        ADD_FAILURE() << "opened";
    } catch (const KeyError& e) {
        EXPECT_STREQ("table tmp1 already exists", e.what());
    }
    // The failed session must not drop a table it did not create, so the column made above is
    // still there.
    EXPECT_EQ(1, key.k.scalar("select count(*) from pragma_table_info('tmp1') where name = 'qst'"));
}

TEST(Linking, FailedOkLeavesTheKeyAndTheSessionAsTheyWere) {
    LinkKey key;
    // With every tof at 1, the comparison after the failure also shows whether the reset of tof
    // was undone, besides the links themselves.
    key.k.exec("update link set tof = 1");
    const std::string before = key.links();
    LinkingSession s(key.k, key.apple);
    s.toggle(key.square);
    // The trigger makes each insert into link fail. raise(abort) takes back only the statement
    // that failed, so whatever ok() wrote before it must be undone by ok() itself. The trigger is
    // temporary and belongs to this connection.
    key.k.exec(
        "create temp trigger inject before insert on link begin select raise(abort, 'injected');"
        " end");
    EXPECT_THROW(s.ok(), KeyError);
    EXPECT_EQ(before, key.links());
    // The session stays open with its marks, so the user's choices survive a failure and the
    // second ok() below succeeds without toggling again.
    EXPECT_EQ(LinkingStatus::Open, s.status());
    EXPECT_EQ(-1, key.k.scalar("select torf from tmp1 where srn = ?", {key.square}));
    key.k.exec("drop trigger inject");
    s.ok();
    // After the retry, red, Square and round are linked in the order of their example record
    // numbers, behind Quince's untouched link.
    EXPECT_EQ("colour.light>Quince/0 colour.red>Apple/0 Shape.Square>Apple/0 Shape.round>Apple/0",
              key.links());
}

}  // namespace
