// The SDD importer on the project's own small documents: namespaces and
// prefixes, labels in several languages, categorical and mapped
// quantitative characters, modifiers, state pictures, and files that are
// no SDD. The standard's example files are imported where the shared data
// folder is present.
#include "formats/sdd_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "formats/delta_text.h"
#include "formats/matrix_fixture.h"
#include "formats/picture_fit.h"

namespace tarsel::formats {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A document with the namespace under a prefix, labels in three languages,
// a state picture (200 by 100, red) and a character picture, a modifier, a
// mapped quantitative character, a text character and a description
// without a taxon.
const char* kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<u:Datasets xmlns:u="http://rs.tdwg.org/UBIF/2006/" xmlns:x="urn:other">
  <u:Dataset xml:lang="en">
    <u:Representation><u:Label>Test</u:Label></u:Representation>
    <u:TaxonNames>
      <u:TaxonName id="t1"><u:Representation>
        <u:Label xml:lang="nl">Gewone pad</u:Label>
        <u:Label xml:lang="zxx-x-taxon">Bufo bufo</u:Label>
        <u:Label>Common Toad</u:Label>
      </u:Representation></u:TaxonName>
      <u:TaxonName id="t2"><u:Representation><u:Label>&lt;i&gt;Rana&lt;/i&gt;&amp;nbsp;temporaria</u:Label></u:Representation></u:TaxonName>
    </u:TaxonNames>
    <u:Characters>
      <u:CategoricalCharacter id="c1">
        <u:Representation><u:Label xml:lang="de">Farbe</u:Label><u:Label>Colour</u:Label>
          <u:MediaObject ref="m2"/></u:Representation>
        <u:States>
          <u:StateDefinition id="s1"><u:Representation><u:Label>grün</u:Label><u:MediaObject ref="m1"/></u:Representation></u:StateDefinition>
          <u:StateDefinition id="s2"><u:Representation><u:Label>braun</u:Label></u:Representation></u:StateDefinition>
        </u:States>
      </u:CategoricalCharacter>
      <x:Other id="o1"/>
      <u:QuantitativeCharacter id="c2">
        <u:Representation><u:Label>Length</u:Label></u:Representation>
        <u:MeasurementUnit><u:Label role="Abbrev">m</u:Label></u:MeasurementUnit>
        <u:Default><u:MeasurementUnitPrefix>centi</u:MeasurementUnitPrefix></u:Default>
        <u:Mappings>
          <u:Mapping><u:From lower="0" upper="5"/></u:Mapping>
          <u:Mapping><u:From lower="5" upper="12"/><u:ToState ref="s2"/></u:Mapping>
        </u:Mappings>
      </u:QuantitativeCharacter>
      <u:QuantitativeCharacter id="c3"><u:Representation><u:Label>Weight</u:Label></u:Representation></u:QuantitativeCharacter>
      <u:TextCharacter id="c4"><u:Representation><u:Label>Notes</u:Label></u:Representation></u:TextCharacter>
    </u:Characters>
    <u:CodedDescriptions>
      <u:CodedDescription id="d1">
        <u:Representation><u:Label>Bufo description</u:Label></u:Representation>
        <u:Scope><u:TaxonName ref="t1"/></u:Scope>
        <u:SummaryData>
          <u:Categorical ref="c1"><u:State ref="s2"><u:Modifier ref="mod1"/></u:State></u:Categorical>
          <u:Quantitative ref="c2"><u:Measure type="Min" value="4"/><u:Measure type="Max" value="9"/></u:Quantitative>
          <u:TextChar ref="c4"><u:Content>warty</u:Content></u:TextChar>
        </u:SummaryData>
      </u:CodedDescription>
      <u:CodedDescription id="d2">
        <u:Scope><u:TaxonName ref="t2"/></u:Scope>
        <u:SummaryData>
          <u:Categorical ref="c1"><u:State ref="s1"/><u:State ref="s2"/></u:Categorical>
          <u:Quantitative ref="c2"><u:Measure type="Mean" value="2"/></u:Quantitative>
        </u:SummaryData>
      </u:CodedDescription>
      <u:CodedDescription id="d3">
        <u:Representation><u:Label>Specimen 7</u:Label></u:Representation>
        <u:SummaryData><u:Categorical ref="c1"><u:State ref="s9"/></u:Categorical></u:SummaryData>
      </u:CodedDescription>
    </u:CodedDescriptions>
    <u:MediaObjects>
      <u:MediaObject id="m1"><u:Type>Image</u:Type><u:Source href="pics/green%20frog.bmp"/></u:MediaObject>
      <u:MediaObject id="m2"><u:Type>Image</u:Type><u:Source href="../outside.bmp"/></u:MediaObject>
    </u:MediaObjects>
  </u:Dataset>
  <u:Dataset>
    <u:DescriptiveConcepts><u:DescriptiveConcept id="dc1"><u:Modifiers>
      <u:Modifier id="mod1"><u:Representation><u:Label>rarely</u:Label></u:Representation></u:Modifier>
    </u:Modifiers></u:DescriptiveConcept></u:DescriptiveConcepts>
  </u:Dataset>
</u:Datasets>
)";

