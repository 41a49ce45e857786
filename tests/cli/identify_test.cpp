// identify on the sample key, with scripted answers.
#include "cli/identify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/temp_dir.h"
#include "keydb/key_database.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

// Runs identify on a fresh copy of the sample key with the given answers.
std::string identifyWith(const std::string& answers) {
    tarsel::testing::TempDir tmp;
    fs::copy_file(TARSEL_SAMPLE_KEY, tmp / "trees.mdb");
    auto db = keydb::KeyDatabase::open(tmp / "trees.mdb");
    std::istringstream in(answers);
    std::ostringstream out;
    EXPECT_EQ(0, identify(*db, in, out, true));
    return out.str();
}

std::string lastLine(const std::string& text) {
    auto end = text.find_last_not_of('\n');
    auto start = text.rfind('\n', end);
    return text.substr(start + 1, end - start);
}

TEST(IdentifyTest, IdentifiesAHorseChestnutThroughTheBranchOfACompoundLeaf) {
    EXPECT_EQ(
        "Solutions: 12, questions: 7\n"
        "\n"
        "Fruit\n"
        "  a) a red, berry-like cup around one seed\n"
        "  b) a woody cone\n"
        "  c) an acorn in a cup\n"
        "  d) bunches of red berries\n"
        "  e) catkins of tiny winged seeds\n"
        "  f) nuts in a spiny or bristly husk\n"
        "  g) small nuts under a leafy wing\n"
        "  h) winged seeds\n"
        "Answer (letter, ? clear, s skip, q stop): f\n"
        "2 solutions remain\n"
        "  European beech\n"
        "  Horse chestnut\n"
        "\n"
        "Leaf type\n"
        "  a) a compound leaf, of several leaflets (branch)\n"
        "  b) a simple broad leaf\n"
        "  c) needles\n"
        "Answer (letter, ? clear, s skip, q stop): a\n"
        "\n"
        "Leaf type > a compound leaf, of several leaflets\n"
        "  a) palmate: leaflets spread from one point\n"
        "  b) pinnate: leaflets in pairs along a stalk\n"
        "Answer (letter, ? clear, s skip, q stop): a\n"
        "1 solution remains\n"
        "\n"
        "Identified: Horse chestnut\n",
        identifyWith("f\na\na\n"));
}

TEST(IdentifyTest, EndsAsTheAnswersSay) {
    struct Case {
        std::string answers;
        std::string last;
    };
    const std::vector<Case> cases = {
        {"c\n", "Identified: English oak"},
        // Skip Fruit; Bark "scaly" leaves three conifers; Needles "in pairs".
        {"s\nc\nb\n", "Identified: Scots pine"},
        // Upper case, blanks, an unknown answer and a clear are all taken.
        {" F \nzz\n?\nB\n", "Identified: European beech"},
        {"q\n", "12 solutions remain"},  // too many to name
        {"", "12 solutions remain"},     // the end of the input stops as q does
        {"f\nq\n", "  Horse chestnut"},
    };
    for (const auto& c : cases) {
        std::string out = identifyWith(c.answers);
        bool identified = c.last.starts_with("Identified");
        EXPECT_EQ(!identified, out.find("Stopped.\n") != std::string::npos) << c.answers;
        EXPECT_EQ(c.last, lastLine(out)) << c.answers << "\n" << out;
    }
}

TEST(IdentifyTest, OnAKeyWithoutSolutionsOrQuestions) {
    struct Case {
        std::string setup;
        std::string transcript;
    };
    const std::vector<Case> cases = {
        {"", "Solutions: 0, questions: 0\n\nThe key has no solutions.\n"},
        {"insert into info (which, title) values (0, 'Oak'), (0, 'Ash')",
         "Solutions: 2, questions: 0\n\nNo more questions.\n2 solutions remain\n  Ash\n  Oak\n"},
    };
    for (const auto& c : cases) {
        tarsel::testing::TempDir tmp;
        auto db = keydb::KeyDatabase::create(tmp / "k.mdb");
        if (!c.setup.empty()) db->exec(c.setup);
        std::istringstream in("a\n");
        std::ostringstream out;
        EXPECT_EQ(0, identify(*db, in, out, true));
        EXPECT_EQ(c.transcript, out.str());
    }
}

}  // namespace
}  // namespace tarsel::cli
