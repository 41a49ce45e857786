// Export and import again: a key written as DELTA, SDD or CSV and read back
// has the same questions, examples, solutions and links (and, through SDD,
// the same pictures). On the project's own key with branches, pictures and
// texts that need escaping, and on every shared DELTA data set.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "formats/csv_import.h"
#include "formats/delta_import.h"
#include "formats/key_export.h"
#include "formats/matrix_fixture.h"
#include "formats/picture_fit.h"
#include "formats/sdd_import.h"
#include "keydb/key_build.h"
#include "keydb/record_maintenance.h"

namespace tarsel::formats {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using keydb::KeyDatabase;

// Exports `key` in `format` into `tmp` and imports the result as a new key.
fs::path exportAndImport(const fs::path& key, ExportFormat format,
                         const tarsel::testing::TempDir& tmp, ImportReport* exported = nullptr) {
    auto db = KeyDatabase::open(key);
    fs::path back = tmp / "back.mdb";
    switch (format) {
        case ExportFormat::Delta: {
            auto r = exportKey(*db, format, tmp / "delta");
            if (exported) *exported = r;
            importDelta(tmp / "delta", back);
            break;
        }
        case ExportFormat::Sdd: {
            auto r = exportKey(*db, format, tmp / "key.xml");
            if (exported) *exported = r;
            importSdd(tmp / "key.xml", back);
            break;
        }
        case ExportFormat::Csv: {
            auto r = exportKey(*db, format, tmp / "key.csv");
            if (exported) *exported = r;
            importCsv(tmp / "key.csv", back);
            break;
        }
    }
    return back;
}

KeyMatrix withoutPictures(KeyMatrix m) {
    for (auto& q : m.questions)
        for (auto& e : q.examples) e.picture.clear();
    for (auto& s : m.solutions)
        for (auto& e : s.examples) e.picture.clear();
    return m;
}

keydb::Blob boxPicture(unsigned char r, unsigned char g, unsigned char b) {
    std::string bmp = solidBmp(30, 60, r, g, b);
    std::string problem;
    return *fitPicture(std::span(reinterpret_cast<const unsigned char*>(bmp.data()), bmp.size()),
                       problem);
}

// A key whose texts need escaping in every format, with a branch two
// levels deep and pictures in the box's size.
void makeAwkwardKey(const fs::path& path) {
    keydb::buildNewKey(path, [](KeyDatabase& db) {
        keydb::KeyLoader k(db);
        auto q1 = k.addQuestion("Leaf/ shape, or form");
        auto simple = k.addExample(q1, "simple/", boxPicture(0, 128, 0));
        auto lobed = k.addExample(q1, "lobed", {});
        auto deep = k.addExample(q1, "deeply", {}, lobed);
        auto shallow = k.addExample(q1, "shallowly \"wavy\"", boxPicture(200, 0, 0), lobed);
        auto q2 = k.addQuestion("#2 {Bark} \\ texture");
        auto smooth = k.addExample(q2, "+smooth; naïve – ünïcode", {});
        auto rough = k.addExample(q2, "a/b/ c, \"d\"", {});
        k.addQuestion("Never answered");
        auto q4 = k.addQuestion("Count");
        auto one = k.addExample(q4, "1. one", {});
        auto oak = k.addSolution("+Oak / Quercus");
        auto ash = k.addSolution("Ash, \"common\"");
        // The solution's own examples: a text, and a picture with its text.
        k.addExample(ash, "Fraxinus excelsior L.; common in hedges", {});
        k.addExample(ash, "bark, grey", boxPicture(0, 0, 200));
        k.addSolution("Elm (no data)");
        k.addLink(q1, simple, oak);
        k.addLink(q1, deep, oak);
        k.addLink(q2, rough, oak);
        k.addLink(q1, shallow, ash);
        k.addLink(q2, smooth, ash);
        k.addLink(q2, rough, ash);
        k.addLink(q4, one, ash);
        k.finish();
    });
}

TEST(RoundTripTest, OwnKeyThroughEveryFormat) {
    tarsel::testing::TempDir tmp;
    makeAwkwardKey(tmp / "key.mdb");
    KeyMatrix original = keyMatrix(tmp / "key.mdb");
    EXPECT_EQ(
        "Questions:\n"
        "  Leaf/ shape, or form: simple/ (picture) | lobed: deeply | lobed: shallowly \"wavy\" "
        "(picture)\n"
        "  #2 {Bark} \\ texture: +smooth; naïve – ünïcode | a/b/ c, \"d\"\n"
        "  Never answered:\n"
        "  Count: 1. one\n"
        "Solutions:\n"
        "  +Oak / Quercus: Leaf/ shape, or form=simple/, Leaf/ shape, or form=lobed: deeply, "
        "#2 {Bark} \\ texture=a/b/ c, \"d\"\n"
        "  Ash, \"common\": Leaf/ shape, or form=lobed: shallowly \"wavy\", #2 {Bark} \\ "
        "texture=+smooth; naïve – ünïcode, #2 {Bark} \\ texture=a/b/ c, \"d\", Count=1. one\n"
        "  Elm (no data):\n",
        describeMatrix(original));
    // The question without examples is no character in any format.
    KeyMatrix expected = original;
    expected.questions.erase(expected.questions.begin() + 2);
    for (auto& s : expected.solutions)
        for (auto& l : s.links)
            if (l.question > 2) --l.question;

    for (ExportFormat f : {ExportFormat::Delta, ExportFormat::Sdd, ExportFormat::Csv}) {
        SCOPED_TRACE(static_cast<int>(f));
        tarsel::testing::TempDir out;
        ImportReport exported;
        KeyMatrix back = keyMatrix(exportAndImport(tmp / "key.mdb", f, out, &exported));
        if (f == ExportFormat::Sdd) {
            // Pictures go out as files and come back pixel for pixel.
            EXPECT_EQ(expected, back) << describeMatrix(back);
            EXPECT_TRUE(fs::exists(out / "key_pictures" / "c1s1.png"));
            EXPECT_TRUE(fs::exists(out / "key_pictures" / "t2e2.png"));
        } else {
            EXPECT_EQ(withoutPictures(expected), back) << describeMatrix(back);
            EXPECT_NE(std::string::npos, describeEntries(exported).find("skipped 3: pictures"))
                << describeEntries(exported);
        }
        EXPECT_NE(std::string::npos,
                  describeEntries(exported).find("questions without examples: \"Never answered\""));
    }
}

TEST(RoundTripTest, ExportsWriteNewFilesOnly) {
    tarsel::testing::TempDir tmp;
    makeAwkwardKey(tmp / "key.mdb");
    auto db = KeyDatabase::open(tmp / "key.mdb");
    fs::create_directories(tmp / "delta");
    writeBytes(tmp / "delta" / "items", "mine");
    writeBytes(tmp / "taken.xml", "mine");
    writeBytes(tmp / "taken.csv", "mine");
    EXPECT_THROW(exportKey(*db, ExportFormat::Delta, tmp / "delta"), FormatError);
    EXPECT_THROW(exportKey(*db, ExportFormat::Sdd, tmp / "taken.xml"), FormatError);
    EXPECT_THROW(exportKey(*db, ExportFormat::Csv, tmp / "taken.csv"), FormatError);
    EXPECT_FALSE(fs::exists(tmp / "delta" / "specs"));
    EXPECT_FALSE(fs::exists(tmp / "taken_pictures"));
    // A cell separator that a text holds is refused before anything is written.
    CsvOptions comma;
    comma.cellSeparator = ';';
    EXPECT_THROW(exportKey(*db, ExportFormat::Csv, tmp / "semi.csv", comma), FormatError);
    EXPECT_FALSE(fs::exists(tmp / "semi.csv"));
}

// DELTA -> key -> DELTA, SDD, CSV -> key gives the same key, on every shared
// DELTA data set.
TEST(RoundTripTest, SharedDeltaDataSets) {
    fs::path root = TARSEL_SHARED_DATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no shared data at " << root;
    int seen = 0;
    for (const auto& e : fs::directory_iterator(root)) {
        if (!e.is_directory() || !fs::exists(e.path() / "chars")) continue;
        ++seen;
        tarsel::testing::TempDir tmp;
        importDelta(e.path(), tmp / "key.mdb");
        KeyMatrix original = keyMatrix(tmp / "key.mdb");
        for (ExportFormat f : {ExportFormat::Delta, ExportFormat::Sdd, ExportFormat::Csv}) {
            tarsel::testing::TempDir out;
            KeyMatrix back = keyMatrix(exportAndImport(tmp / "key.mdb", f, out));
            EXPECT_EQ(original, back) << e.path().filename() << " format " << static_cast<int>(f);
        }
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace tarsel::formats