// Imports kDocument as a whole and checks it from four sides: the counts in the report, the key
// read back as text, the report's entries and the pixels of the stored picture.
TEST(SddImportTest, ImportsTaxaCharactersDescriptionsAndPictures) {
    tarsel::testing::TempDir tmp;
    fs::create_directories(tmp / "data" / "pics");
    // The document's href says "green%20frog.bmp", so the picture is found only if the importer
    // decodes the percent sign before it looks for the file.
    writeBytes(tmp / "data" / "pics" / "green frog.bmp", solidBmp(200, 100, 255, 0, 0));
    // This file really exists where the character's href "../outside.bmp" points. Its picture is
    // therefore refused for its place, not because it could not be found.
    writeBytes(tmp / "outside.bmp", solidBmp(10, 10, 0, 0, 255));
    writeBytes(tmp / "data" / "test.xml", kDocument);

    ImportReport report = importSdd(tmp / "data" / "test.xml", tmp / "key.mdb");
    // Two taxa, and "Specimen 7", a description without a taxon that becomes a solution under its
    // own label. The label "Bufo description" gives no solution, since that description names its
    // taxon.
    EXPECT_EQ(3, report.solutions);
    // Colour, Length and Weight. The text character is skipped with an entry in the report, and
    // the element under the other namespace prefix is no character.
    EXPECT_EQ(3, report.questions);
    // Two colours, two mapped ranges of Length and the single "any value" of Weight.
    EXPECT_EQ(5, report.examples);
    // Three links each for the two taxa. Bufo bufo's length of 4 to 9 meets both 0 to 5 and 5 to
    // 12, so it gets two links for Length besides its colour. Specimen 7 has none, because its
    // only state is unknown.
    EXPECT_EQ(6, report.links);
    // Taxa by their scientific name; the mapped length's ranges; a state
    // linked despite its modifier; a mean of 2 meets the first range only.
    EXPECT_EQ(
        "Questions:\n"
        "  Colour: grün (picture) | braun\n"
        "  Length: 0 to 5 cm | braun\n"
        "  Weight: any value\n"
        "Solutions:\n"
        "  Bufo bufo: Colour=braun, Length=0 to 5 cm, Length=braun\n"
        "  Rana temporaria: Colour=grün, Colour=braun, Length=0 to 5 cm\n"
        "  Specimen 7:\n",
        describeKeyFile(tmp / "key.mdb"));
    std::string entries = describeEntries(report);
    // Each text needs only to occur somewhere in the entries, so further entries do not fail the
    // test. The word "rarely" is defined in the document's second Dataset, which shows that a
    // reference is followed from one Dataset to another.
    for (const char* expected :
         {"note 1: quantitative characters without mappings, asked as ranges cut from the "
          "descriptions' values: \"Weight\": 1 range (the data give no cut that tells taxa "
          "apart)",
          "skipped 1: text characters: \"Notes\"",
          "skipped 1: pictures outside the SDD file's folder: ../outside.bmp",
          "note 1: states with a modifier, linked as plain states: \"Bufo bufo\" s2 (rarely)",
          "skipped 1: states their character does not have: \"Specimen 7\" s9",
          "note 1: markup removed from labels: \"Rana temporaria\""})
        EXPECT_NE(std::string::npos, entries.find(expected)) << expected << "\nin\n" << entries;

    // The picture is scaled into the 96-pixel box, proportions kept, on white.
    KeyMatrix m = keyMatrix(tmp / "key.mdb");
    // The 200 by 100 picture is scaled by 0.48 to 96 by 48. Centred in the box, it leaves (96 -
    // 48) / 2 = 24 white rows above and below, so red fills rows 24 to 71.
    Pixels p = decodePicture(m.questions[0].examples[0].picture);
    // The size is asserted, not just expected, because the pixel offsets below are computed from
    // it and could run past the end of a smaller picture.
    ASSERT_EQ(kPictureBoxPixels, p.width);
    ASSERT_EQ(kPictureBoxPixels, p.height);
    auto at = [&](int x, int y) {
        // Pixels lie row by row from the top, three bytes each in the order red, green, blue, with
        // no padding between rows. With a width of 96, pixel (48, 10) starts at (10 * 96 + 48) * 3
        // = 3024.
        std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
        return std::to_string(p.rgb[i]) + "," + std::to_string(p.rgb[i + 1]) + "," +
               std::to_string(p.rgb[i + 2]);
    };
    EXPECT_EQ("255,255,255", at(48, 10));  // above the 96 by 48 picture
    EXPECT_EQ("255,0,0", at(48, 48));
    // Column 0 in the second red row: the picture reaches the left edge and starts as high as it
    // should.
    EXPECT_EQ("255,0,0", at(0, 25));
    EXPECT_EQ("255,255,255", at(48, 85));
}

