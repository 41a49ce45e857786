// Record lists: moves and end tests, count, bookmarks, add / edit / delete of
// the current record, requery and the empty list, over the key's own lists.
#include "keydb/record_list.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

using tarsel::keydb::KeyDatabase;
using tarsel::keydb::KeyError;
using tarsel::keydb::RecordList;
using tarsel::keydb::SqlValue;
using tarsel::testing::TempDir;

namespace {

// Gives each test a new key of its own. The helpers write rows with plain SQL, past any open list,
// so tests can also use them to change the key behind a list's back. The static readers differ in
// their effect: titles and titlesFromHere move the list, linkOrder does not.
class RecordListTest : public ::testing::Test {
protected:
    void SetUp() override { db = KeyDatabase::create(dir / "k.mdb"); }

    std::int64_t addInfo(bool question, const std::string& title) {
        // Questions are stored with which = -1 and solutions with 0. The value is built as a
        // 64-bit integer because that is the integer type the tests read back out of SqlValue.
        db->exec("insert into info (which, title) values (?, ?)",
                 {std::int64_t{question ? -1 : 0}, title});
        // Must be read before the next insert on this connection, which would replace it.
        return db->lastInsertRowid();
    }
    std::int64_t addLink(std::int64_t qst, std::int64_t sub, std::int64_t sol) {
        db->exec("insert into link (qst, sub, sol) values (?, ?, ?)", {qst, sub, sol});
        return db->lastInsertRowid();
    }

    // The titles from the current record to the end, by moveNext.
    static std::string titlesFromHere(RecordList& list) {
        std::string out;
        // Leaves the list at its end. A caller that needs a current record afterwards has to move
        // first.
        for (; !list.eof(); list.moveNext()) {
            if (!out.empty()) out += ",";
            out += list.textField("title");
        }
        return out;
    }
    static std::string titles(RecordList& list) {
        list.moveFirst();
        return titlesFromHere(list);
    }
    // Keys of every position, read without moving.
    static std::string linkOrder(RecordList& list) {
        std::string out;
        for (int i = 0; i < list.recordCount(); ++i) {
            // Column 0 of a link row is its record number, so columns 1 to 3 are question, example
            // and solution. at() throws on the empty row that rowAt gives for a position without a
            // record.
            std::vector<SqlValue> row = list.rowAt(i);
            if (!out.empty()) out += " ";
            out += std::to_string(std::get<std::int64_t>(row.at(1))) + "/" +
                   std::to_string(std::get<std::int64_t>(row.at(2))) + "/" +
                   std::to_string(std::get<std::int64_t>(row.at(3)));
        }
        return out;
    }

