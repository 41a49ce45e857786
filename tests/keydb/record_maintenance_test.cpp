// Adding, editing and deleting questions, solutions, examples and links.
#include "keydb/record_maintenance.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace keydb = tarsel::keydb;
using keydb::Blob;
using keydb::DeleteCounts;
using keydb::KeyDatabase;
using keydb::KeyError;
using keydb::RecordKind;
using tarsel::testing::TempDir;

namespace {

// Every row of the given tables, one line per row, fields separated by '|'.
std::string dumpRows(KeyDatabase& db, std::string_view select) {
    // Each row ends in a line break, the last one too, and the expected strings in the tests have
    // to match that. Columns are read as text, so a select should pass binary ones through hex().
    std::string out;
    auto st = db.prepare(select);
    while (st->executeStep()) {
        for (int i = 0; i < st->getColumnCount(); ++i) {
            if (i) out += '|';
            out += st->getColumn(i).getString();
        }
        out += '\n';
    }
    return out;
}

// The whole key as text, so a failed operation can be shown to change nothing.
std::string dumpKey(KeyDatabase& db) {
    std::string out;
    // The table names come first so that a scratch table left behind also counts as a change.
    for (const std::string& t : db.tableNames()) out += t + ' ';
    out += '\n';
    out += dumpRows(db, "select * from info order by recno");
    out +=
        dumpRows(db, "select recno, subno, lnkgo, lnkno, text, hex(pict) from subi order by recno");
    out += dumpRows(db, "select * from link order by recno");
    return out;
}

// A small key:
//   question Colour: red, green; green's branch: light, dark; dark's: olive
//   question Shape: round, square
//   solution Apple: its own example sweet, whose branch holds very sweet
//   solution Pear
//   links: Colour.red>Apple Colour.light>Pear Colour.olive>Apple
//          Shape.round>Apple Shape.square>Pear
struct SampleKey {
    // Declaration order is initialisation order, and the initialisers depend on it: k needs db,
    // examples need their owners, branch examples need their parents, and links need all of them.
    // It also fixes the record numbers, and with them the order in which examples(), titles() and
    // links() list things.
    TempDir dir;
    std::unique_ptr<KeyDatabase> db = KeyDatabase::create(dir / "k.mdb");
    KeyDatabase& k = *db;
    std::int64_t colour = keydb::addTitle(k, RecordKind::Question, "Colour");
    std::int64_t shape = keydb::addTitle(k, RecordKind::Question, "Shape");
    std::int64_t apple = keydb::addTitle(k, RecordKind::Solution, "Apple");
    std::int64_t pear = keydb::addTitle(k, RecordKind::Solution, "Pear");
    std::int64_t red = keydb::addExample(k, colour, "red", {});
    std::int64_t green = keydb::addExample(k, colour, "green", {});
    std::int64_t light = keydb::addBranchExample(k, green, "light", {});
    std::int64_t dark = keydb::addBranchExample(k, green, "dark", {});
    std::int64_t olive = keydb::addBranchExample(k, dark, "olive", {});
    std::int64_t round = keydb::addExample(k, shape, "round", {});
    std::int64_t square = keydb::addExample(k, shape, "square", {});
    std::int64_t sweet = keydb::addExample(k, apple, "sweet", {});
    std::int64_t verySweet = keydb::addBranchExample(k, sweet, "very sweet", {});
    // link() is a member function called while the object is still being built. This works because
    // k and the ids it uses are declared above it.
    std::int64_t link1 = link(colour, red, apple);
    std::int64_t link2 = link(colour, light, pear);
    std::int64_t link3 = link(colour, olive, apple);
    std::int64_t link4 = link(shape, round, apple);
    std::int64_t link5 = link(shape, square, pear);