// A state picture read through a symbolic link is taken only when the link
// stays inside the SDD file's folder: a linked file or a linked folder that
// leads out of it is refused like a "../" path.
TEST(SddImportTest, RefusesPicturesBehindLinksThatLeaveTheFolder) {
    tarsel::testing::TempDir tmp;
    fs::create_directories(tmp / "data" / "pics");
    fs::create_directories(tmp / "outside");
    writeBytes(tmp / "data" / "pics" / "real.bmp", solidBmp(10, 10, 0, 255, 0));
    // A readable picture at the end of both refused paths, so that a missing or broken file cannot
    // be the reason for the refusal.
    writeBytes(tmp / "outside" / "secret.bmp", solidBmp(10, 10, 0, 0, 255));
    // A relative link target is resolved from the link's own folder: from data/pics,
    // "../../outside" is the folder beside data. The href "pics/out.bmp" itself holds no "..", so
    // looking at the text of the path is not enough.
    fs::create_symlink("../../outside/secret.bmp", tmp / "data" / "pics" / "out.bmp");
    // Here the link is a folder in the middle of the path and the file at its end is an ordinary
    // one. Testing only the last part of the path for a link would let it through.
    fs::create_directory_symlink(tmp / "outside", tmp / "data" / "linked");
    // The counterpart: a link whose target stays in the folder must still work, so links cannot
    // simply be refused.
    fs::create_symlink("real.bmp", tmp / "data" / "pics" / "alias.bmp");
    // The order matters: entry i becomes state i + 1 with media object m(i + 1), so the first two
    // states are to have pictures and the last two are not.
    const char* hrefs[] = {"pics/real.bmp", "pics/alias.bmp", "pics/out.bmp", "linked/secret.bmp"};
    std::string states, media;
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i + 1);
        states += "<StateDefinition id=\"s" + n + "\"><Representation><Label>state " + n +
                  "</Label><MediaObject ref=\"m" + n + "\"/></Representation></StateDefinition>";
        media += "<MediaObject id=\"m" + n + "\"><Type>Image</Type><Source href=\"" + hrefs[i] +
                 "\"/></MediaObject>";
    }
    // The document has characters but no descriptions, which is enough for an import: the key gets
    // its question and an empty list of solutions.
    writeBytes(tmp / "data" / "in.xml",
               "<Datasets xmlns=\"http://rs.tdwg.org/UBIF/2006/\"><Dataset><Characters>"
               "<CategoricalCharacter id=\"c1\"><Representation><Label>Colour</Label>"
               "</Representation><States>" +
                   states + "</States></CategoricalCharacter></Characters><MediaObjects>" + media +
                   "</MediaObjects></Dataset></Datasets>");

    ImportReport report = importSdd(tmp / "data" / "in.xml", tmp / "key.mdb");
    // A refused picture costs the state only its picture. States 3 and 4 remain as examples, and
    // the import goes on.
    EXPECT_EQ(
        "Questions:\n"
        "  Colour: state 1 (picture) | state 2 (picture) | state 3 | state 4\n"
        "Solutions:\n",
        describeKeyFile(tmp / "key.mdb"));
    std::string entries = describeEntries(report);
    // Both refusals share one entry with the count 2. Only the first path can be matched right
    // after the colon, so the second is looked for by itself.
    EXPECT_NE(std::string::npos,
              entries.find("skipped 2: pictures outside the SDD file's folder: pics/out.bmp"))
        << entries;
    EXPECT_NE(std::string::npos, entries.find("linked/secret.bmp")) << entries;
}