    // Declared before db so that it is destroyed after it, with the key already closed.
    TempDir dir;
    std::unique_ptr<KeyDatabase> db;
};

TEST_F(RecordListTest, QuestionsInTitleOrderIgnoringCase) {
    addInfo(true, "pine");
    addInfo(false, "a solution");
    addInfo(true, "Beech");
    addInfo(true, "alder");
    addInfo(true, "Äsch");
    auto list = RecordList::openQuery(*db, "qstset");
    EXPECT_EQ(4, list->recordCount());
    // By bytes, Beech would come first and Äsch last. The expected order folds case and sorts Ä
    // with a, so Äsch falls between alder and Beech.
    EXPECT_EQ("alder,Äsch,Beech,pine", titles(*list));
    auto sols = RecordList::openQuery(*db, "solset");
    EXPECT_EQ("a solution", titles(*sols));
}

TEST_F(RecordListTest, MovesAndEndTests) {
    addInfo(true, "a");
    addInfo(true, "b");
    addInfo(true, "c");
    auto list = RecordList::openQuery(*db, "qstset");
    EXPECT_EQ(0, list->position());  // the first record is current on open
    EXPECT_FALSE(list->bof());
    EXPECT_FALSE(list->eof());

    // The list has one place before the first record, position -1, and one behind the last.
    // Neither has a current record, so key() throws there, and a move back inwards lands on the
    // nearest record.
    list->movePrevious();
    EXPECT_TRUE(list->bof());
    EXPECT_EQ(-1, list->position());
    EXPECT_THROW(list->key(), KeyError);
    list->moveNext();
    EXPECT_EQ("a", list->textField("title"));

    list->moveLast();
    EXPECT_EQ("c", list->textField("title"));
    list->moveNext();
    EXPECT_TRUE(list->eof());
    list->moveNext();  // stays at the end
    EXPECT_TRUE(list->eof());
    list->movePrevious();
    EXPECT_EQ("c", list->textField("title"));

    list->moveTo(1);
    EXPECT_EQ("b", list->textField("title"));
    // With three records, 3 is the place behind the last one. Targets further out are not errors:
    // -5 is treated as the place before the first.
    list->moveTo(3);
    EXPECT_TRUE(list->eof());
    list->moveTo(-5);
    EXPECT_TRUE(list->bof());
}

TEST_F(RecordListTest, EmptyListIsAtBothEnds) {
    auto list = RecordList::openQuery(*db, "lnkset");
    EXPECT_EQ(0, list->recordCount());
    EXPECT_TRUE(list->bof());
    EXPECT_TRUE(list->eof());
    // Moves on an empty list do nothing and do not throw, so callers may move without checking the
    // count.
    list->moveFirst();
    list->moveLast();
    list->moveNext();
    list->movePrevious();
    EXPECT_TRUE(list->bof() && list->eof());
    EXPECT_EQ(-1, list->position());
    EXPECT_THROW(list->field("qst"), KeyError);
    EXPECT_THROW(list->bookmark(), KeyError);
    // Reading by position answers with an empty row where there is no record, while field() and
    // bookmark() throw because they need a current one.
    EXPECT_TRUE(list->rowAt(0).empty());
}

TEST_F(RecordListTest, BookmarkRestoresTheRecord) {
    addInfo(true, "a");
    std::int64_t b = addInfo(true, "b");
    addInfo(true, "c");
    auto list = RecordList::openQuery(*db, "qstset");
    list->moveTo(1);
    RecordList::Bookmark mark = list->bookmark();
    // A bookmark is the record number and not the position, so it names the same record wherever
    // that stands in the list.
    EXPECT_EQ(b, mark);
    list->moveLast();
    EXPECT_TRUE(list->setBookmark(mark));
    EXPECT_EQ(1, list->position());
    EXPECT_EQ("b", list->textField("title"));
    // An unknown bookmark is reported by the return value and leaves the current record where it
    // was, here at position 1.
    EXPECT_FALSE(list->setBookmark(9999));
    EXPECT_EQ(1, list->position());
}

TEST_F(RecordListTest, AddEditDeleteGoToTheTable) {
    addInfo(true, "b");
    addInfo(true, "d");
    auto list = RecordList::openQuery(*db, "qstset");

    // The new record becomes the current one at once. It is written to info but stands last,
    // although its title sorts first.
    std::int64_t k = list->add({{"which", std::int64_t{-1}}, {"title", std::string("a")}});
    EXPECT_EQ(k, list->key());
    EXPECT_EQ(2, list->position());  // appended until requery
    EXPECT_EQ(3, list->recordCount());
    EXPECT_EQ("b,d,a", titles(*list));
    EXPECT_EQ(1, db->scalar("select count(*) from info where title = 'a' and which = -1"));

    list->moveTo(1);
    // Only the named field is written. The record was d and keeps its place at position 1.
    list->edit({{"title", std::string("c")}});
    EXPECT_EQ("c", list->textField("title"));
    EXPECT_EQ(1, db->scalar("select count(*) from info where title = 'c'"));

    list->moveFirst();
    list->deleteCurrent();
    EXPECT_EQ(2, list->recordCount());
    EXPECT_EQ(-1, list->position());  // no current record until the next move
    EXPECT_FALSE(list->eof());
    EXPECT_THROW(list->field("title"), KeyError);
    // After b is deleted the list holds c and a. Moving on must land on c at position 0; a move
    // that counted on from the old place would skip it.
    list->moveNext();
    EXPECT_EQ("c", list->textField("title"));  // the record after the deleted one
    EXPECT_EQ(0, db->scalar("select count(*) from info where title = 'b'"));

    // Brings the appended record into its sorted place: c,a becomes a,c.
    list->requery();
    EXPECT_EQ("a,c", titles(*list));
}

TEST_F(RecordListTest, DeletingTheLastRecordLeavesEndAndEmpty) {
    addInfo(true, "a");
    addInfo(true, "b");
    auto list = RecordList::openQuery(*db, "qstset");
    // Deletes b, the last of two, so the next move finds nothing behind it and reaches the end.
    // Moving back gives a, and deleting that leaves an empty list, which is at both ends again.
    list->moveLast();
    list->deleteCurrent();
    list->moveNext();
    EXPECT_TRUE(list->eof());
    list->movePrevious();
    list->deleteCurrent();
    EXPECT_EQ(0, list->recordCount());
    EXPECT_TRUE(list->bof() && list->eof());
}

TEST_F(RecordListTest, OverlongTitleIsRefusedAndTheListUnchanged) {
    addInfo(true, "a");
    auto list = RecordList::openQuery(*db, "qstset");
    // One character over the limit of 40. A refused edit keeps the old title readable, and a
    // refused add leaves no row behind in the list.
    EXPECT_THROW(list->edit({{"title", std::string(41, 'x')}}), KeyError);
    EXPECT_EQ("a", list->textField("title"));
    EXPECT_THROW(list->add({{"title", std::string(41, 'x')}}), KeyError);
    EXPECT_EQ(1, list->recordCount());
}

TEST_F(RecordListTest, RequerySeesChangesMadeElsewhere) {
    addInfo(true, "b");
    auto list = RecordList::openQuery(*db, "qstset");
    addInfo(true, "a");
    // Which records belong to the list is fixed when it is opened or requeried, so the row added
    // by other means is not counted yet.
    EXPECT_EQ(1, list->recordCount());
    list->requery();
    EXPECT_EQ(2, list->recordCount());
    // requery makes the first record current, wherever the list stood.
    EXPECT_EQ(0, list->position());
    EXPECT_EQ("a,b", titles(*list));
}

TEST_F(RecordListTest, FieldsChangedElsewhereReadCurrent) {
    // What a run step does under an open window: the current record's state
    // changes through another statement; reading it again, without moving,
    // gives the new value (the list keeps no stale copy of the row).
    const std::int64_t s = addInfo(false, "s");
    auto list = RecordList::openQuery(*db, "solset");
    EXPECT_EQ(0, list->intField("answ1"));
    db->exec("update info set answ1 = 2 where recno = ?", {s});
    EXPECT_EQ(2, list->intField("answ1"));
    // Column 3 of an info row is answ1, after recno, which and title. Reading by position sees the
    // new value too, so only the membership and order of the list are fixed, not the fields.
    EXPECT_EQ(2, std::get<std::int64_t>(list->rowAt(0).at(3)));
}

TEST_F(RecordListTest, ExamplesOfOneOwnerByText) {
    std::int64_t q = addInfo(true, "q");
    std::int64_t other = addInfo(true, "other");
    // parent is the example whose branch the new one belongs to, written to lnkno, and 0 means the
    // top level. owner is the question on every level.
    auto addSub = [&](std::int64_t owner, std::int64_t parent, const std::string& text) {
        db->exec("insert into subi (subno, lnkno, text) values (?, ?, ?)", {owner, parent, text});
        return db->lastInsertRowid();
    };
    std::int64_t red = addSub(q, 0, "red");
    addSub(q, 0, "Blue");
    addSub(q, red, "dark red");  // in red's branch, not top level
    addSub(other, 0, "green");
    auto list = RecordList::openQuery(*db, "subset", {{"srn", q}});
    std::string texts;
    for (list->moveFirst(); !list->eof(); list->moveNext()) texts += list->textField("text") + ";";
    // Both filters show here: dark red is left out because its lnkno is red's number, green
    // because it has another owner. Blue before red is also byte order, so this list does not test
    // case.
    EXPECT_EQ("Blue;red;", texts);
    EXPECT_THROW(RecordList::openQuery(*db, "subset"), KeyError);  // srn not given
}

TEST_F(RecordListTest, LinksByQuestionThenExample) {
    // Inserted out of order on purpose. Two links share question 10 and example 102, and they come
    // out as 7 before 9, in the order they were added.
    addLink(20, 202, 7);
    addLink(10, 102, 7);
    addLink(20, 201, 8);
    addLink(10, 101, 8);
    addLink(10, 102, 9);
    auto list = RecordList::openQuery(*db, "lnkset");
    EXPECT_EQ(5, list->recordCount());
    EXPECT_EQ("10/101/8 10/102/7 10/102/9 20/201/8 20/202/7", linkOrder(*list));
    list->moveLast();
    EXPECT_EQ(202, list->intField("sub"));
}

TEST_F(RecordListTest, LinkListBookmarksAndEditsAcrossQuestions) {
    std::int64_t a = addLink(10, 101, 7);
    addLink(20, 201, 7);
    std::int64_t c = addLink(30, 301, 7);
    auto list = RecordList::openQuery(*db, "lnkset");
    // A bookmark into a question not read yet.
    EXPECT_TRUE(list->setBookmark(c));
    EXPECT_EQ(2, list->position());

    // A link moved to another question stays where it was until requery.
    list->moveFirst();
    EXPECT_EQ(a, list->key());
    // Question 30 would sort this link behind 20/201, but an edit does not move it. Position 0
    // stays valid for a caller that is walking the list.
    list->edit({{"qst", std::int64_t{30}}});
    EXPECT_EQ("30/101/7 20/201/7 30/301/7", linkOrder(*list));
    std::int64_t d = list->add(
        {{"qst", std::int64_t{20}}, {"sub", std::int64_t{200}}, {"sol", std::int64_t{8}}});
    EXPECT_EQ(d, list->key());
    EXPECT_EQ("30/101/7 20/201/7 30/301/7 20/200/8", linkOrder(*list));
    // Now both changes take their places: the added 20/200 comes first, and the edited 30/101 goes
    // before 30/301.
    list->requery();
    EXPECT_EQ("20/200/8 20/201/7 30/101/7 30/301/7", linkOrder(*list));

    // Position 1 is 20/201/7. After its deletion the next record is 30/101/7. Three links plus one
    // added minus one deleted leaves three, in the list and in the table.
    list->moveTo(1);
    list->deleteCurrent();
    list->moveNext();
    EXPECT_EQ(30, list->intField("qst"));
    EXPECT_EQ(3, list->recordCount());
    EXPECT_EQ(3, db->scalar("select count(*) from link"));
}

// More questions than the link list counts at one step: positions are read
// far from both ends, in scrambled order, and a bookmark points into the part
// not counted yet.
TEST_F(RecordListTest, LargeLinkListReadsAnyPositionInOrder) {
    // Makes 2000 links over 500 questions. 7919 and 500 have no common factor, so each run of 500
    // values of i meets every question once: i = 0, 1, 2 gives questions 1, 420, 339. Each
    // question gets four links, and the first and last of them share an example, since 1500 is a
    // multiple of 3. Such pairs are ordered by record number only.
    db->exec(
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < 1999) "
        "insert into link (qst, sub, sol) select 1 + (i * 7919) % 500, 1000 + i % 3, i from n");
    std::vector<std::int64_t> expected;
    // Builds the expected order by a separate query, with recno last so that links of the same
    // question and example have one fixed order.
    auto st = db->prepare("select recno from link order by qst, sub, recno");
    while (st->executeStep()) expected.push_back(st->getColumn(0).getInt64());

