// The CSV matrix importer: one row a solution, one column a question. The
// first row names the questions (its first cell, over the solutions' names,
// is not used); each further row gives a solution's name in its first cell
// and, in each question's column, the examples that hold for it, separated
// by the cell separator (`|` unless the user sets another). An empty cell is
// unknown: no link. A question's examples are the texts its column holds,
// in the order first met; a header "Title [a|b|c]" also declares the
// examples a, b and c, in that order, whether or not a row names them (the
// form the CSV export writes).
//
// Fields are separated by commas, or by semicolons or tabs as spreadsheet
// programs write them in many locales (the header row decides: the one of
// the three it holds most often outside quotes). Fields may be quoted with
// "..." ("" for a quote inside) and then hold separators and line ends. The
// text is UTF-8, with or without a byte-order mark; a file that is not valid
// UTF-8 is read as Windows-1252.
#pragma once

#include <filesystem>
#include <string_view>

#include "formats/format_error.h"
#include "formats/import_report.h"
#include "formats/key_matrix.h"

namespace tarsel::formats {

// The header of a last column that holds each solution's own examples (their
// texts, separated as a cell's examples are), as the CSV export writes it.
inline constexpr const char* kSolutionExamplesColumn = "[examples of the solution]";

struct CsvOptions {
    char cellSeparator = '|';  // between the examples of one cell
};

// Reads the CSV bytes `csv` (`file` names it in messages). Throws
// FormatError when the bytes are no text, a quoted field is not
// closed, or there is no header row with at least one question.
KeyMatrix readCsv(std::string_view csv, const std::filesystem::path& file,
                  const CsvOptions& options, ImportLog& log);

ImportReport importCsv(const std::filesystem::path& file, const std::filesystem::path& keyPath,
                       const CsvOptions& options = {}, const ImportProgress& progress = {});

}  // namespace tarsel::formats
