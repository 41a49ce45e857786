// The exporters: a key written out as a DELTA data set (specs, chars and
// items), as an SDD 1.1 file, or as a CSV matrix, so that importing the
// output again gives the same questions, examples, solutions and links (see
// key_matrix.h for how branches are flattened).
//
// Each writes new files only: an existing file of the output is refused
// before anything is written, and a failure removes what was written. The
// report counts what was written and lists, as an import's does, what the
// format could not take and why (a solution's own examples, pictures in
// DELTA and CSV, questions without examples, texts changed to fit the
// format).
#pragma once

#include <filesystem>

#include "formats/csv_import.h"
#include "formats/format_error.h"
#include "formats/import_report.h"
#include "formats/key_matrix.h"
#include "keydb/key_database.h"

namespace tarsel::formats {

// Writes the files specs, chars and items into `dir` (made when missing).
// Every question is an unordered multistate character whose states are its
// examples; every solution an item.
ImportReport writeDelta(const KeyMatrix& matrix, const std::filesystem::path& dir, ImportLog& log);

// Writes `file` and, when examples have pictures, their PNG files into the
// folder "<file's stem>_pictures" beside it (which must not exist yet), as
// media objects of the states.
ImportReport writeSdd(const KeyMatrix& matrix, const std::filesystem::path& file,
                      const std::string& title, ImportLog& log);

// Writes `file` in UTF-8 with a byte-order mark and CR LF line ends, fields
// separated by commas; the header names each question with its examples,
// "Title [a|b|c]", with the cell separator of `options`.
ImportReport writeCsv(const KeyMatrix& matrix, const std::filesystem::path& file,
                      const CsvOptions& options, ImportLog& log);

enum class ExportFormat { Delta, Sdd, Csv };

// Reads the key `db` and writes it to `target` (the directory for DELTA,
// the file for SDD and CSV).
ImportReport exportKey(keydb::KeyDatabase& db, ExportFormat format,
                       const std::filesystem::path& target, const CsvOptions& options = {});

}  // namespace tarsel::formats
