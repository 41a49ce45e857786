// identify on the sample key, with scripted answers.
#include "cli/identify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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
        "Answer (letter, ? clear, s skip, u undo, q stop): f\n"
        "2 solutions remain\n"
        "  European beech\n"
        "  Horse chestnut\n"
        "\n"
        "Leaf type\n"
        "  a) a compound leaf, of several leaflets (branch)\n"
        "  b) a simple broad leaf\n"
        "  c) needles\n"
        "Answer (letter, ? clear, s skip, u undo, q stop): a\n"
        "\n"
        "Leaf type > a compound leaf, of several leaflets\n"
        "  a) palmate: leaflets spread from one point\n"
        "  b) pinnate: leaflets in pairs along a stalk\n"
        "Answer (letter, ? clear, s skip, u undo, q stop): a\n"
        "1 solution remains\n"
        "\n"
        "Identified: Horse chestnut\n",
        identifyWith("f\na\na\n"));
}

// "u" takes the last answer back: the run goes on as if it had never been
// given (the same question is asked again), and with nothing left to take
// back it says so.
TEST(IdentifyTest, UTakesTheLastAnswerBack) {
    const std::string session = identifyWith("u\nf\nu\nf\nq\n");
    EXPECT_NE(std::string::npos, session.find("Nothing to take back.\n")) << session;
    const auto back = session.find("Taken back.\n12 solutions remain\n");
    ASSERT_NE(std::string::npos, back) << session;
    // Fruit is proposed again after it was taken back, and answered again.
    EXPECT_NE(std::string::npos, session.find("\nFruit\n", back)) << session;
    EXPECT_NE(std::string::npos, session.find("Stopped.\n2 solutions remain\n", back)) << session;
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
        // A line longer than an answer can be (/dev/zero as the input) stops.
        {std::string(5000, '\0'), "12 solutions remain"},
        {std::string(1025, 'c') + "\nc\n", "12 solutions remain"},
    };
    for (const auto& c : cases) {
        std::string out = identifyWith(c.answers);
        bool identified = c.last.starts_with("Identified");
        EXPECT_EQ(!identified, out.find("Stopped.\n") != std::string::npos) << c.answers;
        EXPECT_EQ(c.last, lastLine(out)) << c.answers << "\n" << out;
        EXPECT_EQ(
            c.answers.size() > 1024,
            out.find("An answer line longer than 1024 characters: stopped.") != std::string::npos)
            << out;
    }
}

TEST(IdentifyTest, OnSmallKeys) {
    struct Case {
        std::string setup;
        std::string answers;
        std::string transcript;
    };
    const std::vector<Case> cases = {
        {"", "a\n", "Solutions: 0, questions: 0\n\nThe key has no solutions.\n"},
        {"insert into info (which, title) values (0, 'Oak'), (0, 'Ash')", "a\n",
         "Solutions: 2, questions: 0\n\nNo more questions.\n2 solutions remain\n  Ash\n  Oak\n"},
        // A branch inside a branch: the heading shows the whole path.
        {"insert into info (which, title) values (-1, 'Leaf'), (0, 'Ash'), (0, 'Oak');"
         "insert into subi (subno, lnkgo, lnkno, text) values (1, 1, 0, 'compound'),"
         " (1, 2, 1, 'pinnate'), (1, 0, 2, 'in many pairs'), (1, 0, 0, 'simple');"
         "insert into link (qst, sub, sol) values (1, 3, 2), (1, 4, 3)",
         "a\na\na\n",
         "Solutions: 2, questions: 1\n"
         "\nLeaf\n  a) compound (branch)\n  b) simple\n"
         "Answer (letter, ? clear, s skip, u undo, q stop): a\n"
         "\nLeaf > compound\n  a) pinnate (branch)\n"
         "Answer (letter, ? clear, s skip, u undo, q stop): a\n"
         "\nLeaf > compound > pinnate\n  a) in many pairs\n"
         "Answer (letter, ? clear, s skip, u undo, q stop): a\n"
         "1 solution remains\n\nIdentified: Ash\n"},
    };
    for (const auto& c : cases) {
        tarsel::testing::TempDir tmp;
        auto db = keydb::KeyDatabase::create(tmp / "k.mdb");
        if (!c.setup.empty()) db->exec(c.setup);
        std::istringstream in(c.answers);
        std::ostringstream out;
        EXPECT_EQ(0, identify(*db, in, out, true));
        EXPECT_EQ(c.transcript, out.str());
    }
}