// Files that are no SDD (or hold nothing to import) fail with a message
// that says so, and leave no key behind.
TEST(SddImportTest, RefusesFilesThatAreNoSddMatrix) {
    // `message` is a part of the expected error text and `name` only labels a failure.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not xml", "*CHARACTER LIST\n#1. colour/\n", "is not an XML file"},
        {"broken xml", "<Datasets xmlns=\"http://rs.tdwg.org/UBIF/2006/\">\n<Dataset>\n</Datasets>",
         "is not an XML file: Start-end tags mismatch at line 3"},
        {"other root", "<html><body/></html>", "is not an SDD file: its root element is <html>"},
        {"wrong namespace", "<Datasets xmlns=\"urn:elsewhere\"><Dataset/></Datasets>",
         "is not an SDD file"},
        {"keys only",
         "<Datasets xmlns=\"http://rs.tdwg.org/UBIF/2006/\"><Dataset><TaxonNames/>"
         "<IdentificationKeys/></Dataset></Datasets>",
         "holds only identification keys"},
        {"empty", "<Datasets xmlns=\"http://rs.tdwg.org/UBIF/2006/\"><Dataset/></Datasets>",
         "holds no characters and no coded descriptions"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, since the count of files below must not see those of an
        // earlier case.
        tarsel::testing::TempDir tmp;
        writeBytes(tmp / "in.xml", c.bytes);
        try {
            importSdd(tmp / "in.xml", tmp / "key.mdb");
            // Reached only when the import returns normally. An exception of another type is not
            // caught here and fails the test through the test framework.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message))
                << c.name << ": " << e.what();
        }
        EXPECT_FALSE(fs::exists(tmp / "key.mdb")) << c.name;
        // The input must be the only entry left. This also finds temporary or side files, which
        // the check for key.mdb alone would miss.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()))
            << c.name << ": a file was left behind";
    }
}

// A document whose quantitative character has no mappings (values as
// minimum and maximum, or as mean and standard deviation), whose
// characters and taxa read alike, and whose pictures are web addresses.
std::string webDocument() {
    // The taxa and descriptions are collected as XML text first and then set into the fixed parts
    // of the document. Names and measures are inserted as they are, so they must already be valid
    // XML.
    std::string taxa, descriptions;
    auto taxon = [&](const char* id, const char* name) {
        taxa += std::string("<TaxonName id=\"") + id + "\"><Representation><Label>" + name +
                "</Label></Representation></TaxonName>";
    };
    taxon("t1", "Silene uralensis");
    // The same name as t1 under another id: the two must stay separate solutions, as their
    // descriptions differ.
    taxon("t2", "Silene uralensis");
    taxon("t3", "Poa annua");
    // The parameter `taxon` is a taxon's id and hides the lambda of the same name. The description
    // has no label, so its solution takes the taxon's name.
    auto describe = [&](const char* taxon, const std::string& measures) {
        descriptions += std::string("<CodedDescription><Scope><TaxonName ref=\"") + taxon +
                        "\"/></Scope><SummaryData><Quantitative ref=\"c1\">" + measures +
                        "</Quantitative></SummaryData></CodedDescription>";
    };
    // The three descriptions cover 1 to 2, 3 to 4 and, from a mean of 10 and a standard deviation
    // of 1, 8 to 12. They do not overlap, so one cut before each of the later two tells all three
    // apart.
    describe("t1", "<Measure type=\"Min\" value=\"1\"/><Measure type=\"Max\" value=\"2\"/>");
    describe("t2", "<Measure type=\"Min\" value=\"3\"/><Measure type=\"Max\" value=\"4\"/>");
    describe("t3", "<Measure type=\"Mean\" value=\"10\"/><Measure type=\"SD\" value=\"1\"/>");
    // The titles of c2 and c3 differ only in the final " 2", so shortening them at the end alone
    // would make them equal.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Datasets xmlns="http://rs.tdwg.org/UBIF/2006/"><Dataset xml:lang="en">
<TaxonNames>)" +
           taxa + R"(</TaxonNames>
