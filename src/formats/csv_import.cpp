/*
 * Turns the bytes of a CSV table into a KeyMatrix and hands it to importMatrix. readCsv decodes
 * the text, picks the delimiter and splits everything into records; one MatrixBuilder then takes
 * the first record that is not blank as the header and the later ones as solutions. addQuestions
 * must run before the first addSolution, because cells find their question by column, and
 * dropEmptyQuestions must run last, because it breaks that tie. Faults of form throw FormatError,
 * while smaller oddities go to the ImportLog and reading continues.
 */
#include "formats/csv_import.h"

#include <algorithm>
#include <map>
#include <set>

#include "formats/delta_text.h"
#include "formats/file_bytes.h"

namespace tarsel::formats {

namespace fs = std::filesystem;

namespace {

struct Record {
    int line = 1;  // where it begins
    std::vector<std::string> fields;
};

// The field separator the header row uses most outside quotes: ',', ';' or tab.
char detectDelimiter(std::string_view text) {
    std::map<char, int> counts{{',', 0}, {';', 0}, {'\t', 0}};
    bool quoted = false;
    for (char c : text) {
        // A doubled quote inside a quoted field flips the flag twice and so changes nothing.
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\n') break;
        if (!quoted && counts.count(c)) ++counts[c];
    }
    char best = ',';
    // Only a strictly higher count displaces the comma, so a tie keeps it: "name;a,b" counts one
    // of each and is split at the comma.
    for (char c : {';', '\t'})
        if (counts[c] > counts[best]) best = c;
    return best;
}

std::vector<Record> parseRecords(std::string_view text, char delimiter, const fs::path& file) {
    std::vector<Record> out;
    Record rec;
    std::string field;
    // wasQuoted outlives the closing quote until the field ends. It stops a second quoted part
    // from opening in the same field and marks "" as a field that is present though empty.
    bool quoted = false, wasQuoted = false;
    int line = 1, quoteLine = 0;
    auto endField = [&] {
        rec.fields.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    // Ends the open field first, so each record has at least one field, even one from an empty
    // line; addSolution relies on this when it reads fields[0].
    auto endRecord = [&] {
        endField();
        out.push_back(std::move(rec));
        rec = Record{};
        rec.line = line;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one quote and the field stays open: "a ""b""" gives a
                // "b".
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only as its first character; in 5" it is kept as text.
        if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c == delimiter) {
            endField();
        } else if (c == '\n') {
            // Counted before endRecord, which stamps the next record with the current line.
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    if (quoted)
        throw FormatError(file.string() + " line " + std::to_string(quoteLine) +
                          ": a quoted field is not closed");
    // Takes a last record that no line end closes. Text that ends with a line end leaves nothing
    // here, so no extra record appears.
    if (!field.empty() || !rec.fields.empty() || wasQuoted) endRecord();
    return out;
}

std::string trimmed(std::string_view s) { return collapseSpaces(s); }

bool blankRecord(const Record& r) {
    return std::all_of(r.fields.begin(), r.fields.end(),
                       [](const std::string& f) { return trimmed(f).empty(); });
}

// The texts of a cell (or of a header's declared examples): the pieces
// between the separators, trimmed, the empty ones left out.
std::vector<std::string> cellTexts(const std::string& cell, char separator) {
    std::vector<std::string> out;
    for (const auto& p : splitText(cell, std::string_view(&separator, 1))) {
        std::string t = trimmed(p);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

// The matrix as it is read: the questions so far and, per question, its
// examples' places by text.
struct MatrixBuilder {
    const char separator;
    ImportLog& log;
    KeyMatrix m;
    // Runs parallel to m.questions while rows are read: column col belongs to entry col - 1 of
    // both.
    std::vector<std::map<std::string, std::size_t>> exampleIndex;
    std::size_t ownColumn = 0;  // the column of the solutions' own examples; 0 for none

    // One question a column after the first: "Title [a|b]" declares the
    // examples a and b in that order.
    void addQuestions(const Record& header) {
        for (std::size_t col = 1; col < header.fields.size(); ++col) {
            std::string title = trimmed(header.fields[col]);
            // Recognised only in the last column; the same words further left make an ordinary
            // question.
            if (title == kSolutionExamplesColumn && col + 1 == header.fields.size()) {
                ownColumn = col;
                break;
            }
            std::vector<std::string> declared;
            // "Colour [red|blue]" has open = 6 and 17 characters, so the 8 characters from
            // position 8, "red|blue", are the declared examples and "Colour" is the title.
            auto open = title.rfind(" [");
            if (title.size() > 2 && title.back() == ']' && open != std::string::npos) {
                declared = cellTexts(title.substr(open + 2, title.size() - open - 3), separator);
                title = trimmed(title.substr(0, open));
            }
            if (title.empty()) {
                title = "question " + std::to_string(col);
                log.add("note", "columns without a title, named after their place",
                        inQuotes(title));
            }
            MatrixQuestion q{title, {}};
            auto& index = exampleIndex.emplace_back();
            // A text declared twice keeps its first place, since emplace refuses the second.
            for (auto& d : declared)
                if (index.emplace(d, q.examples.size()).second) q.examples.push_back({d, {}});
            m.questions.push_back(std::move(q));
        }
    }

    // The solution of the `row`th row that is not blank, linked to the
    // examples its cells name (new texts become examples).
    void addSolution(const Record& record, int row) {
        std::string title = trimmed(record.fields[0]);
        if (title.empty()) {
            title = "solution " + std::to_string(row);
            log.add("note", "rows without a name, named after their place",
                    "line " + std::to_string(record.line));
        }
        MatrixSolution s{title, {}, {}};
        // A set, so a cell that repeats a text, as "red|red" does, links it once.
        std::set<MatrixLink> links;
        for (std::size_t col = 1; col < record.fields.size(); ++col) {
            // Must come before the next check: this column made no question, so it would otherwise
            // be logged as lying beyond the titled ones.
            if (col == ownColumn) {
                for (const auto& text : cellTexts(record.fields[col], separator))
                    s.examples.push_back({text, {}});
                continue;
            }
            if (col > m.questions.size()) {
                if (!trimmed(record.fields[col]).empty())
                    log.add("skipped", "cells beyond the last titled column",
                            "line " + std::to_string(record.line));
                continue;
            }
            MatrixQuestion& q = m.questions[col - 1];
            for (const auto& text : cellTexts(record.fields[col], separator)) {
                // Finds the text's place or gives it the next one. Texts must match exactly, so
                // "Red" and "red" become two examples.
                auto [pos, added] = exampleIndex[col - 1].emplace(text, q.examples.size());
                if (added) q.examples.push_back({text, {}});
                links.insert({col - 1, pos->second});
            }
        }
        s.links.assign(links.begin(), links.end());
        m.solutions.push_back(std::move(s));
    }

    // A column nothing fills gives a question without examples, which no
    // run could ask: it is dropped and the links renumbered.
    void dropEmptyQuestions() {
        // i stays put after an erase, as the next question has moved into its place.
        for (std::size_t i = 0; i < m.questions.size();) {
            if (!m.questions[i].examples.empty()) {
                ++i;
                continue;
            }
            log.add("skipped", "columns without any example", inQuotes(m.questions[i].title));
            m.questions.erase(m.questions.begin() + static_cast<std::ptrdiff_t>(i));
            for (auto& s : m.solutions)
                for (auto& l : s.links)
                    if (l.question > i) --l.question;
        }
    }
};

}  // namespace

KeyMatrix readCsv(std::string_view csv, const fs::path& file, const CsvOptions& options,
                  ImportLog& log) {
    if (looksLikeUnmarkedUtf16(csv)) throw FormatError(file.string() + " is " + kUnmarkedUtf16);
    // Marked UTF-16 is exempt because its plain letters contain zero bytes.
    if (!hasUtf16Mark(csv) && csv.find('\0') != std::string_view::npos)
        throw FormatError(file.string() + " is not a CSV file: it holds binary data");
    const std::string text = decodeDeltaText(csv);
    const char delimiter = detectDelimiter(text);
    std::vector<Record> records = parseRecords(text, delimiter, file);
    auto firstRow = std::find_if_not(records.begin(), records.end(), blankRecord);
    if (firstRow == records.end())
        throw FormatError(file.string() + " is not a CSV matrix: it holds no rows");
    const Record& header = *firstRow;
    if (header.fields.size() < 2)
        throw FormatError(file.string() +
                          " is not a CSV matrix: its first row names no questions (it needs the "
                          "solutions' column and at least one question's column, separated by "
                          "commas or semicolons)");
    MatrixBuilder matrix{options.cellSeparator, log, {}, {}, 0};
    matrix.addQuestions(header);
    int row = 0;
    // row counts only rows that are not blank, so "solution 2" can stand on a later line than the
    // third.
    for (auto it = std::next(firstRow); it != records.end(); ++it)
        if (!blankRecord(*it)) matrix.addSolution(*it, ++row);
    matrix.dropEmptyQuestions();
    // A member of a local is not moved implicitly; without std::move the whole matrix would be
    // copied.
    return std::move(matrix.m);
}

ImportReport importCsv(const fs::path& file, const fs::path& keyPath, const CsvOptions& options,
                       const ImportProgress& progress) {
    std::string bytes = readSourceFile(file, "a CSV file");
    ImportLog log;
    // The CSV is read to its end before keyPath is used, so a FormatError from here comes before
    // importMatrix starts.
    KeyMatrix matrix = readCsv(bytes, file, options, log);
    return importMatrix(matrix, keyPath, log, progress);
}

}  // namespace tarsel::formats
