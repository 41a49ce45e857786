// Typed readers of a key's run state for the second best-question rule and
// for the tool's why and differences: the open links that can still weigh on
// a question, the number of solutions still possible, the answers of the run
// and a solution's examples.
//
// All of them read only and borrow the KeyDatabase. Failures throw KeyError
// with the engine's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::keydb {

class KeyDatabase;

struct OpenLinkRow {
    std::int64_t qst = 0;
    std::int64_t sub = 0;
    std::int64_t sol = 0;
};

// The open links (tof 0) whose question field names a question and whose
// solution field names a solution still possible (answ1 below 2), in no
// particular order. A cleared question's links of eliminated solutions are
// open again but weigh on nothing here.
std::vector<OpenLinkRow> readOpenLinks(KeyDatabase& db);

// Solutions with answ1 0 or 1: what cntsol counts, read without writing.
std::int64_t countPossibleSolutions(KeyDatabase& db);

struct AnswerRow {
    std::int64_t question = 0;
    std::string title;         // the question's title ("" without one)
    std::int64_t example = 0;  // the answer: answ1 of the question
    std::string exampleText;   // "" when the example no longer exists
};

// The title of info row `recno`; "" when it has none or there is no such row.
std::string infoTitle(KeyDatabase& db, std::int64_t recno);

// answ1 of info row `recno` (a solution's state: 2 eliminated); nullopt when
// there is no such row.
std::optional<std::int64_t> infoAnswer(KeyDatabase& db, std::int64_t recno);

struct SolutionNameRow {
    std::int64_t recno = 0;
    std::string title;
};

// The solutions still possible (answ1 0 or 1), by title, then record number.
std::vector<SolutionNameRow> readPossibleSolutions(KeyDatabase& db);
// Every solution, in the same order.
std::vector<SolutionNameRow> readSolutionNames(KeyDatabase& db);

// Every question with an answer (answ1 not 0), by title, then record number.
std::vector<AnswerRow> readAnswers(KeyDatabase& db);

struct SolutionExampleRow {
    std::int64_t question = 0;
    std::string title;  // the question's title
    std::int64_t example = 0;
    std::string text;  // the example's text
};

// Every link of solution `sol` on a question, as question and example, by
// question title and record number, then example text and record number. A
// repeated link gives one row.
std::vector<SolutionExampleRow> readSolutionExamples(KeyDatabase& db, std::int64_t sol);

}  // namespace tarsel::keydb
