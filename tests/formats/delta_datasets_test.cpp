// Imports every real DELTA data set of the shared data folder beside the
// clone (../shared/data), skipped where that folder is absent, and the
// example data set the program delivers.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "formats/delta_import.h"
#include "keydb/key_database.h"

namespace tarsel::formats {
namespace {

namespace fs = std::filesystem;

struct DataSet {
    std::string name;
    int solutions;
    int questions;
    int links;
};

// What each data set gives; checked by hand against its files.
const std::vector<DataSet> kDataSets = {
    // Every character but the text ones is a question; numeric characters
    // without key states ask ranges cut from the items' values.
    {"delta-controlling", 5, 7, 31},   // TE 8, 9
    {"delta-inapplicable", 4, 8, 25},  // TE 1; "-" and "2/-" give no link
    {"delta-linked", 4, 8, 25},       {"delta-ponerini", 32, 47, 1179},  // TE 5, 32, 42-44, 53
    {"delta-sample", 14, 84, 1230},  // IN/RN through the key states of tokey; TE 1, 25, 87-89
    {"delta-simple", 5, 4, 19},      // TE 1; the variant item takes character 4 from item 2
};

TEST(DeltaDataSetsTest, EveryDataSetImportsWithoutError) {
    fs::path root = TARSEL_SHARED_DATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no shared data at " << root;
    int seen = 0;
    for (const auto& ds : kDataSets) {
        fs::path dir = root / ds.name;
        if (!fs::is_directory(dir)) continue;
        ++seen;
        tarsel::testing::TempDir tmp;
        ImportReport report;
        ASSERT_NO_THROW(report = importDelta(dir, tmp / "key.mdb")) << ds.name;
        EXPECT_EQ(ds.solutions, report.solutions) << ds.name;
        EXPECT_EQ(ds.questions, report.questions) << ds.name;
        EXPECT_EQ(ds.links, report.links) << ds.name;
        for (const auto& e : report.skipped)
            EXPECT_NE("text not understood", e.reason.substr(0, 19)) << ds.name << ": " << e.reason;
        auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
        EXPECT_EQ(ds.links, db->scalar("select count(*) from link")) << ds.name;
        // Every link names a question, one of its examples and a solution.
        EXPECT_EQ(0, db->scalar("select count(*) from link l left join subi s on s.recno = l.sub "
                                "where s.subno is not l.qst or l.sol not in "
                                "(select recno from info where not which)"))
            << ds.name;
    }
    // Any other data set put there later must import too.
    for (const auto& e : fs::directory_iterator(root)) {
        if (!e.is_directory() || !fs::exists(e.path() / "chars")) continue;
        tarsel::testing::TempDir tmp;
        EXPECT_NO_THROW(importDelta(e.path(), tmp / "key.mdb")) << e.path();
    }
    EXPECT_GT(seen, 0);
}

// The example data set the README imports, delivered in data/examples.
TEST(DeltaDataSetsTest, TheDeliveredExampleImportsWhole) {
    tarsel::testing::TempDir tmp;
    const ImportReport report =
        importDelta(fs::path(TARSEL_SOURCE_DATA_DIR) / "examples" / "grasses", tmp / "key.mdb");
    EXPECT_EQ(6, report.solutions);
    EXPECT_EQ(4, report.questions);
    EXPECT_EQ(22, report.links);
    EXPECT_TRUE(report.skipped.empty());
}

}  // namespace
}  // namespace tarsel::formats
