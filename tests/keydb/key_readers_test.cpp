// The typed readers and the cursor that the windows and the tool read a key
// through.
#include "keydb/key_readers.h"

#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/record_maintenance.h"

namespace keydb = tarsel::keydb;
using keydb::KeyDatabase;
using keydb::KeyError;
using keydb::RecordKind;
using tarsel::testing::TempDir;

namespace {

// Builds a small key in a temporary directory and reads it back through the typed readers and the
// cursor. Each test makes its own SmallKey, whose members are set from top to bottom, since later
// records need the numbers of earlier ones. Destruction runs in reverse, so the database closes
// before its directory goes.
struct SmallKey {
    TempDir dir;
    std::unique_ptr<KeyDatabase> db = KeyDatabase::create(dir / "k.mdb");
    KeyDatabase& k = *db;
    std::int64_t colour = keydb::addTitle(k, RecordKind::Question, "colour");
    std::int64_t apple = keydb::addTitle(k, RecordKind::Solution, "Apple");
    std::int64_t red = keydb::addExample(k, colour, "red", {});
    std::int64_t green = keydb::addExample(k, colour, "green", {});
    std::int64_t dark = keydb::addBranchExample(k, green, "Dark", {});
    std::int64_t light = keydb::addBranchExample(k, green, "light", {});
};

TEST(KeyReaders, AbsentRecordsGiveNothing) {
    SmallKey key;
    EXPECT_EQ(RecordKind::Question, keydb::recordKind(key.k, key.colour));
    EXPECT_EQ(RecordKind::Solution, keydb::recordKind(key.k, key.apple));
    EXPECT_FALSE(keydb::recordKind(key.k, 99));
    EXPECT_FALSE(keydb::exampleRow(key.k, 99));
    EXPECT_FALSE(keydb::examplePicture(key.k, 99));
    EXPECT_TRUE(keydb::examplesOf(key.k, key.apple).empty());
}

TEST(KeyReaders, ExampleListsInTheirWindowsOrder) {
    SmallKey key;
    auto texts = [](const std::vector<keydb::ExampleRow>& rows) {
        std::string out;
        for (const auto& r : rows) out += (out.empty() ? "" : ",") + r.text;
        return out;
    };
    // red was added before green, so this order comes from the text and not from the record
    // numbers.
    EXPECT_EQ("green,red", texts(keydb::examplesOf(key.k, key.colour)));
    EXPECT_EQ("Dark,light", texts(keydb::branchExamples(key.k, key.green)));
    const auto dark = keydb::exampleRow(key.k, key.dark);
    ASSERT_TRUE(dark);
    // The branch was added with only green's number, yet its row carries the question that green
    // belongs to.
    EXPECT_EQ(key.colour, dark->subno);
    EXPECT_EQ(key.green, dark->lnkno);
    EXPECT_EQ(keydb::blankPicture(), dark->picture);
}

TEST(Cursor, AnEngineErrorWhileSteppingOrReadingIsAKeyError) {
    SmallKey key;
    // The overflow is found when the row is computed, not when prepared.
    keydb::Cursor overflow = key.k.select("select abs(-9223372036854775807 - 1)");
    // The smallest 64-bit integer has no positive counterpart in 64 bits, so abs fails on the
    // first step.
    EXPECT_THROW(overflow.next(), KeyError);
    keydb::Cursor titles = key.k.selectQuery("qstset");
    ASSERT_TRUE(titles.next());
    EXPECT_EQ("colour", titles.text("title"));
    EXPECT_THROW(titles.integer("no_such_column"), KeyError);
    // colour is the only question, so the cursor ends here, and the failed read before it has not
    // broken the stepping.
    EXPECT_FALSE(titles.next());
}

}  // namespace
