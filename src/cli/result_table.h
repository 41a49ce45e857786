// The results of a tarsel-key subcommand: named columns and rows of values,
// written to standard output as tab-separated lines with a header row, or as
// JSON (an array of objects, or one object for a single-row result).
//
// A table with no rows prints only its header row (TSV) or "[]" (JSON).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarsel::cli {

using Cell = std::variant<std::int64_t, std::string, bool>;

enum class OutputFormat { Tsv, Json };

class ResultTable {
public:
    explicit ResultTable(std::vector<std::string> columns, bool singleRow = false)
        : m_columns(std::move(columns)), m_singleRow(singleRow) {}

    void addRow(std::vector<Cell> row) { m_rows.push_back(std::move(row)); }
    std::size_t rowCount() const { return m_rows.size(); }

    void print(std::ostream& out, OutputFormat format) const;

private:
    std::vector<std::string> m_columns;
    std::vector<std::vector<Cell>> m_rows;
    bool m_singleRow;
};

// Streams rows as they come (for lists of any length): the header at
// construction, each row at once, and the closing bracket at finish().
class RowWriter {
public:
    RowWriter(std::ostream& out, OutputFormat format, std::vector<std::string> columns);
    void row(const std::vector<Cell>& cells);
    void finish();

private:
    std::ostream& m_out;
    OutputFormat m_format;
    std::vector<std::string> m_columns;
    bool m_first = true;
};

// A JSON string literal for `text` (UTF-8 passes through; controls escaped).
std::string jsonString(const std::string& text);

// A TSV field: tabs, line breaks and backslashes written as \t, \n, \r, \\,
// and every other control character as terminalText writes it.
std::string tsvField(const std::string& text);

// Text as the tool shows it on a terminal: tab and line feed as they are,
// every other control character escaped, so that a key's text cannot move
// the cursor, clear the screen or retitle the window: the ASCII ones and
// DEL as \xNN ("\x1b"), the C1 ones (U+0080 to U+009F) as \uNNNN.
std::string terminalText(const std::string& text);

}  // namespace tarsel::cli