// Ash and Oak both show "simple" on Leaf, and Bark describes Ash alone: the
// key's own ranking goes on to ask Bark, which removes no one; the
// fewest-left rule says the two cannot be told apart.
TEST(IdentifyTest, FewestRuleStopsWhenNothingSeparates) {
    const std::string setup =
        "insert into info (which, title) values (-1, 'Leaf'), (-1, 'Bark'), (0, 'Ash'), "
        "(0, 'Oak'), (0, 'Elm');"
        "insert into subi (subno, text) values (1, 'simple'), (1, 'compound'), (2, 'rough');"
        "insert into link (qst, sub, sol) values (1, 1, 3), (1, 1, 4), (1, 2, 5), (2, 3, 3)";
    const std::string start =
        "Solutions: 3, questions: 2\n"
        "\nLeaf\n  a) compound\n  b) simple\n"
        "Answer (letter, ? clear, s skip, u undo, q stop): b\n"
        "2 solutions remain\n  Ash\n  Oak\n";
    const std::pair<run::BestRule, std::string> cases[] = {
        {run::BestRule::Spread,
         start + "\nBark\n  a) rough\nAnswer (letter, ? clear, s skip, u undo, q stop): a\n"
                 "2 solutions remain\n  Ash\n  Oak\n"
                 "\nNo more questions.\n2 solutions remain\n  Ash\n  Oak\n"},
        {run::BestRule::FewestLeft,
         start + "\nThe remaining solutions cannot be told apart by the questions left.\n"
                 "2 solutions remain\n  Ash\n  Oak\n"},
    };
    for (const auto& [rule, transcript] : cases) {
        tarsel::testing::TempDir tmp;
        auto db = keydb::KeyDatabase::create(tmp / "k.mdb");
        db->exec(setup);
        std::istringstream in("b\na\n");
        std::ostringstream out;
        EXPECT_EQ(0, identify(*db, in, out, true, rule));
        EXPECT_EQ(transcript, out.str());
    }
}

// On a question of 30 examples every example can be chosen by the label the
// prompt shows: none is labelled q, s or u (stop, skip, undo), and those past
// the single letters are two-letter labels.
TEST(IdentifyTest, EveryExampleOfALongQuestionCanBeChosen) {
    tarsel::testing::TempDir tmp;
    auto db = keydb::KeyDatabase::create(tmp / "k.mdb");
    std::string setup = "insert into info (which, title) values (-1, 'Q');";
    for (int i = 1; i <= 30; ++i)
        setup += "insert into info (which, title) values (0, 'S" + std::to_string(i) +
                 "'); insert into subi (subno, text) values (1, 'e" + std::to_string(i) +
                 "'); insert into link (qst, sub, sol) values (1, " + std::to_string(i) + ", " +
                 std::to_string(i + 1) + ");";
    db->exec(setup);
    db.reset();
    auto run = [&](const std::string& answers) {
        fs::remove(tmp / "c.mdb");
        fs::copy_file(tmp / "k.mdb", tmp / "c.mdb");
        auto copy = keydb::KeyDatabase::open(tmp / "c.mdb");
        std::istringstream in(answers);
        std::ostringstream out;
        EXPECT_EQ(0, identify(*copy, in, out, true));
        return out.str();
    };
    const std::string listing = run("q\n");
    std::set<std::string> labels;
    for (int i = 1; i <= 30; ++i) {
        const std::string text = ") e" + std::to_string(i) + "\n";
        const auto at = listing.find(text);
        ASSERT_NE(at, std::string::npos) << listing;
        const auto lineStart = listing.rfind('\n', at) + 3;  // after the indent
        const std::string label = listing.substr(lineStart, at - lineStart);
        EXPECT_TRUE(label != "q" && label != "s" && label != "u") << label;
        labels.insert(label);
        EXPECT_EQ("Identified: S" + std::to_string(i), lastLine(run(label + "\n"))) << label;
    }
    EXPECT_EQ(30u, labels.size());
    EXPECT_EQ(1u, labels.count("ag"));  // the 30th: 23 single letters, then aa ... ag
}

}  // namespace
}  // namespace tarsel::cli
