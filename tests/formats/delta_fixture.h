// Helpers of the DELTA importer tests: write a data set's three files into a
// temporary directory, import it, and describe the key made from it as text
// that reads like the data ("item 1: colour=red, colour=blue").
#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <fstream>
#include <map>
#include <string>

#include "common/temp_dir.h"
#include "formats/delta_import.h"
#include "keydb/key_database.h"

namespace tarsel::formats::testing {

struct DeltaFiles {
    std::string specs;
    std::string chars;
    std::string items;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::filesystem::path writeDataSet(const tarsel::testing::TempDir& tmp,
                                          const DeltaFiles& files,
                                          const std::string& name = "data") {
    auto dir = tmp / name;
    std::filesystem::create_directories(dir);
    if (!files.specs.empty()) writeFile(dir / "specs", files.specs);
    writeFile(dir / "chars", files.chars);
    writeFile(dir / "items", files.items);
    return dir;
}

// "Questions:" with each question's title and its examples in record order,
// then "Solutions:" with each solution's links as question=example.
inline std::string describeKey(keydb::KeyDatabase& db) {
    std::string out = "Questions:\n";
    auto q = db.prepare("select recno, title from info where which order by recno");
    while (q->executeStep()) {
        out += "  " + q->getColumn(1).getString() + ":";
        auto ex = db.prepare("select text from subi where subno = ? order by recno",
                             {q->getColumn(0).getInt64()});
        std::string sep = " ";
        while (ex->executeStep()) {
            out += sep + ex->getColumn(0).getString();
            sep = " | ";
        }
        out += "\n";
    }
    out += "Solutions:\n";
    auto s = db.prepare("select recno, title from info where not which order by recno");
    while (s->executeStep()) {
        out += "  " + s->getColumn(1).getString() + ":";
        auto l = db.prepare(
            "select q.title, e.text from link l join info q on q.recno = l.qst "
            "join subi e on e.recno = l.sub where l.sol = ? order by l.qst, l.sub",
            {s->getColumn(0).getInt64()});
        std::string sep = " ";
        while (l->executeStep()) {
            out += sep + l->getColumn(0).getString() + "=" + l->getColumn(1).getString();
            sep = ", ";
        }
        out += "\n";
    }
    return out;
}

// The report's skipped and shortened entries as "what count: reason" lines.
inline std::string describeSkipped(const ImportReport& report) {
    std::string out;
    for (const auto& e : report.skipped)
        out += e.what + " " + std::to_string(e.count) + ": " + e.reason + "\n";
    return out;
}

}  // namespace tarsel::formats::testing
