/*
 * Chooses among the DELTA, SDD and CSV importers by looking at a path, runs the one chosen, and
 * turns its report into text. importSourceFor returns the format and the path together, and both
 * go on to importKey, because for DELTA the path to read may be the parent directory of the file
 * picked. The importers do the reading and writing; nothing here keeps state between calls.
 */
#include "formats/key_import.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "formats/csv_import.h"
#include "formats/delta_import.h"
#include "formats/file_bytes.h"
#include "formats/sdd_import.h"

namespace tarsel::formats {

namespace fs = std::filesystem;

ImportSource importSourceFor(const fs::path& chosen) {
    std::error_code ec;
    // With `ec` passed, a path that cannot be looked up gives false instead of throwing, and the
    // choice goes on by name.
    if (fs::is_directory(chosen, ec)) return {SourceFormat::Delta, chosen};
    const std::string name = chosen.filename().string();
    if (name == "specs" || name == "chars" || name == "items")
        return {SourceFormat::Delta, chosen.parent_path()};
    std::string ext = chosen.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".xml" || ext == ".sdd") return {SourceFormat::Sdd, chosen};
    // These endings settle the format without opening the file, so a .csv whose first cell begins
    // with "<" still goes to the CSV importer.
    if (ext != ".csv" && ext != ".txt" && ext != ".tsv") {
        // A file named otherwise: XML begins with "<" (after a byte-order
        // mark and blanks).
        const std::string head = readFileStart(chosen, 256);
        std::string_view text(head);
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        auto first = text.find_first_not_of(" \t\r\n");
        if (first != std::string_view::npos && text[first] == '<')
            return {SourceFormat::Sdd, chosen};
    }
    return {SourceFormat::Csv, chosen};
}

ImportReport importKey(const ImportSource& source, const fs::path& keyPath,
                       const ImportProgress& progress) {
    switch (source.format) {
        case SourceFormat::Delta:
            return importDelta(source.path, keyPath, progress);
        case SourceFormat::Sdd:
            return importSdd(source.path, keyPath, progress);
        case SourceFormat::Csv:
            return importCsv(source.path, keyPath, {}, progress);
    }
    // Reached only with a format outside the enum.
    return {};
}

namespace {
std::string counted(int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}
}  // namespace

std::string reportText(const ImportReport& report) {
    std::string out = "Made " + counted(report.solutions, "solution") + ", " +
                      counted(report.questions, "question") + ", " +
                      counted(report.examples, "example") + " and " +
                      counted(report.links, "link") + ".\n";
    if (report.skipped.empty()) return out + "Everything in the data became part of the key.\n";
    // Each entry starts with its own line break, which after the summary's leaves a blank line
    // between the two.
    for (const auto& e : report.skipped)
        out += "\n" + e.what + " " + std::to_string(e.count) + ": " + e.reason;
    return out + "\n";
}

}  // namespace tarsel::formats