<Characters>
  <QuantitativeCharacter id="c1"><Representation><Label>Leaf length</Label></Representation>
    <MeasurementUnit><Label role="Abbrev">m</Label></MeasurementUnit>
    <Default><MeasurementUnitPrefix>milli</MeasurementUnitPrefix></Default></QuantitativeCharacter>
  <CategoricalCharacter id="c2"><Representation><Label>Head: shape of cuticular process on clypeal area</Label></Representation>
    <States><StateDefinition id="s1"><Representation><Label>round</Label><MediaObject ref="m1"/></Representation></StateDefinition>
    <StateDefinition id="s2"><Representation><Label>flat</Label><MediaObject ref="m2"/></Representation></StateDefinition>
    <StateDefinition id="s3"><Representation><Label>pointed</Label><MediaObject ref="m3"/></Representation></StateDefinition></States></CategoricalCharacter>
  <CategoricalCharacter id="c3"><Representation><Label>Head: shape of cuticular process on clypeal area 2</Label></Representation>
    <States><StateDefinition id="s4"><Representation><Label>a</Label></Representation></StateDefinition></States></CategoricalCharacter>
</Characters>
<CodedDescriptions>)" +
           descriptions + R"(</CodedDescriptions>
<MediaObjects>
  <MediaObject id="m1"><Type>Image</Type><Source href="https://host.example/owner/repo/main/Descriptors_illustrations/head/round.bmp"/></MediaObject>
  <MediaObject id="m2"><Type>Image</Type><Source href="https://host.example/owner/repo/main/Descriptors_illustrations/head/flat.bmp"/></MediaObject>
  <MediaObject id="m3"><Type>Image</Type><Source href="https://host.example/owner/repo/main/Descriptors_illustrations/head/pointed.bmp"/></MediaObject>
</MediaObjects>
</Dataset></Datasets>
)";
}

TEST(SddImportTest, QuantitativeRangesTitlesAlikeAndPicturesByWebAddress) {
    tarsel::testing::TempDir tmp;
    // The folders repeat the last part of the web addresses, from "Descriptors_illustrations" on.
    // That tail is what connects an address to a local file. No file is written for pointed.bmp,
    // so its state must come out without a picture.
    fs::create_directories(tmp / "Descriptors_illustrations" / "head");
    writeBytes(tmp / "Descriptors_illustrations" / "head" / "round.bmp",
               solidBmp(10, 10, 255, 0, 0));
    writeBytes(tmp / "Descriptors_illustrations" / "head" / "flat.bmp",
               solidBmp(10, 10, 0, 255, 0));
    writeBytes(tmp / "key.xml", webDocument());

    // Both long titles are shortened in the middle and keep their ends, "clypeal area" and "area
    // 2", which tell them apart. The cuts at 3 and 8 mm are the low ends of the second and third
    // taxon; the first taxon's 1 is the lowest value and makes no cut.
    ImportReport report = importSdd(tmp / "key.xml", tmp / "key.mdb");
    // The ranges start at the taxa's ends; the mean give or take two
    // standard deviations is 8 to 12.
    EXPECT_EQ(
        "Questions:\n"
        "  Leaf length: below 3 mm | 3–8 mm | 8 mm or more\n"
        "  Head: shape of cuticular… clypeal area: round (picture) | flat (picture) | pointed\n"
        "  Head: shape of cuticular process… area 2: a\n"
        "Solutions:\n"
        "  Silene uralensis #1: Leaf length=below 3 mm\n"
        "  Silene uralensis #2: Leaf length=3–8 mm\n"
        "  Poa annua: Leaf length=8 mm or more\n",
        describeKeyFile(tmp / "key.mdb"));
    std::string entries = describeEntries(report);
    // The title entry counts both solutions that share a name, not the one name. Poa annua is
    // unique and gets no number. The missing picture is listed under its web folder, with the file
    // name in brackets.
    for (const char* expected :
         {"note 1: quantitative characters without mappings, asked as ranges cut from the "
          "descriptions' values: \"Leaf length\": 3 ranges, cut at 3, 8 mm",
          "note 2: solutions whose titles read alike, told apart by their number: \"Silene "
          "uralensis #1\"; \"Silene uralensis #2\"",
          "note 2: pictures read from files beside the SDD file: 2 (2 found by the tail of their "
          "web address)",
          "skipped 1: pictures on the web that name no file beside the SDD file, by folder: "
          "https://host.example/owner/repo/main/Descriptors_illustrations/head/: 1 "
          "(pointed.bmp)"})
        EXPECT_NE(std::string::npos, entries.find(expected)) << expected << "\nin\n" << entries;
}

