// The CSV matrix importer: delimiters, quoting, byte-order marks, the cell
// separator, declared examples, and files that are no CSV matrix.
#include "formats/csv_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "formats/matrix_fixture.h"

namespace tarsel::formats {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Runs one import from raw bytes to the key's description. The description is returned as a
// string, so it outlives the temporary directory, which goes with both files on return. An
// exception from the import is not caught here and ends the calling test.
std::string readAsKey(const std::string& bytes, CsvOptions options = {}) {
    tarsel::testing::TempDir tmp;
    writeBytes(tmp / "in.csv", bytes);
    importCsv(tmp / "in.csv", tmp / "key.mdb", options);
    return describeKeyFile(tmp / "key.mdb");
}

// ASCII text as UTF-16, little or big endian, with or without the mark.
std::string utf16(std::string_view ascii, bool little, bool mark = true) {
    std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    // Each character becomes two bytes, the zero second for little endian and first for big: "A"
    // gives 41 00 or 00 41. The braces build a two-character string, so the zero byte is kept.
    for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

TEST(CsvImportTest, ReadsTheMatrixAsSpreadsheetsWriteIt) {
    // One expected text serves every case below. The second title holds a comma itself, so "Bark,
    // colour=grey, Bark, colour=brown" reads as two links, not four.
    const std::string expected =
        "Questions:\n"
        "  Leaf: simple | compound\n"
        "  Bark, colour: grey | brown\n"
        "Solutions:\n"
        "  Oak: Leaf=simple, Bark, colour=grey, Bark, colour=brown\n"
        "  Ash: Leaf=compound\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The last case shows what is dropped: the empty piece in "grey||brown" makes no example, the
    // row ",," makes no solution, and the double space in the title shrinks to one. Some rows for
    // Ash stop before the last column, which counts as an empty cell.
    const std::vector<Case> cases = {
        {"commas", "Taxon,Leaf,\"Bark, colour\"\nOak,simple,grey|brown\nAsh,compound,\n"},
        {"semicolons, CR LF, BOM",
         "\xEF\xBB\xBFTaxon;Leaf;Bark, colour\r\nOak;simple;grey | brown\r\nAsh;compound;\r\n"},
        {"tabs, no final line end",
         "Taxon\tLeaf\tBark, colour\nOak\tsimple\tgrey|brown\nAsh\tcompound"},
        {"UTF-16, little endian, as spreadsheets save Unicode text",
         utf16("Taxon\tLeaf\tBark, colour\r\nOak\tsimple\tgrey|brown\r\nAsh\tcompound\r\n", true)},
        {"UTF-16, big endian",
         utf16("Taxon,Leaf,\"Bark, colour\"\nOak,simple,grey|brown\nAsh,compound\n", false)},
        {"blank rows and spaces",
         "\nTaxon, Leaf ,\"Bark,  colour \"\n\n Oak ,simple, grey||brown \n,,\nAsh,compound\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expected, readAsKey(c.bytes));
    }
}

TEST(CsvImportTest, QuotedFieldsSeparatorsAndDeclaredExamples) {
    // Quotes inside quotes, a line end inside a field, Windows-1252 text,
    // a separator of the user's choice, a header that declares its
    // examples in order (one no row names), and an empty cell as unknown.
    std::string csv =
        "Name,\"Shape [round/\"\"oval\"\"/flat]\",Colour\n"
        "\"Two\nlines\",\"flat/\"\"oval\"\"\",gr\xFCn\n"
        "Plain,,blau\n";
    // The cell lists flat before "oval", yet the links are expected in the order the header
    // declares. In the bytes above, \xFC ends at the "n"; a following letter from a to f would be
    // read as part of the escape.
    CsvOptions slash;
    slash.cellSeparator = '/';
    EXPECT_EQ(
        "Questions:\n"
        "  Shape: round | \"oval\" | flat\n"
        "  Colour: grün | blau\n"
        "Solutions:\n"
        "  Two lines: Shape=\"oval\", Shape=flat, Colour=grün\n"
        "  Plain: Colour=blau\n",
        readAsKey(csv, slash));
}

TEST(CsvImportTest, ReportsWhatItLeftOut) {
    tarsel::testing::TempDir tmp;
    writeBytes(tmp / "in.csv", "Taxon,Leaf,,Empty\nOak,simple,,,extra\n,compound\n");
    ImportReport r = importCsv(tmp / "in.csv", tmp / "key.mdb");
    EXPECT_EQ(
        "note 1: columns without a title, named after their place: \"question 2\"\n"
        "skipped 1: cells beyond the last titled column: line 2\n"
        "note 1: rows without a name, named after their place: line 3\n"
        "skipped 2: columns without any example: \"question 2\"; \"Empty\"\n",
        describeEntries(r));
    EXPECT_EQ(
        "Questions:\n"
        "  Leaf: simple | compound\n"
        "Solutions:\n"
        "  Oak: Leaf=simple\n"
        "  solution 2: Leaf=compound\n",
        describeKeyFile(tmp / "key.mdb"));
}

TEST(CsvImportTest, RefusesFilesThatAreNoCsvMatrix) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The binary case passes its length of 6, since a string built from the bare literal would
    // stop at the first zero byte.
    const std::vector<Case> cases = {
        {"unclosed quote", "Taxon,Leaf\nOak,\"simple\nAsh,compound\n",
         "line 2: a quoted field is not closed"},
        {"one column", "Taxon\nOak\n", "its first row names no questions"},
        {"empty", "\n\n", "it holds no rows"},
        {"binary", std::string("PK\x03\x04\0\0", 6), "it holds binary data"},
        {"UTF-16 without its mark", utf16("Taxon,Leaf\nOak,simple\n", true, false),
         "is UTF-16 text without a byte-order mark: save it as UTF-8"},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps a key left by one case from failing the next.
        tarsel::testing::TempDir tmp;
        writeBytes(tmp / "in.csv", c.bytes);
        try {
            importCsv(tmp / "in.csv", tmp / "key.mdb");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FormatError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message))
                << c.name << ": " << e.what();
        }
        // A refused file must leave no key behind, not even a partial one.
        EXPECT_FALSE(fs::exists(tmp / "key.mdb")) << c.name;
    }
}

}  // namespace
}  // namespace tarsel::formats
