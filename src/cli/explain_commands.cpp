// Subcommands that explain a run and a key without changing either: why
// (the answers of the current run that eliminated a solution) and
// differences (the questions whose examples tell two solutions apart).
#include <sstream>

#include "cli/tool_commands.h"
#include "run/explain.h"

namespace tarsel::cli {

namespace {

// A solution not eliminated, or no run: one sentence instead of an empty
// table (in JSON, an object with the status and the sentence).
void printWhyStatus(ToolIo& io, const run::WhyEliminated& why, std::int64_t sol) {
    const std::string text = run::whyStatusText(why, sol);
    if (io.format == OutputFormat::Tsv) {
        io.out << text << ".\n";
        return;
    }
    ResultTable t({"status", "message"}, true);
    t.addRow(
        {std::string(why.status == run::WhyEliminated::Status::NoRun ? "no run" : "not eliminated"),
         text});
    t.print(io.out, io.format);
}

ResultTable answerTable(const run::WhyEliminated& why) {
    ResultTable t({"question", "title", "answer", "answer_text", "solution_examples"});
    for (const run::EliminatingAnswer& a : why.answers)
        t.addRow({a.question, a.title, a.example, a.exampleText, a.solutionExamples});
    return t;
}

// A solution kept despite mismatches: the sentence, then the table of the
// answers that disagree with it (in JSON, one object holding both).
void printTolerated(ToolIo& io, const run::WhyEliminated& why, std::int64_t sol) {
    const std::string text = run::whyStatusText(why, sol);
    if (io.format == OutputFormat::Tsv) {
        io.out << text << ". These answers disagree with it:\n";
        answerTable(why).print(io.out, io.format);
        return;
    }
    std::ostringstream answers;
    answerTable(why).print(answers, io.format);
    std::string list = answers.str();
    while (!list.empty() && list.back() == '\n') list.pop_back();
    io.out << "{\"status\": \"not eliminated\", \"message\": " << jsonString(text)
           << ", \"mismatches\": " << why.mismatches << ", \"tolerance\": " << why.tolerance
           << ", \"answers\": " << list << "}\n";
}

// The solution's mismatches in the run the key holds, when it tolerates some.
run::RunMismatches mismatchesOf(keydb::KeyDatabase& db, std::int64_t sol) {
    const std::optional<run::MismatchList> all = runMismatches(db);
    if (!all) return {};
    return {run::mismatchesOf(*all, sol), runTolerance(db)};
}

void addWhy(CLI::App& app, CommandRegistry& r) {
    struct WhyOpts {
        std::string key;
        std::int64_t solution = 0;
    };
    auto w = std::make_shared<WhyOpts>();
    auto* why = app.add_subcommand(
        "why",
        "the answers of the current run that eliminated a solution: the question, the example "
        "chosen and the solution's own examples for it (or that it was not eliminated, with the "
        "answers that disagree with it when the run tolerates mismatches, or that no question "
        "has been answered); reads only");
    addKeyOption(why, w->key);
    addRecordNumber(why, "SOLUTION", w->solution, "record number of the solution")->required();
    r.add(why, [w](ToolIo& io) {
        auto db = openKeyToRead(w->key);
        const run::WhyEliminated result =
            run::whyEliminated(*db, w->solution, mismatchesOf(*db, w->solution));
        switch (result.status) {
            case run::WhyEliminated::Status::Eliminated:
                answerTable(result).print(io.out, io.format);
                break;
            case run::WhyEliminated::Status::Tolerated:
                printTolerated(io, result, w->solution);
                break;
            default:
                printWhyStatus(io, result, w->solution);
        }
    });
}

void addDifferences(CLI::App& app, CommandRegistry& r) {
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
        auto db = openKeyToRead(d->key);
        ResultTable t({"question", "title", "examples1", "examples2", "always"});
        for (const run::Difference& q : run::differences(*db, d->first, d->second))
            t.addRow({q.question, q.title, q.examples1, q.examples2, q.always});
        t.print(io.out, io.format);
    });
}

}  // namespace

void addExplainCommands(CLI::App& app, CommandRegistry& r) {
    addWhy(app, r);
    addDifferences(app, r);
}

}  // namespace tarsel::cli