    std::int64_t link(std::int64_t q, std::int64_t s, std::int64_t sol) {
        // Writes the row directly, so a link can be set up without depending on the functions
        // under test.
        k.exec("insert into link (qst, sub, sol) values (?, ?, ?)", {q, s, sol});
        return k.lastInsertRowid();
    }
    // Links as question.example>solution, by record number; "?" for a
    // reference to a row that is gone.
    std::string links() {
        std::string out;
        // Outer joins keep a link whose question, example or solution is missing. With inner joins
        // such a row would vanish from the text, and a delete that left it behind would look
        // complete.
        auto st = k.prepare(
            "select coalesce(q.title, '?'), coalesce(s.text, '?'), coalesce(o.title, '?')"
            " from link l left join info q on q.recno = l.qst left join subi s on s.recno = l.sub"
            " left join info o on o.recno = l.sol order by l.recno");
        while (st->executeStep()) {
            if (!out.empty()) out += ' ';
            out += st->getColumn(0).getString() + '.' + st->getColumn(1).getString() + '>' +
                   st->getColumn(2).getString();
        }
        return out;
    }
    std::string examples() { return joined("select text from subi order by recno"); }
    std::string titles() { return joined("select title from info order by recno"); }
    // Takes the first column only. An empty value still gets its comma except at the start, so a
    // leading empty title cannot be told from none.
    std::string joined(std::string_view select) {
        std::string out;
        auto st = k.prepare(select);
        while (st->executeStep()) {
            if (!out.empty()) out += ",";
            out += st->getColumn(0).getString();
        }
        return out;
    }
    std::int64_t field(std::string_view column, std::int64_t recno) {
        // The column name is joined into the text because SQL parameters can stand for values but
        // not for names. The record number is bound as usual.
        return k.scalar("select " + std::string(column) + " from subi where recno = ?", {recno});
    }
};

std::string hex(const Blob& b) {
    // Capitals, to match what SQLite's hex() returns: the bytes 9, 9 give 0909 and 0x89 gives 89.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// n counts copies of s and not bytes, so 40 copies of a two-byte character make 80 bytes.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// --- titles ---------------------------------------------------------------

TEST(Titles, AddWritesKindTitleAndZeroStates) {
    TempDir dir;
    auto db = KeyDatabase::create(dir / "k.mdb");
    std::int64_t q = keydb::addTitle(*db, RecordKind::Question, "Colour");
    std::int64_t s = keydb::addTitle(*db, RecordKind::Solution, "Apple");
    // The two trailing zeros are the answer states of a new record. Question and solution go into
    // the same table and differ in the second column, -1 or 0.
    EXPECT_EQ(std::to_string(q) + "|-1|Colour|0|0\n" + std::to_string(s) + "|0|Apple|0|0\n",
              dumpRows(*db, "select * from info order by recno"));
}

TEST(Titles, EditChangesOnlyThatTitle) {
    SampleKey key;
    keydb::editTitle(key.k, key.shape, "Outline");
    EXPECT_EQ("Colour,Outline,Apple,Pear", key.titles());
    // An unknown record number is an error. A plain update would match no row and report nothing.
    EXPECT_THROW(keydb::editTitle(key.k, 999, "x"), KeyError);
}

TEST(Titles, LengthRuleCountsCharacters) {
    struct Case {
        std::string title;
        bool accepted;
    } cases[] = {
        {"", true},
        {repeat("a", 40), true},
        {repeat("a", 41), false},
        {repeat("\xC3\xA9", 40), true},  // 40 characters, 80 bytes
        {repeat("\xC3\xA9", 41), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new key for every case, so that the dump taken next holds nothing from an earlier one.
        SampleKey key;
        const std::string before = dumpKey(key.k);
        if (c.accepted) {
            std::int64_t q = keydb::addTitle(key.k, RecordKind::Question, c.title);
            // Adding and editing must accept the same titles, so both are tried. The check below
            // reads back the added one.
            keydb::editTitle(key.k, key.colour, c.title);
            EXPECT_EQ(c.title,
                      key.joined("select title from info where recno = " + std::to_string(q)));
            continue;
        }
        // The plus sign turns each lambda into a plain function pointer. Without it the two would
        // have different types, and the braced list could not be looped over.
        for (auto write :
             {+[](SampleKey&k, const std::string&t) {
                  keydb::addTitle(k.k, RecordKind::Solution, t);
              },
              +[](SampleKey&k, const std::string&t) { keydb::editTitle(k.k, k.colour, t); }}) {
            try {
                write(key, c.title);
                // Reached only when nothing was thrown. It records the failure and lets the
                // remaining cases run.
                ADD_FAILURE() << "accepted";
            } catch (const KeyError& e) {
                EXPECT_NE(std::string(e.what()).find("A title may have at most 40 characters"),
                          std::string::npos)
                    << e.what();
            }
            // Compared after each refused write, so neither the add nor the edit may leave a
            // trace.
            EXPECT_EQ(before, dumpKey(key.k));
        }
    }
}

// --- pictures -------------------------------------------------------------

std::uint32_t crc32(const unsigned char* p, size_t n) {
    // The CRC-32 that PNG uses, one bit at a time. The low bit of c is spread into a mask of all
    // ones or all zeros, so the polynomial is applied only when that bit was set. The register
    // starts as all ones and is inverted at the end; without both steps the result would not match
    // the stored sums.
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int b = 0; b < 8; ++b) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::uint32_t be32(const unsigned char* p) {
    // Each byte is widened before it is shifted. As a plain int, a top byte of 0x80 or more would
    // be shifted into the sign bit. The bytes 0, 0, 0, 13 give 13.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

TEST(Pictures, BlankIsAValidOneByOneWhitePng) {
    // Takes the picture apart by hand, so the test needs no image library: signature, then chunk
    // by chunk with length and checksum, then the header fields and the compressed pixel data.
    const Blob png = keydb::blankPicture();
    ASSERT_EQ(Blob({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}),
              Blob(png.begin(), png.begin() + 8));
    std::string chunks;
    Blob ihdr, idat;
    // A chunk is four bytes of length, four of type, the data and four of checksum, so the
    // smallest takes 12 bytes. Starting at 8, the header with 13 data bytes leads to 33, the pixel
    // data with 15 to 60, and the empty end chunk to 72.
    for (size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t len = be32(&png[at]);
        // Must come before the reads below, which trust len. A wrong length ends the test here
        // instead of reading past the picture.
        ASSERT_LE(at + 12 + len, png.size());
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        // The checksum covers the type and the data but not the length field, so it starts at at +
        // 4 and runs over 4 + len bytes.
        EXPECT_EQ(crc32(&png[at + 4], 4 + len), be32(&png[at + 8 + len])) << type;
        Blob data(png.begin() + at + 8, png.begin() + at + 8 + len);
        if (type == "IHDR") ihdr = data;
        if (type == "IDAT") idat = data;
        chunks += type + ' ';
        at += 12 + len;
    }
    EXPECT_EQ("IHDR IDAT IEND ", chunks);
    // 1 x 1, 8 bits per sample, RGB, no interlace.
    EXPECT_EQ(Blob({0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}), ihdr);
    // zlib stream with one stored block: filter byte 0, then a white pixel.
    ASSERT_EQ(15u, idat.size());
    // The block length is stored low byte first: 04 00 is 4, and FB FF is its bitwise complement.
    // The last four bytes are the filter byte and the three colour samples.
    EXPECT_EQ(Blob({0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}),
              Blob(idat.begin(), idat.begin() + 11));
    // The two header bytes read as one number must divide by 31: 0x7801 is 30721, which is 31
    // times 991.
    EXPECT_EQ(0u, (0x78u * 256 + 0x01u) % 31);  // zlib header check
    // The low half is 1 plus the sum of the bytes, 1 + 3 * 255 = 766 or 0x02FE. The high half adds
    // up the running low half after each byte: 1 + 256 + 511 + 766 = 1534 or 0x05FE.
    EXPECT_EQ(0x05FE02FEu, be32(&idat[11]));    // adler32 of 00 FF FF FF
}

TEST(Pictures, EmptyIsStoredAsBlankOthersAsGiven) {
    EXPECT_EQ(keydb::blankPicture(), keydb::storedPicture({}));
    // Three bytes that are no picture are kept as they are, so the function replaces empty input
    // only and does not check the format.
    EXPECT_EQ(Blob({1, 2, 3}), keydb::storedPicture({1, 2, 3}));
}

// --- examples -------------------------------------------------------------

TEST(Examples, TopLevelExampleFields) {
    SampleKey key;
    const Blob pict = {0x89, 'P', 'N', 'G', 7};
    std::int64_t e = keydb::addExample(key.k, key.shape, "oval", pict);
    // The two zeros are lnkgo and lnkno: a new top-level example opens no branch and stands in
    // none.
    EXPECT_EQ(std::to_string(e) + "|" + std::to_string(key.shape) + "|0|0|oval|89504E4707\n",
              dumpRows(key.k,
                       "select recno, subno, lnkgo, lnkno, text, hex(pict) from subi "
                       "where recno = " +
                           std::to_string(e)));
    // An example added without a picture stores the blank one.
    EXPECT_EQ(1, key.k.scalar("select pict = ? from subi where recno = ?",
                              {keydb::blankPicture(), key.red}));
}

TEST(Examples, BranchExampleFields) {
    SampleKey key;
    const std::int64_t before = key.k.scalar("select count(*) from subi");
    // Changes two rows in one call: it inserts the child and marks round, which had no branch
    // until now, as a parent.
    std::int64_t child = keydb::addBranchExample(key.k, key.round, "perfectly round", {});
    EXPECT_EQ(before + 1, key.k.scalar("select count(*) from subi"));
    // A parent carries its own record number in lnkgo, and its children carry the same number in
    // lnkno. That shared value is what joins a branch to its parent.
    EXPECT_EQ(key.round, key.field("lnkgo", key.round));  // the parent opens a branch
    EXPECT_EQ(key.round, key.field("lnkno", child));
    // The caller passes only the parent, so the owner has to be taken over from the parent's row.
    EXPECT_EQ(key.shape, key.field("subno", child));
    EXPECT_EQ(0, key.field("lnkgo", child));
    EXPECT_EQ(1, key.k.scalar("select pict = ? from subi where recno = ?",
                              {keydb::blankPicture(), child}));
    // Levels below the first carry the same owner.
    EXPECT_EQ(key.colour, key.field("subno", key.olive));
    EXPECT_EQ(key.dark, key.field("lnkno", key.olive));
}

TEST(Examples, BranchOfMissingParentWritesNothing) {
    SampleKey key;
    // The dump covers the parent side too: no lnkgo may be set and no child inserted when the
    // parent does not exist.
    const std::string before = dumpKey(key.k);
    EXPECT_THROW(keydb::addBranchExample(key.k, 999, "x", {}), KeyError);
    EXPECT_EQ(before, dumpKey(key.k));
}

TEST(Examples, AddToMissingOwnerIsRefused) {
    SampleKey key;
    // Without this check the example would be stored under an owner that does not exist, and no
    // question or solution would ever list it.
    EXPECT_THROW(keydb::addExample(key.k, 999, "x", {}), KeyError);
}

TEST(Examples, EditSetsTextAndPicture) {
    SampleKey key;
    keydb::editExample(key.k, key.red, "crimson", {9, 9});
    // An empty picture on an edit sets the blank one. It does not mean that the old picture is
    // kept, so a caller that changes only the text must pass the present picture again.
    keydb::editExample(key.k, key.green, "lime", {});
    EXPECT_EQ("crimson|0909\nlime|" + hex(keydb::blankPicture()) + "\n",
              dumpRows(key.k, "select text, hex(pict) from subi where recno in (" +
                                  std::to_string(key.red) + "," + std::to_string(key.green) +
                                  ") order by recno"));
    EXPECT_EQ(key.green, key.field("lnkgo", key.green));  // the branch stays
    EXPECT_THROW(keydb::editExample(key.k, 999, "x", {}), KeyError);
}

TEST(Examples, TextLengthRule) {
    SampleKey key;
    EXPECT_NO_THROW(keydb::addExample(key.k, key.shape, repeat("x", 255), {}));
    // Taken after the accepted example of 255 characters, which is part of the state the refused
    // writes must leave alone.
    const std::string before = dumpKey(key.k);
    // All three ways to write an example text are tried, since each has to apply the limit of its
    // own accord.
    for (auto write :
         {+[](SampleKey& k) { keydb::addExample(k.k, k.shape, repeat("x", 256), {}); },
          +[](SampleKey& k) { keydb::addBranchExample(k.k, k.square, repeat("x", 256), {}); },
          +[](SampleKey& k) { keydb::editExample(k.k, k.red, repeat("x", 256), {}); }}) {
        try {
            write(key);
            ADD_FAILURE() << "accepted";
        } catch (const KeyError& e) {
            EXPECT_NE(std::string(e.what()).find("at most 255 characters"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(before, dumpKey(key.k));  // a refused branch add leaves lnkgo too
    }
}

// --- deletes --------------------------------------------------------------

TEST(Deletes, Cascades) {
    struct Case {
        const char* name;
        // Each case performs one delete on a new sample key. The three strings after it list
        // everything that must remain, so a row deleted too many fails the case just as one
        // deleted too few.
        DeleteCounts (*run)(SampleKey&);
        const char* examples;
        const char* links;
        const char* titles;
        // In the order examples, links, titles. Deleting green gives 4, 2, 0: green, light, dark
        // and olive go, with the links of light and olive. Deleting Colour gives 5, 3, 1. Deleting
        // Apple gives 2, 3, 1: sweet and very sweet are its own examples, while its three links
        // point to examples of questions, which stay. A record that is gone already gives zeros
        // and no error.
        DeleteCounts counts;
    } cases[] = {
        {"example with a two-level branch",
         [](SampleKey& k) { return keydb::deleteExample(k.k, k.green); },
         "red,round,square,sweet,very sweet",
         "Colour.red>Apple Shape.round>Apple Shape.square>Pear",
         "Colour,Shape,Apple,Pear",
         {4, 2, 0}},
        {"example on the second branch level",
         [](SampleKey& k) { return keydb::deleteExample(k.k, k.olive); },
         "red,green,light,dark,round,square,sweet,very sweet",
         "Colour.red>Apple Colour.light>Pear Shape.round>Apple Shape.square>Pear",
         "Colour,Shape,Apple,Pear",
         {1, 1, 0}},
        {"top-level example without branch",
         [](SampleKey& k) { return keydb::deleteExample(k.k, k.square); },
         "red,green,light,dark,olive,round,sweet,very sweet",
         "Colour.red>Apple Colour.light>Pear Colour.olive>Apple Shape.round>Apple",
         "Colour,Shape,Apple,Pear",
         {1, 1, 0}},
        {"example that is gone already",
         [](SampleKey& k) { return keydb::deleteExample(k.k, 999); },
         "red,green,light,dark,olive,round,square,sweet,very sweet",
         "Colour.red>Apple Colour.light>Pear Colour.olive>Apple Shape.round>Apple "
         "Shape.square>Pear",
         "Colour,Shape,Apple,Pear",
         {0, 0, 0}},
        {"question: all levels, its links; the solutions keep their other links",
         [](SampleKey& k) { return keydb::deleteQuestion(k.k, k.colour); },
         "round,square,sweet,very sweet",
         "Shape.round>Apple Shape.square>Pear",
         "Shape,Apple,Pear",
         {5, 3, 1}},
        {"solution: its own examples, its links; the questions stay",
         [](SampleKey& k) { return keydb::deleteSolution(k.k, k.apple); },
         "red,green,light,dark,olive,round,square",
         "Colour.light>Pear Shape.square>Pear",
         "Colour,Shape,Pear",
         {2, 3, 1}},
        {"single link",
         [](SampleKey& k) {
             // deleteLink reports a plain number of links. It is wrapped here so that this case
             // fits the same table.
             return DeleteCounts{0, keydb::deleteLink(k.k, k.link3), 0};
         },
         "red,green,light,dark,olive,round,square,sweet,very sweet",
         "Colour.red>Apple Colour.light>Pear Shape.round>Apple Shape.square>Pear",
         "Colour,Shape,Apple,Pear",
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleKey key;
        // The counts come from the function itself and are checked separately from the rows left,
        // so a correct delete with a wrong report also fails.
        const DeleteCounts counts = c.run(key);
        EXPECT_EQ(c.examples, key.examples());
        EXPECT_EQ(c.links, key.links());
        EXPECT_EQ(c.titles, key.titles());
        EXPECT_EQ(c.counts.examples, counts.examples);
        EXPECT_EQ(c.counts.links, counts.links);
        EXPECT_EQ(c.counts.titles, counts.titles);
        // A delete must leave no tmp1 behind, because a linking session cannot open while a table
        // of that name exists.
        EXPECT_FALSE(key.k.tableExists("tmp1"));
    }
}

TEST(Deletes, OnlyBranchExampleGoneParentStillOpensBranch) {
    SampleKey key;
    keydb::deleteExample(key.k, key.olive);
    // A lnkgo other than 0 therefore does not prove that children exist. dark still counts as a
    // branch parent with nothing under it, and the linking session does not offer such an example.
    EXPECT_EQ(key.dark, key.field("lnkgo", key.dark));
    EXPECT_EQ(0, key.k.scalar("select count(*) from subi where lnkno = ?", {key.dark}));
}

TEST(Deletes, WrongKindOfRecordIsRefused) {
    SampleKey key;
    const std::string before = dumpKey(key.k);
    // Titles of both kinds share one table, so the record number alone does not tell them apart.
    // The kind must be checked before anything is removed.
    EXPECT_THROW(keydb::deleteQuestion(key.k, key.apple), KeyError);
    EXPECT_THROW(keydb::deleteSolution(key.k, key.colour), KeyError);
    // Unlike deleteExample, which reports zeros for a missing record, deleting a missing title is
    // an error.
    EXPECT_THROW(keydb::deleteQuestion(key.k, 999), KeyError);
    EXPECT_EQ(before, dumpKey(key.k));
}

TEST(Deletes, LeftoverTmp1IsNeitherNeededNorTouched) {
    SampleKey key;
    // Has a different shape from any working table a delete might want. The delete must still work
    // and must not drop it at the end.
    key.k.exec("create table tmp1 (recno integer)");
    keydb::deleteExample(key.k, key.green);
    EXPECT_EQ("red,round,square,sweet,very sweet", key.examples());
    EXPECT_TRUE(key.k.tableExists("tmp1"));
}

TEST(Deletes, FailureInTheMiddleLeavesTheKeyUnchanged) {
    struct Case {
        // Completes the create trigger statement below with the time, the action and the table. It
        // is chosen to hit a later step of the operation, so that earlier writes exist which have
        // to be undone. deleteSolution appears twice, stopped once at its examples and once at its
        // title.
        const char* trigger;  // makes the step after the first writes fail
        void (*run)(SampleKey&);
    } cases[] = {
        {"before delete on subi", [](SampleKey& k) { keydb::deleteExample(k.k, k.green); }},
        {"before delete on info", [](SampleKey& k) { keydb::deleteQuestion(k.k, k.colour); }},
        {"before delete on info", [](SampleKey& k) { keydb::deleteSolution(k.k, k.apple); }},
        {"before delete on subi", [](SampleKey& k) { keydb::deleteSolution(k.k, k.apple); }},
        {"before insert on subi",
         [](SampleKey& k) { keydb::addBranchExample(k.k, k.round, "x", {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        SampleKey key;
        const std::string before = dumpKey(key.k);
        // Created only now, after the sample key is filled, since a trigger on inserts into subi
        // would also stop the key's own examples. raise(abort) takes back just the failing
        // statement, so the operation needs a transaction around all of its steps for the dumps to
        // agree.
        key.k.exec(std::string("create temp trigger inject ") + c.trigger +
                   " begin select raise(abort, 'injected'); end");
        try {
            c.run(key);
            ADD_FAILURE() << "no failure";
        } catch (const KeyError& e) {
            // The engine's message reaches the caller unchanged, with nothing added before or
            // after it.
            EXPECT_STREQ("injected", e.what());
        }
        EXPECT_EQ(before, dumpKey(key.k));
    }
}

}  // namespace
