// Subcommands that explain a run and a key without changing either: why
// (the answers of the current run that eliminated a solution) and
// differences (the questions whose examples tell two solutions apart).
#include <algorithm>
#include <map>
#include <set>

#include "cli/tool_commands.h"
#include "keydb/run_readers.h"

namespace tarsel::cli {

namespace {

void requireSolution(keydb::KeyDatabase& db, std::int64_t recno) {
    if (keydb::recordKind(db, recno) != keydb::RecordKind::Solution)
        throw ToolError("Record " + std::to_string(recno) + " is not a solution");
}

struct QuestionExamples {
    std::int64_t question = 0;
    std::string title;
    std::vector<std::int64_t> examples;  // record numbers, in text order
    std::vector<std::string> texts;
};

// The solution's examples grouped by question, in question title order.
std::vector<QuestionExamples> examplesByQuestion(keydb::KeyDatabase& db, std::int64_t sol) {
    std::vector<QuestionExamples> out;
    for (const keydb::SolutionExampleRow& r : keydb::readSolutionExamples(db, sol)) {
        if (out.empty() || out.back().question != r.question)
            out.push_back({r.question, r.title, {}, {}});
        out.back().examples.push_back(r.example);
        out.back().texts.push_back(r.text);
    }
    return out;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += (s.empty() ? "" : "; ") + t;
    return s;
}

}  // namespace

void addExplainCommands(CLI::App& app, CommandRegistry& r) {
    struct WhyOpts {
        std::string key;
        std::int64_t solution = 0;
    };
    auto w = std::make_shared<WhyOpts>();
    auto* why = app.add_subcommand(
        "why",
        "the answers of the current run that eliminated a solution: the question, the example "
        "chosen and the solution's own examples for it; reads only");
    addKeyOption(why, w->key);
    addRecordNumber(why, "SOLUTION", w->solution, "record number of the solution")->required();
    r.add(why, [w](ToolIo& io) {
        auto db = openKey(w->key);
        requireSolution(*db, w->solution);
        std::map<std::int64_t, QuestionExamples> own;
        for (QuestionExamples& q : examplesByQuestion(*db, w->solution))
            own.emplace(q.question, std::move(q));
        ResultTable t({"question", "title", "answer", "answer_text", "solution_examples"});
        for (const keydb::AnswerRow& a : keydb::readAnswers(*db)) {
            // An answer eliminates the solutions described for the question
            // with other examples only.
            auto it = own.find(a.question);
            if (it == own.end()) continue;
            const auto& ex = it->second.examples;
            if (std::find(ex.begin(), ex.end(), a.example) != ex.end()) continue;
            t.addRow({a.question, a.title, a.example, a.exampleText, joined(it->second.texts)});
        }
        t.print(io.out, io.format);
    });

    struct DiffOpts {
        std::string key;
        std::int64_t first = 0, second = 0;
    };
    auto d = std::make_shared<DiffOpts>();
    auto* differences = app.add_subcommand(
        "differences",
        "the questions whose examples tell two solutions apart, with each one's examples; "
        "always: no example is shared, so every answer keeps at most one of them; reads only");
    addKeyOption(differences, d->key);
    addRecordNumber(differences, "SOL1", d->first, "record number of a solution")->required();
    addRecordNumber(differences, "SOL2", d->second, "record number of another solution")
        ->required();
    r.add(differences, [d](ToolIo& io) {
        auto db = openKey(d->key);
        requireSolution(*db, d->first);
        requireSolution(*db, d->second);
        std::map<std::int64_t, QuestionExamples> second;
        for (QuestionExamples& q : examplesByQuestion(*db, d->second))
            second.emplace(q.question, std::move(q));
        ResultTable t({"question", "title", "examples1", "examples2", "always"});
        for (const QuestionExamples& q1 : examplesByQuestion(*db, d->first)) {
            // A question that describes only one of the two keeps the other
            // whatever the answer: it tells nothing apart.
            auto it = second.find(q1.question);
            if (it == second.end()) continue;
            const QuestionExamples& q2 = it->second;
            const std::set<std::int64_t> a(q1.examples.begin(), q1.examples.end());
            const std::set<std::int64_t> b(q2.examples.begin(), q2.examples.end());
            if (a == b) continue;
            const bool shared = std::any_of(a.begin(), a.end(), [&](auto e) { return b.count(e); });
            t.addRow({q1.question, q1.title, joined(q1.texts), joined(q2.texts), !shared});
        }
        t.print(io.out, io.format);
    });
}

}  // namespace tarsel::cli
