/*
 * Feeds small DELTA data sets to importDelta and checks the key database and the report that come
 * out. A test writes its specs, chars and items texts into a temporary directory, imports them
 * into key.mdb, reopens that file and compares describeKey's text, or a direct query, with the
 * expected one. What the import skipped, shortened or noted is compared as describeSkipped's text,
 * so the wording and order of the report lines are pinned too. Table-driven tests take a new
 * temporary directory for each case, because an import refuses a key path that already exists. One
 * test calls readDeltaDirectory and writeDeltaKey itself, to make the database fail halfway.
 */
#include "formats/delta_import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "delta_fixture.h"
#include "formats/delta_text.h"
#include "keydb/key_error.h"

namespace tarsel::formats {
namespace {

using tarsel::testing::TempDir;
using testing::DeltaFiles;
using testing::describeKey;
using testing::describeSkipped;
using testing::writeDataSet;

// One row of a table whose cases are judged by the finished key alone. The three strings of files
// are the specs, the chars and the items text, in that order; an empty first string in a row means
// the data set gives no directives about types or state numbers.
struct ImportCase {
    // Printed when the comparison fails, since the cases of a table share one test name.
    std::string feature;
    DeltaFiles files;
    std::string expected;  // describeKey of the imported key
};

// Imports into a directory of its own and reads the key back from disk, so the result shows what
// was stored and not what the importer held in memory. The report is dropped here; tests that
// check it call importDelta themselves. An error in the import leaves as an exception and ends the
// calling test.
std::string importAndDescribe(const DeltaFiles& files) {
    TempDir tmp;
    auto dir = writeDataSet(tmp, files);
    importDelta(dir, tmp / "key.mdb");
    auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
    return describeKey(*db);
}

// A list for tests that are not about characters: three of them with states 1 and 2. No type is
// declared for them, so they count as unordered multistate. Several expected texts rely on there
// being exactly three, such as "0 of 3" and "characters 4-999999999".
const char* const kTwoStateChars =
    "*CHARACTER LIST\n"
    "#1. one/ 1. a/ 2. b/\n"
    "#2. two/ 1. a/ 2. b/\n"
    "#3. three/ 1. a/ 2. b/\n";

TEST(DeltaImportTest, EachSyntaxFeature) {
    // In the first case 1-3 gives red and green for the unordered colour, but tiny, small and
    // large for the ordered size. With key states, (1-)6-8 spans 1 to 8 and so meets all three
    // length ranges, while 1/5 petals are two separate values and skip the range 2-3. Item C codes
    // 2,U in the implicit value case, which counts as coded, so the implicit value stays away. In
    // the Windows-1252 case a \x escape takes in as many hex digits as follow, so the letter after
    // such a byte must not be one of a to f.
    const std::vector<ImportCase> cases = {
        {"an unordered range gives its two ends, an ordered range every state between",
         {"*NUMBER OF CHARACTERS 2\n*CHARACTER TYPES 1,UM 2,OM\n*NUMBERS OF STATES 1-2,4\n",
          "*CHARACTER LIST\n#1. colour/ 1. red/ 2. blue/ 3. green/ 4. white/\n"
          "#2. size/ 1. tiny/ 2. small/ 3. large/ 4. huge/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1-3 2,1-3\n"},
         "Questions:\n"
         "  colour: red | blue | green | white\n"
         "  size: tiny | small | large | huge\n"
         "Solutions:\n"
         "  A: colour=red, colour=green, size=tiny, size=small, size=large\n"},

        {"/ is or, & is and, V every state, U and - no link",
         {"*CHARACTER TYPES 1,UM\n*NUMBERS OF STATES 1,3\n",
          "*CHARACTER LIST\n#1. c/ 1. x/ 2. y/ 3. z/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1/2\n# B/ 1,2&3\n# C/ 1,V\n# D/ 1,U\n# E/ 1,-\n"
          "# F/ 1,1/-\n"},
         "Questions:\n  c: x | y | z\n"
         "Solutions:\n  A: c=x, c=y\n  B: c=y, c=z\n  C: c=x, c=y, c=z\n  D:\n  E:\n"
         "  F: c=x\n"},

        {"directive words are recognised by their first three letters",
         {"*NUM OF CHA 1\n*CHA TYP 1,OM\n*NUM OF STA 1,3\n*DEPENDENT CHARACTERS 1,1:2\n",
          "*CHA LIS\n#1. f/ 1. a/ 2. b/ 3. c/\n", "*ITE DES\n# A/ 1,1-3\n"},
         "Questions:\n  f: a | b | c\nSolutions:\n  A: f=a, f=b, f=c\n"},

        {"a character an item does not code takes its implicit value",
         {"*CHARACTER TYPES 1,UM 2,UM\n*IMPLICIT VALUES 2,1\n",
          "*CHARACTER LIST\n#1. a/ 1. x/ 2. y/\n#2. b/ 1. p/ 2. q/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1\n# B/ 1,2 2,2\n# C/ 2,U\n"},
         "Questions:\n  a: x | y\n  b: p | q\n"
         "Solutions:\n  A: a=x, b=p\n  B: a=y, b=q\n  C:\n"},

        {"comments nested and across lines, RTF marks stripped",
         {"",
          "*CHARACTER LIST\n#1. <adaxial> ligule <presence;\n   across lines>/\n"
          "   1. present <<implicit>>/\n   2. absent/\n",
          "*ITEM DESCRIPTIONS\n# \\i{}Poa\\i0{} <L.>/\n"
          "1<comment, with <nested> brackets\n over lines>,2<usually>/1<rarely, <5%>>\n"},
         "Questions:\n  (adaxial) ligule (presence; across…: present (implicit) | absent\n"
         "Solutions:\n  Poa: (adaxial) ligule (presence; across…=present (implicit), "
         "(adaxial) ligule (presence; across…=absent\n"},

        {"a variant item takes what it does not code from the main item before it",
         {"", kTwoStateChars,
          "*ITEM DESCRIPTIONS\n# Main/ 1,1 2,1 3,1\n#+ Variant/ 2,2\n# Other/ 1,2\n"
          "#+ Other variant/ 3,2\n"},
         "Questions:\n  one: a | b\n  two: a | b\n  three: a | b\n"
         "Solutions:\n"
         "  Main: one=a, two=a, three=a\n"
         "  Variant: one=a, two=b, three=a\n"
         "  Other: one=b\n"
         "  Other variant: one=b, three=b\n"},

        {"Windows-1252 text becomes UTF-8, CR LF line ends are read",
         {"*CHARACTER TYPES 1,UM\r\n",
          "*CHARACTER LIST\r\n#1. caf\xE9 colour/\r\n   1. cr\xE8me/\r\n   2. \x91grey\x92/\r\n",
          "*ITEM DESCRIPTIONS\r\n# Londo\xF1o/\r\n1,2\r\n"},
         "Questions:\n  café colour: crème | ‘grey’\nSolutions:\n  Londoño: café colour=‘grey’\n"},

        {"integer and real characters become questions through their key states",
         {"*CHARACTER TYPES 1,RN 2,IN 3,RN\n*KEY STATES 1,~2/2-5/5~ 2,1/2-3/4~\n",
          "*CHARACTER LIST\n#1. length/ cm long/\n#2. petals/\n#3. width/ mm wide/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,3-4 2,2\n# B/ 1,(1-)6-8 2,1/5 3,2\n# C/ 1,1.5 2,U\n"},
         "Questions:\n"
         "  length: up to 2 cm long | 2-5 cm long | 5 or more cm long\n"
         "  petals: 1 | 2-3 | 4 or more\n"
         "  width: any value (mm wide)\n"
         "Solutions:\n"
         "  A: length=2-5 cm long, petals=2-3\n"
         "  B: length=up to 2 cm long, length=2-5 cm long, length=5 or more cm long, petals=1, "
         "petals=4 or more, width=any value (mm wide)\n"
         "  C: length=up to 2 cm long\n"},

        {"characters without a type are unordered with the states the list gives",
         {"", "*CHARACTER LIST\n#1. hairy/ 1. yes/ 2. no/ 3. a little/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1-3\n"},
         "Questions:\n  hairy: yes | no | a little\nSolutions:\n  A: hairy=yes, hairy=a little\n"},

        {"a state the list does not name is still an example",
         {"*NUMBERS OF STATES 1,3\n", "*CHARACTER LIST\n#1. shape/ 1. round/ 2. flat/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,3\n"},
         "Questions:\n  shape: round | flat | state 3\nSolutions:\n  A: shape=state 3\n"},

        {"features that read alike are told apart by their comments",
         {"",
          "*CHARACTER LIST\n#1. glumes <of spikelets, presence>/ 1. present/ 2. absent/\n"
          "#2. glumes <of spikelets, number>/ 1. one/ 2. two/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1 2,2\n"},
         "Questions:\n  glumes (of spikelets, presence): present | absent\n"
         "  glumes (of spikelets, number): one | two\n"
         "Solutions:\n  A: glumes (of spikelets, presence)=present, glumes (of spikelets, "
         "number)=two\n"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run shows the other failing features as
    // well.
    for (const auto& c : cases) EXPECT_EQ(c.expected, importAndDescribe(c.files)) << c.feature;
}

// The specs give only the type; key states and the use of normal values come from a fourth file
// beside the three. Taking 1 as part of the value (1-)3-4 would link A to "up to 2 m" as well, so
// the single link shows that both directives were applied.
TEST(DeltaImportTest, KeyStatesAndNormalValuesFromTheKeyDirectivesFile) {
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"*CHARACTER TYPES 1,RN\n", "*CHARACTER LIST\n#1. height/ m/\n",
                                  "*ITEM DESCRIPTIONS\n# A/ 1,(1-)3-4\n"});
    // Must be written before the import, which reads the directory when it is called.
    testing::writeFile(dir / "tokey", "*KEY STATES 1,~2/2~\n*USE NORMAL VALUES 1\n");
    importDelta(dir, tmp / "key.mdb");
    auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
    EXPECT_EQ(
        "Questions:\n  height: up to 2 m | 2 or more m\nSolutions:\n  A: height=2 or more m\n",
        describeKey(*db));
}

// The limits count the ellipsis as one character. "a feature described in far more words" is 37
// characters, 38 with the ellipsis; the next word would bring it to 43, past the 40 a title may
// have, so the cut falls before "than".
TEST(DeltaImportTest, TitlesAndTextsAreShortenedOnAWordBoundary) {
    TempDir tmp;
    std::string longState;
    // 60 times five characters make 300, well past the 255 an example text may have.
    for (int i = 0; i < 60; ++i) longState += "word ";
    auto dir = writeDataSet(
        tmp, {"",
              "*CHARACTER LIST\n#1. a feature described in far more words than a title holds/\n"
              "   1. " +
                  longState + "/\n   2. short/\n",
              "*ITEM DESCRIPTIONS\n# An item whose name is much longer than forty characters/\n"});
    auto report = importDelta(dir, tmp / "key.mdb");
    auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
    // Returns the first column of the first row. It does not look at what executeStep returns, so
    // the query must find a row. The flag "which" is true for questions and false for solutions,
    // and this data set has one of both, so the title queries below are unambiguous.
    auto text = [&](const char* sql) {
        auto st = db->prepare(sql);
        st->executeStep();
        return st->getColumn(0).getString();
    };
    EXPECT_EQ("a feature described in far more words…", text("select title from info where which"));
    EXPECT_EQ("An item whose name is much longer than…",
              text("select title from info where not which"));
    // The lowest record number belongs to state 1, the long one.
    std::string example = text("select text from subi order by recno limit 1");
    // Counted in characters, not bytes: 51 words with 50 spaces between them are 254, and the
    // ellipsis makes 255. The string's size() would be 257, as the ellipsis takes three bytes in
    // UTF-8.
    EXPECT_EQ(255u, utf8Length(example));
    EXPECT_TRUE(example.ends_with("word…"));
    // The item codes nothing, which is why the report ends with a note about a solution with 0 of
    // 1 questions. The shortened example is quoted in full, so the expected text is built from the
    // one read back.
    EXPECT_EQ(
        "shortened 2: titles longer than 40 characters: "
        "\"a feature described in far more words…\"; \"An item whose name is much longer "
        "than…\"\n"
        "shortened 1: example texts longer than 255 characters: \"" +
            example +
            "\"\n"
            "note 1: solutions described by fewer than a tenth of the questions (few answers can "
            "eliminate them): \"An item whose name is much longer than…\" 0 of 1\n",
        describeSkipped(report));
}

// Five characters are declared. Character 1 is text and 5 is not in the list, which leaves 2, 3
// and 4 as questions. Item A codes those three well; B and C carry the bad values, one kind of
// mistake in each.
TEST(DeltaImportTest, ReportCountsWhatWasMadeAndSaysWhatWasSkippedAndWhy) {
    TempDir tmp;
    auto dir = writeDataSet(
        tmp,
        {"*NUMBER OF CHARACTERS 5\n*CHARACTER TYPES 1,TE 2,IN 3,UM 4,RN\n*DATA BUFFER SIZE 4000\n",
         "*CHARACTER LIST\n#1. notes/\n#2. count/\n#3. colour/ 1. red/ 2. blue/\n#4. size/ mm/\n",
         "*ITEM DESCRIPTIONS\n# A/ 1<free text> 2,3 3,1 4,2.5\n# B/ 3,x 9,1\n# C/ 3,7\n"});
    auto report = importDelta(dir, tmp / "key.mdb");
    // B and C end up without links but still count as solutions.
    EXPECT_EQ(3, report.solutions);
    EXPECT_EQ(3, report.questions);
    // Two colours, plus one range each for count and size, whose single value offers nothing to
    // cut.
    EXPECT_EQ(4, report.examples);
    // The three are A's: count 3, red and size 2.5. Its free text for character 1 makes no link
    // and is covered by the line about text characters, not reported again as a bad value.
    EXPECT_EQ(3, report.links);
    EXPECT_EQ(
        "skipped 1: text characters (TE): characters 1\n"
        "skipped 1: missing from the character list: characters 5\n"
        "skipped 1: directives not used: *DATA BUFFER SIZE (specs)\n"
        "note 1: integer (IN) characters without key states, asked as ranges cut from the "
        "items' values: character 2 \"count\": 1 range (the data give no cut that tells taxa "
        "apart)\n"
        "note 1: real (RN) characters without key states, asked as ranges cut from the items' "
        "values: character 4 \"size\": 1 range (the data give no cut that tells taxa apart)\n"
        "skipped 1: values not understood: \"B\" 3,x\n"
        "skipped 1: values of characters the data do not define: \"B\" character 9\n"
        "skipped 1: states the character does not have: \"C\" 3,7\n"
        "note 2: solutions described by fewer than a tenth of the questions (few answers can "
        "eliminate them): \"B\" 0 of 3; \"C\" 0 of 3\n",
        describeSkipped(report));
}

// These inputs may neither throw nor cost time in proportion to the numbers they name. The good
// values beside the bad ones must still arrive in the key.
TEST(DeltaImportTest, WhatCannotBeImportedIsReportedOnceAndTheRestImported) {
    // The largest double has 309 digits, so 400 nines overflow it with room to spare.
    const std::string huge(400, '9');  // past any integer and any double
    const std::string kThin =
        "note 1: solutions described by fewer than a tenth of the questions (few answers can "
        "eliminate them): ";
    // Drops the six characters "note 1" and puts the count for two solutions in front of the same
    // sentence.
    const std::string kThin2 = "note 2" + kThin.substr(6);
    struct Case {
        std::string feature;
        DeltaFiles files;
        std::string skipped;    // describeSkipped of the report
        std::string solutions;  // describeKey's "Solutions:" lines; "" when not checked
    };
    // The counts of missing characters follow from the ranges: 999999999 declared less the 3
    // listed gives 999999996, and the gap from 2 to 999999998 holds 999999997. In the first case A
    // is not noted as thin, because 2,1 still links it to one of three questions. In the main item
    // case V inherits the undefined character 9 from A, yet the report names A alone. In the last
    // case the "?" after the RTF number is its fallback character and is consumed with it, so one
    // replacement character remains.
    const std::vector<Case> cases = {
        {"a state number past every integer type",
         {"", kTwoStateChars,
          "*ITEM DESCRIPTIONS\n# A/ 1,99999999999999999999 2,1\n# B/ 1," + huge + "\n"},
         "skipped 2: states the character does not have: \"A\" 1,99999999999999999999; \"B\" 1," +
             huge + "\n" + kThin + "\"B\" 0 of 3\n",
         ""},
        {"a numeric value past every double",
         {"*CHARACTER TYPES 1,RN\n*KEY STATES 1,~2/2~\n", "*CHARACTER LIST\n#1. length/ mm/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1," + huge + "\n# B/ 1,1-" + huge + "\n"},
         "skipped 2: values not understood: \"A\" 1," + huge + "; \"B\" 1,1-" + huge + "\n" +
             kThin2 + "\"A\" 0 of 1; \"B\" 0 of 1\n",
         ""},
        // Runs of missing characters are reported, never walked one by one.
        {"a declared number of characters far past the list",
         {"*NUMBER OF CHARACTERS 999999999\n", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1\n"},
         "skipped 999999996: missing from the character list: characters 4-999999999\n",
         ""},
        {"a character numbered far past the others",
         {"", "*CHARACTER LIST\n#1. one/ 1. a/ 2. b/\n#999999999. last/ 1. a/ 2. b/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1 999999999,2\n"},
         "skipped 999999997: missing from the character list: characters 2-999999998\n",
         ""},
        // Each value is reported where the data give it: implicit values
        // once, a main item's values not again for its variants.
        {"implicit values of characters that are no multistate question",
         {"*CHARACTER TYPES 2,RN\n*KEY STATES 2,~2/2~\n*IMPLICIT VALUES 2,1 9,1\n",
          "*CHARACTER LIST\n#1. c/ 1. a/ 2. b/\n#2. length/ mm/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1\n# B/ 1,2\n"},
         "skipped 2: implicit values of characters that are not multistate questions: "
         "characters 2, 9\n",
         "Solutions:\n  A: c=a\n  B: c=b\n"},
        {"an implicit value the character cannot take",
         {"*IMPLICIT VALUES 1,7 2,2\n", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 3,1\n# B/ 3,2\n"},
         "skipped 1: implicit values: states the character does not have: character 1,7\n",
         "Solutions:\n  A: two=b, three=a\n  B: two=b, three=b\n"},
        {"a main item's values of characters the data do not define",
         {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1 9,1\n#+ V/ 1,2\n"},
         "skipped 1: values of characters the data do not define: \"A\" character 9\n",
         "Solutions:\n  A: one=a\n  V: one=b\n"},
        {"an RTF character number out of range",
         {"", "*CHARACTER LIST\n#1. c\\u99999999999999999999? d/ 1. a/ 2. b/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1\n"},
         "",
         "Solutions:\n  A: c\uFFFD d=a\n"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        auto dir = writeDataSet(tmp, c.files);
        // Declared ahead of the macro, which runs its statement inside a block of its own; a
        // variable declared in there would be gone on the next line.
        ImportReport report;
        // A throw ends the whole test here, so the later cases of the table do not run.
        ASSERT_NO_THROW(report = importDelta(dir, tmp / "key.mdb")) << c.feature;
        EXPECT_EQ(c.skipped, describeSkipped(report)) << c.feature;
        // The report has been compared by now; what is left is the key, for the cases that give
        // its solutions.
        if (c.solutions.empty()) continue;
        auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
        std::string key = describeKey(*db);
        // Compares from the heading "Solutions:" to the end, leaving the questions out. If the
        // heading were absent, find would give npos and substr would throw, which also fails the
        // test.
        EXPECT_EQ(c.solutions, key.substr(key.find("Solutions:\n"))) << c.feature;
    }
}

// Data that once lost or hid part of a data set: each is imported whole,
// and what is not taken literally is reported.
TEST(DeltaImportTest, ImportsWhatOnceWasLostAndReportsIt) {
    // Type ranges that together name characters 1 to 200000000, against two declared characters.
    // Writing a type down for each number named would take far too much time and memory, so the
    // import has to clip a range to the declared count.
    std::string manyRanges = "*NUMBER OF CHARACTERS 2\n*CHARACTER TYPES";
    // The first range is 1-100000 and the last 199900001-200000000, which still fits an int.
    for (int k = 0; k < 2000; ++k)
        manyRanges += " " + std::to_string(k * 100000 + 1) + "-" +
                      std::to_string(k * 100000 + 100000) + ",TE";
    // Later entries win over earlier ones: characters 1 and 2 were made text by the first range
    // and become UM and OM here. Without that, neither would be a question in the expected key.
    manyRanges += " 1,UM 2,OM\n*NUMBERS OF STATES 1-999999,3\n";
    struct Case {
        std::string feature;
        DeltaFiles files;
        std::string key;      // describeKey of the imported key
        std::string skipped;  // describeSkipped of the report; "*" when not checked
    };
    // In 1,1/9/2 only 9 is lost, and states 1 and 2 are linked. "leaf or reduced bract closely
    // enveloping" is exactly 40 characters and stays whole, while the two longer titles would both
    // be cut to "leaf or reduced bract closely…" and so keep their last words instead. "leaf" and
    // "Leaf" count as alike, since case does not tell titles apart. A character listed with a
    // single state and no declared number gets two, hence the "state 2" in those questions.
    const std::vector<Case> cases = {
        {"a lone \"<\" in a state text is text and ends with its entry",
         {"",
          "*CHARACTER LIST\n#1. susceptibility/ 1. few (<3) families/ 2. most families/\n"
          "#2. colour/ 1. red/ 2. blue/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1 2,2\n# B/ 1,2 2,1\n"},
         "Questions:\n  susceptibility: few (<3) families | most families\n  colour: red | blue\n"
         "Solutions:\n  A: susceptibility=few (<3) families, colour=blue\n"
         "  B: susceptibility=most families, colour=red\n",
         "note 1: a \"<\" that no \">\" closes in its entry is taken as text: chars line 2: "
         "\"#1. susceptibility/ 1. few (<3) families/ 2. most families/\"\n"},
        {"an unclosed \"<\" in one item leaves the later items whole",
         {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1 <unclosed 2,2\n# B/ 1,2\n# C/ 2,1\n"},
         "Questions:\n  one: a | b\n  two: a | b\n  three: a | b\n"
         "Solutions:\n  A: one=a, two=b\n  B: one=b\n  C: two=a\n",
         "skipped 1: text not understood: items line 1 *ITEM DESCRIPTIONS, item \"A\": cannot read "
         "\"<unclosed\"\n"
         "note 1: a \"<\" that no \">\" closes in its entry is taken as text: items line 2: "
         "\"# A/ 1,1 <unclosed 2,2\"\n"},
        {"a value keeps its good parts when one part names no state",
         {"*IMPLICIT VALUES 2,2/7\n", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1/9/2 3,x&2\n"},
         "Questions:\n  one: a | b\n  two: a | b\n  three: a | b\n"
         "Solutions:\n  A: one=a, one=b, two=b, three=b\n",
         "skipped 1: implicit values: states the character does not have: character 2,2/7: 7\n"
         "skipped 1: states the character does not have: \"A\" 1,1/9/2: 9\n"
         "skipped 1: values not understood: \"A\" 3,x&2: x\n"},
        {"ranges of the specs go no further than the declared characters",
         {manyRanges, "*CHARACTER LIST\n#1. a/ 1. x/\n#2. b/ 1. y/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,3 2,1-3\n"},
         "Questions:\n  a: x | state 2 | state 3\n  b: y | state 2 | state 3\n"
         "Solutions:\n  A: a=state 3, b=y, b=state 2, b=state 3\n",
         "*"},
        {"a range before any declared number of characters is not expanded",
         {"*CHARACTER TYPES 1-999999999,TE 2,UM\n", kTwoStateChars,
          "*ITEM DESCRIPTIONS\n# A/ 2,2\n"},
         "Questions:\n  two: a | b\nSolutions:\n  A: two=b\n",
         "skipped 2: text characters (TE): characters 1, 3\n"},
        {"titles alike once shortened keep the words that tell them apart; titles alike as given "
         "end "
         "with the character's number",
         {"",
          "*CHARACTER LIST\n#1. leaf or reduced bract closely enveloping the spikelet/ 1. a/\n"
          "#2. leaf or reduced bract closely enveloping the floret/ 1. a/\n#3. leaf/ 1. a/\n"
          "#4. Leaf/ 1. a/\n#5. leaf or reduced bract closely enveloping/ 1. a/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1\n"},
         "Questions:\n  leaf or reduced bract… the spikelet: a | state 2\n"
         "  leaf or reduced bract… the floret: a | state 2\n  leaf #3: a | state 2\n"
         "  Leaf #4: a | state 2\n  leaf or reduced bract closely enveloping: a | state 2\n"
         "Solutions:\n  A: leaf or reduced bract… the spikelet=a\n",
         "shortened 2: titles longer than 40 characters: \"leaf or reduced bract… the "
         "spikelet\"; \"leaf or reduced bract… the floret\"\n"
         "note 2: questions whose titles read alike, told apart by their character's number: "
         "\"leaf #3\"; \"Leaf #4\"\n"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        auto dir = writeDataSet(tmp, c.files);
        ImportReport report;
        // Stops the test at the first case that throws, before the key, which may not exist then,
        // is opened.
        ASSERT_NO_THROW(report = importDelta(dir, tmp / "key.mdb")) << c.feature;
        auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
        EXPECT_EQ(c.key, describeKey(*db)) << c.feature;
        // The case with thousands of ranges leaves its report unchecked; its key is compared like
        // the others.
        if (c.skipped != "*") {
            EXPECT_EQ(c.skipped, describeSkipped(report)) << c.feature;
        }
    }
}

// A character may have far more than a thousand states, numbered as the
// data number them; the key holds each.
TEST(DeltaImportTest, ACharacterHasAsManyStatesAsItDeclares) {
    // State 1683 is one past the declared 1682, so B loses that part of its value and keeps 1682.
    // C's 1100-1101 is an unordered range and gives its two ends, which the list does not name, so
    // they read "state 1100" and "state 1101".
    TempDir tmp;
    auto dir = writeDataSet(
        tmp, {"*NUMBERS OF STATES 1,1682\n",
              "*CHARACTER LIST\n#1. c/ 1. first/ 1200. far/ 1682. last/\n#2. d/ 1. x/ 2. y/\n",
              "*ITEM DESCRIPTIONS\n# A/ 1,1/1200 2,1\n# B/ 1,1682/1683 2,2\n# C/ 1,1100-1101\n"});
    auto report = importDelta(dir, tmp / "key.mdb");
    EXPECT_EQ("skipped 1: states the character does not have: \"B\" 1,1682/1683: 1683\n",
              describeSkipped(report));
    // 1682 states of c and 2 of d: states without a name get an example too.
    EXPECT_EQ(1684, report.examples);
    auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
    // Follows the links from a solution to its examples: link.sol is the solution's record and
    // link.sub the example's. The inner joins would leave out a solution without links, but here
    // all three have some.
    auto st = db->prepare(
        "select i.title || ':' || group_concat(e.text, '|') from info i join link l on l.sol = "
        "i.recno join subi e on e.recno = l.sub where not i.which group by i.recno order by "
        "i.recno");
    std::string links;
    while (st->executeStep()) links += st->getColumn(0).getString() + "\n";
    EXPECT_EQ("A:first|far|x\nB:last|y\nC:state 1100|state 1101\n", links);
}

// Progress comes after each item and before the link indexes; the key's
// path stays free until the key is complete, and an import stopped in the middle (here by its
// progress callback) leaves nothing behind.
TEST(DeltaImportTest, ReportsProgressAndMakesTheKeyFileOnlyWhenComplete) {
    // Items B and C code nothing and still count as progress steps, so the total is 3. In the
    // stopped case there is no "indexes" entry, as that step comes after the last item.
    struct Case {
        int stopAfter;  // items; 0 for none
        std::vector<std::string> progress;
        std::string files;  // the temporary directory's, once the import ended
    };
    const std::vector<Case> cases = {
        {0, {"1/3 no key", "2/3 no key", "3/3 no key", "indexes 1/1 no key"}, "data key.mdb"},
        {2, {"1/3 no key", "2/3 no key"}, "data"},
    };
    // What the callback saw and what lies in the directory afterwards are compared for both the
    // finished and the stopped import.
    for (const auto& c : cases) {
        TempDir tmp;
        auto dir =
            writeDataSet(tmp, {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1\n# B/\n# C/\n"});
        std::vector<std::string> progress;
        try {
            // Runs inside importDelta, so an exception thrown here has to travel through the
            // import to reach the catch below. The steps seen so far survive in the vector
            // outside.
            importDelta(dir, tmp / "key.mdb", [&](ImportStep step, int done, int total) {
                // Records at the time of the call whether the key's path is taken; "no key" even
                // at the index step shows that the file appears under its name only after that.
                progress.push_back((step == ImportStep::Indexes ? "indexes " : "") +
                                   std::to_string(done) + "/" + std::to_string(total) +
                                   (std::filesystem::exists(tmp / "key.mdb") ? " key" : " no key"));
                // Comes after the push, so the step that stops the import is recorded as well.
                // Item counts start at 1, so a stopAfter of 0 does not match.
                if (done == c.stopAfter) throw std::runtime_error("stopped");
            });
            // Reached only when the import returned normally. If it swallowed the callback's
            // exception, the second case would get here with stopAfter 2 and fail.
            EXPECT_EQ(0, c.stopAfter);
        } catch (const std::runtime_error& e) {
            // Makes sure the exception is the callback's and not some other runtime error of the
            // import.
            EXPECT_EQ("stopped", std::string(e.what()));
        }
        EXPECT_EQ(c.progress, progress);
        // A directory iterator gives names in no particular order; the set sorts them, so the
        // joined text can be compared. "data" is the directory of the data set itself.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            names.insert(e.path().filename().string());
        std::string files;
        for (const auto& n : names) files += (files.empty() ? "" : " ") + n;
        EXPECT_EQ(c.files, files) << c.stopAfter;
    }
}

// A killed import leaves its work file and log; the next import into the
// directory removes them.
TEST(DeltaImportTest, AnImportRemovesWhatAKilledImportLeft) {
    // The work file's name carries the number of the process that made it. The test therefore
    // needs a number that belongs to no living process, and gets one from a child that has ended.
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1\n"});
    pid_t pid = ::fork();
    // _exit leaves without running the exit handlers or flushing the buffers copied from the
    // parent, so the child adds nothing to the test's output. The wait that follows matters too:
    // an ended child keeps its number in use until its parent has collected it.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    // The leftover is named after old.mdb while the import makes key.mdb, so the clean-up must
    // cover the directory and not just leftovers of the same key.
    const std::string left = "old.mdb.import-" + std::to_string(pid);
    // What a killed import leaves: a key of this program's with its log.
    keydb::KeyDatabase::create(tmp / left);
    // Written after the create statement, which has dropped its database handle by then. "-wal" is
    // the ending SQLite gives its write-ahead log.
    testing::writeFile(tmp / (left + "-wal"), "x");
    importDelta(dir, tmp / "key.mdb");
    // The work file and its log are checked apart, because a log left alone would otherwise go
    // unnoticed.
    EXPECT_FALSE(std::filesystem::exists(tmp / left));
    EXPECT_FALSE(std::filesystem::exists(tmp / (left + "-wal")));
    EXPECT_TRUE(std::filesystem::exists(tmp / "key.mdb"));
}

// The first import makes the one link of item A. A second import that replaced, emptied or added
// to the file before refusing would be seen in the count or in opening the key.
TEST(DeltaImportTest, AnExistingKeyIsRefusedAndLeftAsItWas) {
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1\n"});
    importDelta(dir, tmp / "key.mdb");
    EXPECT_THROW(importDelta(dir, tmp / "key.mdb"), keydb::KeyError);
    auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
    EXPECT_EQ(1, db->scalar("select count(*) from link"));
}

// These errors stop the import, unlike bad values, which are skipped and reported. An item that
// cannot be read belongs here: with B unreadable, the import of A is given up as well, since a key
// silently lacking a solution would mislead its users.
TEST(DeltaImportTest, MissingFilesAndListsAreErrorsAndMakeNoKey) {
    // What becomes of the items file after the data set was written: it stays, it is removed, or a
    // directory takes its name.
    enum class Items { Written, Missing, Directory };
    struct Case {
        DeltaFiles files;
        Items items;
        // The start of the expected message; the rest may differ. A leading "{dir}" stands for the
        // data set's directory, whose path is known only when the case runs.
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"", kTwoStateChars, "# A/ 1,1\n"},
         Items::Written,
         "The items file has no *ITEM DESCRIPTIONS"},
        {{"", "#1. one/ 1. a/ 2. b/\n", "*ITEM DESCRIPTIONS\n"},
         Items::Written,
         "The chars file has no *CHARACTER LIST"},
        {{"", kTwoStateChars, "*ITEM DESCRIPTIONS\n<no item>\n"},
         Items::Written,
         "The *ITEM DESCRIPTIONS describe no item, so the key would have no solutions"},
        {{"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1\n# B without its slash 1,2\n"},
         Items::Written,
         "1 item of the data set cannot be read, so the key would lack it; nothing was "
         "imported. items line 1 *ITEM DESCRIPTIONS: an item without \"/\" after its name: "
         "\"#B without its slash 1,2\""},
        {{"", kTwoStateChars, ""}, Items::Missing, "No DELTA file \"items\""},
        {{"", kTwoStateChars, ""},
         Items::Directory,
         "{dir}/items is a directory, not a regular file"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        auto dir = writeDataSet(tmp, c.files);
        // Both other choices need the file gone, as a directory cannot be created under a name
        // that a file holds.
        if (c.items != Items::Written) std::filesystem::remove(dir / "items");
        if (c.items == Items::Directory) std::filesystem::create_directory(dir / "items");
        std::string message = c.message;
        // 5 is the length of "{dir}".
        if (message.starts_with("{dir}")) message.replace(0, 5, dir.string());
        try {
            importDelta(dir, tmp / "key.mdb");
            // Reached when the import did not throw. An exception that is no FormatError passes
            // the catch and fails the test by itself.
            ADD_FAILURE() << message;
        } catch (const FormatError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
        }
        // Checked for each kind of error: a key left behind would also make a second try at the
        // same path fail.
        EXPECT_FALSE(std::filesystem::exists(tmp / "key.mdb")) << message;
    }
}

TEST(DeltaImportTest, TheKeyEndsWithTheSchemaOfANewKey) {
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1 2,2\n"});
    importDelta(dir, tmp / "imported.mdb");
    // Gives one line for each table, index or other object with the SQL that made it. Ordering by
    // name hides the order of creation, which may differ when the link indexes are made after the
    // rows. Objects without SQL, such as the indexes SQLite makes by itself, are left out.
    auto schema = [](const std::filesystem::path& path) {
        auto db = keydb::KeyDatabase::open(path);
        auto st = db->prepare(
            "select type || ' ' || name || ': ' || sql from sqlite_master "
            "where sql is not null order by name");
        std::string out;
        while (st->executeStep()) out += st->getColumn(0).getString() + "\n";
        return out;
    };
    keydb::KeyDatabase::create(tmp / "new.mdb");
    // Compares with a key that create makes and no import touches, so a change to the schema needs
    // no change here, while an index missing after the import shows up.
    EXPECT_EQ(schema(tmp / "new.mdb"), schema(tmp / "imported.mdb"));
}

// Numeric characters without key states are cut into ranges at the ends of
// the items' values: every value falls in one range, an item is linked to
// each range its values meet, and extreme values in parentheses count
// unless the character uses normal values only.
TEST(DeltaImportTest, NumericCharactersWithoutKeyStatesAreCutIntoRanges) {
    // In the first case the cuts are 2.5, 3 and 5, and a cut belongs to the range above it: D's
    // 2.5 falls in 2.5–3, and B's 3-4 lies wholly in 3–5. For integers the cuts 2 and 4 read as
    // "up to 1" and "2–3". In the last two cases B is 4 to 9 with its extreme, which overlaps C's
    // 8-9 and allows no cut between them; with normal values it is 4 to 5 and a cut at 8 parts
    // them.
    const std::vector<ImportCase> cases = {
        {"real values: the ranges start at the items' ends",
         {"*CHARACTER TYPES 1,RN\n", "*CHARACTER LIST\n#1. leaf length/ mm/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1-2\n# B/ 1,3-4\n# C/ 1,5-8\n# D/ 1,2.5/6\n"},
         "Questions:\n  leaf length: below 2.5 mm | 2.5–3 mm | 3–5 mm | 5 mm or more\n"
         "Solutions:\n  A: leaf length=below 2.5 mm\n  B: leaf length=3–5 mm\n"
         "  C: leaf length=5 mm or more\n"
         "  D: leaf length=2.5–3 mm, leaf length=5 mm or more\n"},
        {"integer values: a range ends below the next item's start",
         {"*CHARACTER TYPES 1,IN\n", "*CHARACTER LIST\n#1. petals/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1\n# B/ 1,2-3\n# C/ 1,5\n# D/ 1,4-6\n"},
         "Questions:\n  petals: up to 1 | 2–3 | 4 or more\n"
         "Solutions:\n  A: petals=up to 1\n  B: petals=2–3\n  C: petals=4 or more\n"
         "  D: petals=4 or more\n"},
        {"extreme values count (no cut tells B from C)",
         {"*CHARACTER TYPES 1,RN\n", "*CHARACTER LIST\n#1. size/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,(1-)2-3\n# B/ 1,4-5(-9)\n# C/ 1,8-9\n"},
         "Questions:\n  size: below 4 | 4 or more\n"
         "Solutions:\n  A: size=below 4\n  B: size=4 or more\n  C: size=4 or more\n"},
        {"but not for characters that use normal values",
         {"*CHARACTER TYPES 1,RN\n*USE NORMAL VALUES 1\n", "*CHARACTER LIST\n#1. size/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,(1-)2-3\n# B/ 1,4-5(-9)\n# C/ 1,8-9\n"},
         "Questions:\n  size: below 4 | 4–8 | 8 or more\n"
         "Solutions:\n  A: size=below 4\n  B: size=4–8\n  C: size=8 or more\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, importAndDescribe(c.files)) << c.feature;
}

// At most eight ranges, cut where they tell the most items apart.
TEST(DeltaImportTest, ANumericCharacterHasAtMostEightRanges) {
    std::string items = "*ITEM DESCRIPTIONS\n";
    // Spans that touch their neighbours: T1 is 1-2, T2 is 2-3, up to T30 with 30-31. A cut at 5
    // splits only T4, whose 4 lies below and whose 5 lies above. Eight ranges have seven cuts,
    // which gives at most seven links beyond the one for each item.
    for (int i = 1; i <= 30; ++i)
        items += "# T" + std::to_string(i) + "/ 1," + std::to_string(i) + "-" +
                 std::to_string(i + 1) + "\n";
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"*CHARACTER TYPES 1,RN\n", "*CHARACTER LIST\n#1. size/\n", items},
                            "thirty");
    auto report = importDelta(dir, tmp / "key.mdb");
    EXPECT_EQ(8, report.examples);
    EXPECT_EQ(1, report.questions);
    // Each item's span meets one or two ranges, never more.
    EXPECT_LE(report.links, 30 + 7);
    // Checks the start of the note and leaves open where the cuts fall, so the choice among
    // equally good cuts is not pinned.
    EXPECT_NE(std::string::npos,
              describeSkipped(report).find("character 1 \"size\": 8 ranges, cut at "))
        << describeSkipped(report);
}

// A title is the character's whole text with its comments in parentheses,
// and nested comments that only hold codes left out; state comments stay in
// the examples' texts, and items alike are told apart by their comments.
TEST(DeltaImportTest, TitlesAndTextsKeepTheirComments) {
    // "<<af2>> <family>" loses its code, and the comment that is left, being the whole text,
    // stands without parentheses. The double colon after "(viral family)" is the title's own colon
    // followed by the one describeKey writes. Of the names, Carex drops its authority because no
    // other item is called so; the two Silene need theirs, and the two Poa, having none, end with
    // their places in the item list, 3 and 4.
    const std::vector<ImportCase> cases = {
        {"comments in titles, codes left out",
         {"",
          "*CHARACTER LIST\n#1. <non-genomic nucleic acid> is/ 1. a/\n"
          "#2. <<af2>> <family>/ 1. a/\n#3. <<af120 se94 ag110~>> habitat/ 1. a/\n"
          "#4. <viral family> :/ 1. a/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,1\n"},
         "Questions:\n  (non-genomic nucleic acid) is: a | state 2\n  family: a | state 2\n"
         "  habitat: a | state 2\n  (viral family) :: a | state 2\n"
         "Solutions:\n  A: (non-genomic nucleic acid) is=a\n"},
        {"state comments stay in the examples",
         {"",
          "*CHARACTER LIST\n#1. life form/ 1. dwarf shrubs <0.1 m or less>/\n"
          "2. low shrubs <0.1-0.5 m>/\n",
          "*ITEM DESCRIPTIONS\n# A/ 1,2\n"},
         "Questions:\n  life form: dwarf shrubs (0.1 m or less) | low shrubs (0.1-0.5 m)\n"
         "Solutions:\n  A: life form=low shrubs (0.1-0.5 m)\n"},
        {"names alike told apart by their authority, or else by their number",
         {"", "*CHARACTER LIST\n#1. c/ 1. a/\n",
          "*ITEM DESCRIPTIONS\n# Silene uralensis subsp. uralensis <(Rupr.) Bocquet>/ 1,1\n"
          "# Silene uralensis subsp. uralensis <Rupr.>/ 1,2\n# Poa/\n# Poa/\n# Carex <L.>/\n"},
         "Questions:\n  c: a | state 2\n"
         "Solutions:\n  Silene uralensis… ((Rupr.) Bocquet): c=a\n"
         "  Silene uralensis… uralensis (Rupr.): c=state 2\n  Poa #3:\n  Poa #4:\n"
         "  Carex:\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, importAndDescribe(c.files)) << c.feature;
}

// An item's comments are its solution's own examples, one each.
TEST(DeltaImportTest, ItemCommentsAreTheSolutionsOwnExamples) {
    // Covers three kinds of item: one with two comments, one of them nested; one with none; and
    // one whose name is nothing but a comment. The last uses the comment as its title and gets no
    // example from it.
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"", "*CHARACTER LIST\n#1. c/ 1. a/ 2. b/\n",
                                  "*ITEM DESCRIPTIONS\n# Carex <L.> <sedges, <very> common>/ 1,1\n"
                                  "# Poa/ 1,2\n# <only a comment>/ 1,2\n"});
    auto report = importDelta(dir, tmp / "key.mdb");
    EXPECT_EQ(4, report.examples);  // two states, two comments
    auto db = keydb::KeyDatabase::open(tmp / "key.mdb");
    // An example belongs to the record named in its subno, here the solution itself and not a
    // question. The left join keeps solutions without examples, and coalesce turns their null into
    // an empty text; a null would otherwise make the whole concatenated line null.
    auto st = db->prepare(
        "select i.title || ':' || coalesce(group_concat(e.text, '|'), '') from info i left join "
        "subi e on e.subno = i.recno where not i.which group by i.recno order by i.recno");
    std::string own;
    while (st->executeStep()) own += st->getColumn(0).getString() + "\n";
    EXPECT_EQ("Carex:L.|sedges, very common\nPoa:\nonly a comment:\n", own);
}

// Reads and writes in two steps instead of calling importDelta, so that the test holds the
// database connection and can plant a failure in it before the rows are written.
TEST(DeltaImportTest, AFailureInTheKeyRollsTheWholeImportBack) {
    TempDir tmp;
    auto dir = writeDataSet(tmp, {"", kTwoStateChars, "*ITEM DESCRIPTIONS\n# A/ 1,1\n# B/ 1,2\n"});
    auto data = readDeltaDirectory(dir);
    auto db = keydb::KeyDatabase::create(tmp / "key.mdb");
    // Lets the first link in and refuses the second, so the import fails with rows already
    // written. A temporary trigger exists only in the connection that made it, which is why the
    // same db must be passed to writeDeltaKey.
    db->exec(
        "create temp trigger refuse_second_link before insert on main.link "
        "when (select count(*) from main.link) >= 1 begin select raise(abort, 'disk full'); end");
    EXPECT_THROW(writeDeltaKey(data, *db), keydb::KeyError);
    // By the second link, questions, examples and a first link have been inserted. Zero rows in
    // all three tables therefore shows that they were undone together.
    EXPECT_EQ(0, db->scalar("select count(*) from info"));
    EXPECT_EQ(0, db->scalar("select count(*) from subi"));
    EXPECT_EQ(0, db->scalar("select count(*) from link"));
    // The indexes on link must be there after the failure too, whatever the import did with them
    // before it.
    EXPECT_EQ(4, db->scalar("select count(*) from sqlite_master where type = 'index' and "
                            "tbl_name = 'link'"));
}

}  // namespace
}  // namespace tarsel::formats
