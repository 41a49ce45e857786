// One entry to the three importers, for a program that lets the user pick
// what to import: the chosen path decides the format, and the report can be
// read as plain text.
#pragma once

#include <filesystem>
#include <string>

#include "formats/import_report.h"

namespace tarsel::formats {

enum class SourceFormat { Delta, Sdd, Csv };

struct ImportSource {
    SourceFormat format = SourceFormat::Csv;
    std::filesystem::path path;  // the DELTA directory, or the SDD or CSV file
};

// What the user chose: a directory, or one of the DELTA files specs, chars
// and items, is the DELTA data set of that directory; a file named .xml or
// .sdd, or whose text begins with "<", is SDD; any other file is read as a
// CSV matrix.
ImportSource importSourceFor(const std::filesystem::path& chosen);

// Imports `source` into the new key `keyPath` (a whole key or nothing).
ImportReport importKey(const ImportSource& source, const std::filesystem::path& keyPath,
                       const ImportProgress& progress = {});

// The report as lines: what was made, then each entry ("skipped 3: ...").
std::string reportText(const ImportReport& report);

}  // namespace tarsel::formats
