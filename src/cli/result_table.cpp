#include "cli/result_table.h"

#include <cstdio>

namespace tarsel::cli {

namespace {

// The escape both formats share: tab, line feed, carriage return and
// backslash as \t, \n, \r and \\; null for any other character.
const char* commonEscape(char ch) {
    switch (ch) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

// Appends the escape of the control character that starts text[i] to `out`
// and returns the bytes it covers; 0 when text[i] starts no control
// character (tab and line feed are none here).
std::size_t appendControlEscape(const std::string& text, std::size_t i, std::string& out) {
    const auto c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
        return 1;
    }
    if (c == 0xc2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9f) {
            std::snprintf(buf, sizeof buf, "\\u%04x", next);
            out += buf;
            return 2;
        }
    }
    return 0;
}

std::string tsvCell(const Cell& c) {
    if (const auto* i = std::get_if<std::int64_t>(&c)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&c)) return *b ? "yes" : "no";
    return tsvField(std::get<std::string>(c));
}

std::string jsonCell(const Cell& c) {
    if (const auto* i = std::get_if<std::int64_t>(&c)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&c)) return *b ? "true" : "false";
    return jsonString(std::get<std::string>(c));
}

void writeTsvRow(std::ostream& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? "\t" : "") << fields[i];
    out << '\n';
}

std::string jsonObject(const std::vector<std::string>& columns, const std::vector<Cell>& row) {
    std::string s = "{";
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i)
        s += (i ? ", " : "") + jsonString(columns[i]) + ": " + jsonCell(row[i]);
    return s + "}";
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string s = "\"";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (const char* e = commonEscape(ch)) {
            s += e;
        } else if (ch == '"') {
            s += "\\\"";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

std::string tsvField(const std::string& text) {
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        if (const char* e = commonEscape(text[i])) {
            s += e;
            ++i;
        } else if (std::size_t n = appendControlEscape(text, i, s)) {
            i += n;
        } else {
            s += text[i++];
        }
    }
    return s;
}

std::string terminalText(const std::string& text) {
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t n = appendControlEscape(text, i, s))
            i += n;
        else
            s += text[i++];
    }
    return s;
}

void ResultTable::print(std::ostream& out, OutputFormat format) const {
    if (format == OutputFormat::Json && m_singleRow && m_rows.size() == 1) {
        out << jsonObject(m_columns, m_rows[0]) << '\n';
        return;
    }
    RowWriter w(out, format, m_columns);
    for (const auto& r : m_rows) w.row(r);
    w.finish();
}

RowWriter::RowWriter(std::ostream& out, OutputFormat format, std::vector<std::string> columns)
    : m_out(out), m_format(format), m_columns(std::move(columns)) {
    if (m_format == OutputFormat::Tsv) {
        std::vector<std::string> header;
        for (const auto& c : m_columns) header.push_back(tsvField(c));
        writeTsvRow(m_out, header);
    } else {
        m_out << '[';
    }
}

void RowWriter::row(const std::vector<Cell>& cells) {
    if (m_format == OutputFormat::Tsv) {
        std::vector<std::string> fields;
        for (const auto& c : cells) fields.push_back(tsvCell(c));
        writeTsvRow(m_out, fields);
    } else {
        m_out << (m_first ? "\n  " : ",\n  ") << jsonObject(m_columns, cells);
    }
    m_first = false;
}

void RowWriter::finish() {
    if (m_format == OutputFormat::Json) m_out << (m_first ? "]\n" : "\n]\n");
}

}  // namespace tarsel::cli