    auto list = RecordList::openQuery(*db, "lnkset");
    ASSERT_EQ(2000, list->recordCount());
    list->moveLast();
    EXPECT_EQ(expected.back(), list->key());
    list->moveFirst();
    EXPECT_EQ(expected.front(), list->key());

    // A second list is used because the first has already been to both ends. This one has to find
    // record 1234 straight after opening.
    auto fresh = RecordList::openQuery(*db, "lnkset");
    EXPECT_TRUE(fresh->setBookmark(expected[1234]));
    EXPECT_EQ(1234, fresh->position());
    EXPECT_FALSE(fresh->setBookmark(99999));

    for (int step = 0; step < 2000; ++step) {
        // 1237 and 2000 have no common factor, so the loop reads every position exactly once, in
        // jumps: 1000, 237, 1474 and so on.
        int p = (step * 1237 + 1000) % 2000;
        std::vector<SqlValue> row = list->rowAt(p);
        ASSERT_FALSE(row.empty()) << p;
        ASSERT_EQ(expected[p], std::get<std::int64_t>(row[0])) << p;
    }
    EXPECT_EQ(2000, list->recordCount());
}

TEST_F(RecordListTest, AdHocSelectOverAScratchTable) {
    db->exec(
        "create table tmp1 (torf integer, qrn integer, srn integer primary key, "
        "title text, text text)");
    db->exec("insert into tmp1 values (0, 5, 3, 'q', 'x'), (-1, 5, 1, 'q', 'y')");
    // The table and its key column are passed along with the select, since the list needs them to
    // write edits back to the right row.
    auto list = RecordList::openSelect(*db, "tmp1", "srn", "select * from tmp1 order by srn");
    EXPECT_EQ(2, list->recordCount());
    // The rows were inserted with srn 3 first. The select sorts by srn, so the row with srn 1 and
    // torf -1 is current on opening.
    EXPECT_EQ(1, list->key());
    EXPECT_EQ(-1, list->intField("torf"));
    list->edit({{"torf", std::int64_t{0}}});
    EXPECT_EQ(0, db->scalar("select torf from tmp1 where srn = 1", {}, 99));
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((std::vector<std::string>{"torf", "qrn", "srn", "title", "text"}),
              list->columnNames());
    EXPECT_THROW(list->field("nonesuch"), KeyError);
}

TEST_F(RecordListTest, OnlyListQueriesOpenAsLists) {
    // A name that cannot be opened as a list is an error at once, so a caller never gets an empty
    // list in place of a wrong name.
    EXPECT_THROW(RecordList::openQuery(*db, "zero_l"), KeyError);
    EXPECT_THROW(RecordList::openQuery(*db, "nonesuch"), KeyError);
}

}  // namespace
