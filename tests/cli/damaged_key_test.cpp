// The delivered sample key, damaged on purpose: what compact, repair and
// check make of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "tool_fixture.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class DamagedSampleKey : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(TARSEL_SAMPLE_KEY)) GTEST_SKIP() << "no sample key at " TARSEL_SAMPLE_KEY;
        fs::copy_file(TARSEL_SAMPLE_KEY, f.key());
    }
    // 300 bytes of the link table's page (page 11, the root and only leaf
    // of its 70 rows) from its byte 8 on: the cell pointers are gone, the
    // rows' cells and all four link indexes are intact.
    void damageLinkPage() {
        std::string bytes = readBytes(f.key());
        bytes.replace(10 * 4096 + 8, 300, std::string(300, '\x5a'));
        writeBytes(f.key(), bytes);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(f.dir().path()))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    testing::ToolFixture f;
};

TEST_F(DamagedSampleKey, CompactRefusesTheKeyPointingToRepairAndLeavesItUntouched) {
    damageLinkPage();
    const std::string before = readBytes(f.key());
    testing::ToolResult r = f.run({"compact", "{key}"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_THAT(r.err, HasSubstr("tarsel-key: Cannot compact " + f.key() + ": the key is damaged"));
    EXPECT_THAT(r.err, HasSubstr("Repair it first"));
    EXPECT_EQ(before, readBytes(f.key()));
    EXPECT_EQ(std::vector<std::string>{"key.mdb"}, files());
}

// The repair's table (kept, lost, removed, kept without picture, up to how
// many lost, per table), and that the repaired key passes check. A repair
// that lost rows or kept some only in part exits with status 4.
std::string repairTable(testing::ToolFixture& f, int status = 0) {
    testing::ToolResult r = f.run({"repair", "{key}"});
    EXPECT_EQ(status, r.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the damaged file is kept as " + f.key() + ".damaged"));
    EXPECT_EQ("problem\trecno\n", f.run({"check", "{key}"}).out);
    EXPECT_EQ(0, f.run({"check", "{key}"}).status);
    return r.out;
}

TEST_F(DamagedSampleKey, RepairRebuildsTheLinksOfAPageWhoseCellsAreLostFromTheirIndexes) {
    damageLinkPage();
    testing::ToolResult r = f.run({"repair", "{key}"});
    // The one row the damaged page seemed to hold (record number 0) was made
    // up by the damage: refused, and no loss, since no row had that number.
    // Every link is rebuilt: the repair is a clean one.
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(
        "table\tkept\tlost\tremoved\tkept_without_picture\tup_to_lost\n"
        "info\t19\t0\t0\t0\t0\nsubi\t40\t0\t0\t0\t0\nlink\t70\t0\t0\t0\t0\n",
        r.out);
    EXPECT_THAT(r.err, HasSubstr("link: 70 rows rebuilt from the values their indexes hold"));
    EXPECT_THAT(r.err, HasSubstr("link: row refused (record number below 1)"));
    EXPECT_EQ("problem\trecno\n", f.ok({"check", "{key}"}));
    // The links are those of the delivered key: each tree is still told apart.
    EXPECT_EQ(f.ok({"list", "{key}", "links"}), [&] {
        testing::ToolFixture sound;
        fs::copy_file(TARSEL_SAMPLE_KEY, sound.key());
        return sound.ok({"list", "{key}", "links"});
    }());
}

TEST_F(DamagedSampleKey, RepairSalvagesATruncatedKeyFromThePagesThatRemain) {
    const std::string whole = readBytes(f.key());
    struct Cut {
        size_t bytes;
        std::string table;
    };
    // The key's 20 pages end with the two leaves of the examples' table (18
    // and 19, after the indexes). 90 %: the examples of the last leaf come
    // back from their indexes, without their pictures; 85 % and 64 KiB (16
    // pages): every example does, and the links stay with them; 10 %: only
    // the first two pages (the info table) are left, not even the counters:
    // how many examples and links are lost no count tells, and the repair
    // says so. None of these is a clean repair.
    const std::vector<Cut> cuts = {
        {whole.size() * 9 / 10,
         "info\t19\t0\t0\t0\t0\nsubi\t40\t0\t0\t20\t0\nlink\t70\t0\t0\t0\t0\n"},
        {whole.size() * 85 / 100,
         "info\t19\t0\t0\t0\t0\nsubi\t40\t0\t0\t40\t0\nlink\t70\t0\t0\t0\t0\n"},
        {64 * 1024, "info\t19\t0\t0\t0\t0\nsubi\t40\t0\t0\t40\t0\nlink\t70\t0\t0\t0\t0\n"},
        {whole.size() / 10, "info\t19\t0\t0\t0\t0\nsubi\t0\t0\t0\t0\t0\nlink\t0\t0\t0\t0\t0\n"},
    };
    for (const Cut& cut : cuts) {
        for (const auto& e : fs::directory_iterator(f.dir().path())) fs::remove(e.path());
        writeBytes(f.key(), whole.substr(0, cut.bytes));
        EXPECT_EQ("table\tkept\tlost\tremoved\tkept_without_picture\tup_to_lost\n" + cut.table,
                  repairTable(f, 4))
            << cut.bytes << " bytes";
        EXPECT_EQ(std::vector<std::string>({"key.mdb", "key.mdb.damaged"}), files());
    }
}

TEST_F(DamagedSampleKey, RepairReadsAKeyWhoseHeaderIsDamagedWithThePageSizeOfItsPages) {
    std::string bytes = readBytes(f.key());
    bytes.replace(0, 100, std::string(100, '\x33'));
    writeBytes(f.key(), bytes);
    EXPECT_EQ("tarsel-key: " + f.key() + ": file is not a database\n",
              f.run({"info", "{key}"}).err);
    EXPECT_EQ(
        "table\tkept\tlost\tremoved\tkept_without_picture\tup_to_lost\n"
        "info\t19\t0\t0\t0\t0\nsubi\t40\t0\t0\t0\t0\nlink\t70\t0\t0\t0\t0\n",
        repairTable(f));
}

// Page 18 holds the examples of the first questions, page 8 the index of
// their owners: those examples cannot be rebuilt, and the links to them go
// too.
TEST_F(DamagedSampleKey, RepairRemovesTheLinksToExamplesItCouldNotSave) {
    std::string bytes = readBytes(f.key());
    for (int page : {18, 8}) bytes.replace((page - 1) * 4096, 4096, std::string(4096, '\x5a'));
    writeBytes(f.key(), bytes);
    testing::ToolResult r = f.run({"repair", "{key}"});
    EXPECT_EQ(4, r.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr("rows removed (link to a missing example)"));
    EXPECT_THAT(r.err, HasSubstr("the key was repaired, but not everything could be saved ("));
    EXPECT_EQ("problem\trecno\n", f.ok({"check", "{key}"}));
    std::istringstream table(r.out);
    std::string line, name;
    std::getline(table, line);
    std::int64_t kept = 0, lost = 0, removed = 0, withoutPicture = 0, upToLost = 0;
    std::map<std::string, std::vector<std::int64_t>> rows;
    while (table >> name >> kept >> lost >> removed >> withoutPicture >> upToLost)
        rows[name] = {kept, lost, removed};
    ASSERT_EQ(3u, rows.size()) << r.out;
    EXPECT_GT(rows["subi"][1], 0) << r.out;
    EXPECT_GT(rows["link"][2], 0) << r.out;
    EXPECT_EQ(40, rows["subi"][0] + rows["subi"][1] + rows["subi"][2]) << r.out;
    EXPECT_EQ(70, rows["link"][0] + rows["link"][2]) << r.out;
}

// Pages 2 and 5 (info and its title index) and 18 (examples) overwritten:
// no question or solution survives, so every example and link goes, the
// examples rebuilt without their pictures among them; none of them is
// counted kept.
TEST_F(DamagedSampleKey, RepairCountsAsKeptOnlyWhatTheRepairedKeyHolds) {
    std::string bytes = readBytes(f.key());
    for (int page : {2, 5, 18}) bytes.replace((page - 1) * 4096, 4096, std::string(4096, '\x5a'));
    writeBytes(f.key(), bytes);
    EXPECT_EQ(
        "table\tkept\tlost\tremoved\tkept_without_picture\tup_to_lost\n"
        "info\t0\t19\t0\t0\t19\nsubi\t0\t0\t40\t0\t0\nlink\t0\t0\t70\t0\t0\n",
        repairTable(f, 4));
}

}  // namespace
}  // namespace tarsel::cli
