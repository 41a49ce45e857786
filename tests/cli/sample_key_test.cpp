// The delivered sample key: its content, and that every one of its trees
// is identified by answering as the tree's own links say.
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "tool_fixture.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

// Works on a temporary copy of the sample key. One test compares the tool's listings with fixed
// text; the other plays an identification for each tree, reading the tree's links straight from
// the database and giving them to the tool as answers. The state of a run lives in the key file
// between commands, so each tree begins with start.
class SampleKeyTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(TARSEL_SAMPLE_KEY, f.key()); }
    testing::ToolFixture f;
};

TEST_F(SampleKeyTest, HoldsTwelveTreesWithABranchAndDrawnPictures) {
    EXPECT_EQ("questions\tsolutions\texamples\tlinks\trun_state\n7\t12\t40\t70\tno\n",
              f.ok({"info", "{key}"}));
    // A header with no rows below it means that check found no problem.
    EXPECT_EQ("problem\trecno\n", f.ok({"check", "{key}"}));
    EXPECT_EQ(
        "text\trecno\tbranch\tpicture\n"
        "a compound leaf, of several leaflets\t3\tbranch\t\n"
        "a simple broad leaf\t2\t\t64x48\n"
        "needles\t1\t\t64x48\n",
        f.ok({"list", "{key}", "examples", "1"}));
    // 3 is the record number of the compound leaf, the example marked as a branch above.
    EXPECT_EQ(
        "text\trecno\tbranch\tpicture\n"
        "palmate: leaflets spread from one point\t5\t\t64x48\n"
        "pinnate: leaflets in pairs along a stalk\t4\t\t64x48\n",
        f.ok({"list", "{key}", "branch", "3"}));
}

TEST_F(SampleKeyTest, EveryTreeIsIdentifiedByItsOwnDescription) {
    std::vector<std::pair<std::int64_t, std::string>> trees;
    {
        // The inner scope closes the database before the tool opens the same file.
        auto db = keydb::KeyDatabase::open(f.key());
        auto st = db->prepare("select recno, title from info where not which order by recno");
        while (st->executeStep())
            trees.emplace_back(st->getColumn(0).getInt64(), st->getColumn(1).getString());
    }
    ASSERT_EQ(12u, trees.size());
    for (const auto& [tree, title] : trees) {
        f.ok({"start", "{key}"});
        // Seven steps allow one for each of the key's 7 questions.
        for (int step = 0; step < 7; ++step) {
            auto best = f.run({"best", "{key}"});
            if (best.status == 3) break;
            std::string qst = best.out.substr(best.out.find('\n') + 1);
            // The question's number is the first field of the line under the header.
            qst = qst.substr(0, qst.find('\t'));
            // The example of that question the tree is linked to, if any.
            std::int64_t example = 0;
            {
                auto db = keydb::KeyDatabase::open(f.key());
                example = db->scalar("select sub from link where qst = ? and sol = ? limit 1",
                                     {std::stoll(qst), tree});
            }
            // Skipping is needed: 70 links cannot cover all 7 x 12 = 84 pairs of question and
            // tree.
            if (example == 0)
                f.ok({"skip", "{key}", qst});
            else
                f.ok({"answer", "{key}", qst, std::to_string(example)});
        }
        EXPECT_TRUE(f.ok({"counts", "{key}", "--json"}).starts_with("{\"solutions\": 1,")) << title;
        // One solution left could still be the wrong tree, so its own row must read True.
        EXPECT_NE(std::string::npos, f.ok({"list", "{key}", "solutions"})
                                         .find(title + "\t" + std::to_string(tree) + "\tTrue"))
            << title;
    }
}

}  // namespace
}  // namespace tarsel::cli
