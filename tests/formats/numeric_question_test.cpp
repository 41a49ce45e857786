// Numeric questions in the key: the ranges an import cuts are recorded in the
// key's own table, a measured value picks the example whose range holds it,
// the key's check knows the table, compact, repair and the exports carry it,
// and a key without numeric questions has no such table.
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/temp_dir.h"
#include "delta_fixture.h"
#include "formats/csv_import.h"
#include "formats/delta_import.h"
#include "formats/file_bytes.h"
#include "formats/key_export.h"
#include "formats/numeric_ranges.h"
#include "formats/sdd_import.h"
#include "formats/web_export.h"
#include "keydb/example_ranges.h"
#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_file.h"

namespace tarsel::formats {
namespace {

namespace fs = std::filesystem;
using keydb::KeyDatabase;
using tarsel::testing::TempDir;

// Leaf length cut at 2.5, 3 and 5 mm; petals a multistate character.
const testing::DeltaFiles kNumeric = {
    "*CHARACTER TYPES 1,RN 2,UM\n",
    "*CHARACTER LIST\n#1. leaf length/ mm/\n#2. petals/ 1. white/ 2. red/\n",
    "*ITEM DESCRIPTIONS\n# A/ 1,1-2 2,1\n# B/ 1,3-4 2,2\n# C/ 1,5-8\n# D/ 1,2.5/6\n"};

// Shared start of most tests here: imports kNumeric and returns the key's path. The key lies in
// the caller's `tmp`, which must outlive every use of the path.
fs::path importNumeric(const TempDir& tmp) {
    importDelta(testing::writeDataSet(tmp, kNumeric), tmp / "key.mdb");
    return tmp / "key.mdb";
}

// `sql` must take one parameter, the recno, and select a text column first. A missing record gives
// "(none)", so it shows up in a failed comparison and does not stop the test.
std::string textOf(KeyDatabase& db, const char* sql, std::int64_t recno) {
    auto st = db.prepare(sql, {recno});
    return st->executeStep() ? st->getColumn(0).getString() : "(none)";
}

// The ranges of the key as "question: lo..hi" lines, by example order.
std::string describeRanges(KeyDatabase& db) {
    // A missing bound means the range is open on that side and prints as "-". Lines carry the
    // question's title instead of its recno, so two keys can be compared even if they number their
    // records differently.
    std::string out;
    for (const auto& r : keydb::readExampleRanges(db)) {
        out += textOf(db, "select title from info where recno = ?", r.question) + ": " +
               (r.lo ? numberText(*r.lo) : "-") + ".." + (r.hi ? numberText(*r.hi) : "-") + "\n";
    }
    return out;
}

TEST(NumericQuestionTest, TheKeyRecordsTheRangesAndAValuePicksItsExample) {
    TempDir tmp;
    auto db = KeyDatabase::open(importNumeric(tmp));
    // The cuts 2.5, 3 and 5 are the lowest values of D, B and C. A's 1 is the lowest of all and
    // makes no cut, so three cuts give four ranges.
    EXPECT_EQ("leaf length: -..2.5\nleaf length: 2.5..3\nleaf length: 3..5\nleaf length: 5..-\n",
              describeRanges(*db));
    const std::int64_t leaf = db->scalar("select recno from info where title = 'leaf length'");
    const std::int64_t petals = db->scalar("select recno from info where title = 'petals'");
    EXPECT_TRUE(keydb::isNumericQuestion(*db, leaf));
    EXPECT_FALSE(keydb::isNumericQuestion(*db, petals));
    // A value on each side of every boundary; a bound belongs to the range above it.
    const std::vector<std::pair<double, std::string>> cases = {
        {-10, "below 2.5 mm"}, {2.4999, "below 2.5 mm"},
        {2.5, "2.5–3 mm"},     {2.99, "2.5–3 mm"},
        {3, "3–5 mm"},         {4.99, "3–5 mm"},
        {5, "5 mm or more"},   {1e9, "5 mm or more"}};
    for (const auto& [value, text] : cases) {
        auto example = keydb::exampleHolding(*db, leaf, value);
        // The assertion must come first, because the next line dereferences the optional.
        ASSERT_TRUE(example) << value;
        EXPECT_EQ(text, textOf(*db, "select text from subi where recno = ?", *example)) << value;
    }
    // A question without ranges holds no value at all, even though the number 1 is a valid recno
    // or state number elsewhere.
    EXPECT_FALSE(keydb::exampleHolding(*db, petals, 1));
    // NaN compares false with every bound, so a test written as "not below lo and not at or above
    // hi" would wrongly put it in a range.
    EXPECT_FALSE(keydb::exampleHolding(*db, leaf, std::nan("")));
    EXPECT_TRUE(keydb::checkKey(*db).empty());
}

TEST(NumericQuestionTest, AKeyWithoutNumericQuestionsHasNoRangeTable) {
    TempDir tmp;
    importDelta(testing::writeDataSet(tmp, {"", "*CHARACTER LIST\n#1. c/ 1. a/ 2. b/\n",
                                            "*ITEM DESCRIPTIONS\n# A/ 1,1\n"}),
                tmp / "key.mdb");
    auto db = KeyDatabase::open(tmp / "key.mdb");
    EXPECT_FALSE(db->tableExists("example_range"));
    // Reading the ranges must cope with the missing table and give an empty list, not an SQL
    // error.
    EXPECT_TRUE(keydb::readExampleRanges(*db).empty());
}

TEST(NumericQuestionTest, TheCheckFindsRangesThatBreakTheRulesAndTheRepairRemovesThem) {
    TempDir tmp;
    const fs::path key = importNumeric(tmp);
    {
        auto db = KeyDatabase::open(key);
        // The ranges have consecutive recnos, so first + 1 is 2.5..3. Raising its upper bound to 4
        // makes it run into 3..5.
        const std::int64_t first = db->scalar("select min(recno) from example_range");
        // An overlap, bounds out of order, and a range of an example gone.
        db->exec("update example_range set hi = 4 where recno = ?", {first + 1});
        // This one row breaks two rules at once: no example 9999 exists for question 999, and 7 is
        // not below 6.
        db->exec("insert into example_range (recno, qst, lo, hi) values (9999, 999, 7, 6)");
        std::string problems;
        for (const auto& p : keydb::checkKey(*db)) problems += p.problem + "\n";
        // Four problems come from two edits: the inserted row gives the first two, and the overlap
        // is reported once for each of the two ranges it involves.
        EXPECT_EQ(
            "range of an example that is missing or of another question\n"
            "range whose lower bound is not below its upper bound\n"
            "range that overlaps another range of its question\n"
            "range that overlaps another range of its question\n",
            problems);
        keydb::removeInconsistentRows(*db);
        EXPECT_TRUE(keydb::checkKey(*db).empty());
        // Both overlapping ranges go, since nothing tells which of them is right. The gap left
        // from 2.5 to 5 is no problem to the check, which came back empty just above.
        EXPECT_EQ("leaf length: -..2.5\nleaf length: 5..-\n", describeRanges(*db));
    }
}

TEST(NumericQuestionTest, CompactAndRepairKeepTheRanges) {
    TempDir tmp;
    const fs::path key = importNumeric(tmp);
    // Declared outside the block so that the text survives it. Each block lets go of the open
    // database before the next call works on the file by its path.
    std::string before;
    {
        auto db = KeyDatabase::open(key);
        before = describeRanges(*db);
    }
    keydb::compactKeyFile(key);
    {
        auto db = KeyDatabase::open(key);
        EXPECT_EQ(before, describeRanges(*db));
    }
    keydb::repairKeyFile(key);
    auto db = KeyDatabase::open(key);
    EXPECT_EQ(before, describeRanges(*db));
    EXPECT_TRUE(keydb::checkKey(*db).empty());
}

// An exported numeric question reads as numeric again: its examples' texts
// name the ranges.
TEST(NumericQuestionTest, EveryExportCarriesTheRanges) {
    TempDir tmp;
    const fs::path key = importNumeric(tmp);
    std::string before;
    {
        auto db = KeyDatabase::open(key);
        before = describeRanges(*db);
    }
    for (ExportFormat f : {ExportFormat::Delta, ExportFormat::Sdd, ExportFormat::Csv}) {
        TempDir out;
        auto db = KeyDatabase::open(key);
        fs::path back = out / "back.mdb";
        // DELTA is exported to a folder of several files, while SDD and CSV are each given the
        // path of one file. All three are imported into a fresh key, so nothing of the old range
        // table can be carried over by copying.
        if (f == ExportFormat::Delta) {
            exportKey(*db, f, out / "delta");
            importDelta(out / "delta", back);
        } else if (f == ExportFormat::Sdd) {
            exportKey(*db, f, out / "key.xml");
            importSdd(out / "key.xml", back);
        } else {
            exportKey(*db, f, out / "key.csv");
            importCsv(out / "key.csv", back);
        }
        auto again = KeyDatabase::open(back);
        EXPECT_EQ(before, describeRanges(*again)) << static_cast<int>(f);
    }
}

// The web page gets the bounds with the key's data, so that it can take a
// measured value.
TEST(NumericQuestionTest, TheWebPageDataHoldTheRanges) {
    TempDir tmp;
    auto db = KeyDatabase::open(importNumeric(tmp));
    exportWeb(*db, tmp / "web", {});
    std::string data = readWholeFile(tmp / "web" / "key-data.js");
    // The four arrays are columns of one table: position i in each describes the same range. At
    // position 2, example 3 of question 1 runs from 3 to 5. An open end is null, and petals,
    // having no ranges, does not appear.
    EXPECT_NE(std::string::npos, data.find("\"ranges\":{\"sub\":[1,2,3,4],\n\"qst\":[1,1,1,1],\n"
                                           "\"lo\":[null,2.5,3,5],\n\"hi\":[2.5,3,5,null]}"))
        << data;
}

TEST(NumericQuestionTest, RangesAreReadBackOnlyFromTheirOwnLabels) {
    // Labels of whole numbers close up to the next number: "2–3" holds 2 and 3, so its range is
    // 2..4, and "4" becomes 4..5. This is why "up to 1" followed by "2–3" is no gap, while "below
    // 2 mm" followed by "3–5 mm" is one.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"below 2 mm", "2–5 mm", "5 mm or more"}, "-..2 2..5 5..-"},
        {{"up to 1", "2–3", "4", "5 or more"}, "-..2 2..4 4..5 5..-"},
        {{"any value (mm wide)"}, "-..-"},
        {{"below 2 mm", "3–5 mm", "5 mm or more"}, "none"},  // a gap
        {{"below 2 mm", "2–5 cm", "5 cm or more"}, "none"},  // two units
        {{"2–5 mm", "5 mm or more"}, "none"},                // no first range
        {{"small", "large"}, "none"},
        {{}, "none"},
    };
    for (const auto& [labels, expected] : cases) {
        auto r = rangesFromLabels(labels);
        std::string got;
        // Marks "no result" apart from an empty list of ranges, which would leave `got` empty and
        // fail the comparison.
        if (!r) got = "none";
        for (const auto& range : r ? *r : std::vector<NumericRange>{})
            got += (got.empty() ? "" : " ") +
                   (std::isfinite(range.lo) ? numberText(range.lo) : std::string("-")) + ".." +
                   (std::isfinite(range.hi) ? numberText(range.hi) : std::string("-"));
        EXPECT_EQ(expected, got) << (labels.empty() ? "" : labels[0]);
    }
}

}  // namespace
}  // namespace tarsel::formats