// A taxon's details and pictures (and those of its description) become the
// solution's own examples, in the order given.
TEST(SddImportTest, TaxonDetailsAndPicturesAreTheSolutionsOwnExamples) {
    // The order to expect is the taxon's detail, the taxon's picture and then the detail of the
    // description that refers to it.
    tarsel::testing::TempDir tmp;
    writeBytes(tmp / "toad.bmp", solidBmp(10, 10, 0, 0, 255));
    // The detail is 17 characters and 300 times "x", 317 in all, and so too long for the key. As
    // the run of "x" is a single word, it has to be cut inside; cutting before it would leave
    // little more than "The common toad".
    writeBytes(tmp / "key.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Datasets xmlns="http://rs.tdwg.org/UBIF/2006/"><Dataset>
<TaxonNames><TaxonName id="t1"><Representation><Label>Bufo bufo</Label>
  <Detail>The common toad, )" + std::string(300, 'x') +
                                    R"(</Detail>
  <MediaObject ref="m1"/></Representation></TaxonName></TaxonNames>
<Characters><CategoricalCharacter id="c1"><Representation><Label>Skin</Label></Representation>
  <States><StateDefinition id="s1"><Representation><Label>warty</Label></Representation></StateDefinition></States>
</CategoricalCharacter></Characters>
<CodedDescriptions><CodedDescription id="d1"><Representation><Label>d</Label><Detail>Seen in 2020</Detail></Representation>
  <Scope><TaxonName ref="t1"/></Scope><SummaryData><Categorical ref="c1"><State ref="s1"/></Categorical></SummaryData>
</CodedDescription></CodedDescriptions>
<MediaObjects><MediaObject id="m1"><Representation><Label>toad, side view</Label></Representation>
  <Type>Image</Type><Source href="toad.bmp"/></MediaObject></MediaObjects>
</Dataset></Datasets>
)");
    importSdd(tmp / "key.xml", tmp / "key.mdb");
    KeyMatrix m = keyMatrix(tmp / "key.mdb");
    ASSERT_EQ(1u, m.solutions.size());
    const auto& own = m.solutions[0].examples;
    // Exactly three: the description's label "d" is not among them. The assertion also guards the
    // indexing below.
    ASSERT_EQ(3u, own.size());
    EXPECT_EQ(255u, utf8Length(own[0].text));  // a description shortened to the key's limit
    EXPECT_TRUE(own[0].text.starts_with("The common toad, xxx"));
    EXPECT_TRUE(own[0].picture.empty());
    // A picture brings its media object's label along as the text of the same example, not as an
    // example of its own.
    EXPECT_EQ("toad, side view", own[1].text);
    EXPECT_FALSE(own[1].picture.empty());
    EXPECT_EQ("Seen in 2020", own[2].text);
}

// The standard's own example files, where the shared data folder is present.
TEST(SddImportTest, StandardExampleFiles) {
    fs::path dir = fs::path(TARSEL_SHARED_DATA) / "sdd-examples";
    // The skip leaves the test at once and is reported as such, so a machine without the data does
    // not count it as passed.
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no SDD examples at " << dir;
    struct Expected {
        const char* file;
        int solutions, questions, examples, links;
    };
    // Totals that the report must give for each file. The last two files agree in all but their
    // links, 2 against 4, so only that number shows a change in how their descriptions are read.
    for (const Expected& e : {Expected{"SDD_reptiles.xml", 24, 20, 75, 532},
                              Expected{"SDD-Test-Lucid.sdd11.xml", 1, 3, 5, 2},
                              Expected{"SDD-Test-Simple.sdd11.xml", 1, 3, 5, 4}}) {
        tarsel::testing::TempDir tmp;
        ImportReport r = importSdd(dir / e.file, tmp / "key.mdb");
        EXPECT_EQ(e.solutions, r.solutions) << e.file;
        EXPECT_EQ(e.questions, r.questions) << e.file;
        EXPECT_EQ(e.examples, r.examples) << e.file;
        EXPECT_EQ(e.links, r.links) << e.file;
    }
    // A fresh folder, so the check for key.mdb cannot find a key from the imports above.
    tarsel::testing::TempDir tmp;
    EXPECT_THROW(importSdd(dir / "SDD-Test-IdentificationKey.sdd11.xml", tmp / "key.mdb"),
                 FormatError);
    // As with the small documents, a refused file must leave no key, not even an empty one.
    EXPECT_FALSE(fs::exists(tmp / "key.mdb"));
}

}  // namespace
}  // namespace tarsel::formats
