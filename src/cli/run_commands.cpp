// Subcommands of an identification run: start, answer, skip, clear, counts,
// best, identify. The run state lives in the key, so a run started by one
// invocation continues in the next.
#include <unistd.h>

#include <iostream>

#include "cli/identify.h"
#include "cli/tool_commands.h"
#include "run/best_rule_names.h"
#include "run/run_engine.h"

namespace tarsel::cli {

namespace {

void printCounts(ToolIo& io, const run::Counts& c) {
    ResultTable t({"solutions", "questions"}, true);
    t.addRow({std::int64_t{c.solutions}, std::int64_t{c.questions}});
    t.print(io.out, io.format);
}

struct QuestionOpts {
    std::string key;
    std::int64_t question = 0;
};

struct RuleOpts {
    std::string key;
    std::string rule = run::bestRuleNames().front();
    // The option's check admits only the rules' names.
    run::BestRule bestRule() const { return *run::bestRuleNamed(rule); }
};

// --rule spread|fewest: the best-question rule (the program's BestRule setting).
void addRuleOption(CLI::App* sub, std::string& rule) {
    sub->add_option("--rule", rule,
                    "the rule that proposes each question: spread (most examples, the default) "
                    "or fewest (fewest solutions left on average)")
        ->check(CLI::IsMember(run::bestRuleNames()))
        ->capture_default_str();
}

}  // namespace

void addRunCommands(CLI::App& app, CommandRegistry& r) {
    addKeyCommand(app, r, "start",
                  "start a run: forget every answer and every solution and link state",
                  [](ToolIo&, const std::string& key) { run::RunEngine(*openKey(key)).start(); });

    struct AnswerOpts {
        std::string key;
        std::int64_t question = 0, example = 0;
    };
    auto a = std::make_shared<AnswerOpts>();
    auto* answer = app.add_subcommand(
        "answer", "answer a question with one of its examples; prints the two counts");
    addKeyOption(answer, a->key);
    addRecordNumber(answer, "QUESTION", a->question, "record number of the question")->required();
    addRecordNumber(answer, "EXAMPLE", a->example, "record number of the example chosen")
        ->required();
    r.add(answer, [a](ToolIo& io) {
        auto db = openKey(a->key);
        requireQuestion(*db, a->question);
        auto ex = keydb::exampleRow(*db, a->example);
        if (!ex || ex->subno != a->question)
            throw ToolError("Example " + std::to_string(a->example) +
                            " is not an example of question " + std::to_string(a->question));
        if (ex->lnkgo > 0)
            throw ToolError("Example " + std::to_string(a->example) +
                            " opens a branch; answer with one of its branch examples");
        run::RunEngine engine(*db);
        engine.markDB(a->question, a->example);
        printCounts(io, engine.counts());
    });

    for (bool skip : {true, false}) {
        auto q = std::make_shared<QuestionOpts>();
        auto* sub = app.add_subcommand(
            skip ? "skip" : "clear",
            skip ? "skip a question: its links no longer count for the best question"
                 : "clear a question: its links are open again");
        addKeyOption(sub, q->key);
        addRecordNumber(sub, "QUESTION", q->question, "record number of the question")->required();
        r.add(sub, [q, skip](ToolIo&) {
            auto db = openKey(q->key);
            requireQuestion(*db, q->question);
            run::RunEngine engine(*db);
            skip ? engine.doSkip(q->question) : engine.doClear(q->question);
        });
    }

    addKeyCommand(app, r, "counts",
                  "the number of solutions still possible and of questions not answered",
                  [](ToolIo& io, const std::string& key) {
                      printCounts(io, run::RunEngine(*openKeyToRead(key)).counts());
                  });

    auto b = std::make_shared<RuleOpts>();
    auto* best = app.add_subcommand(
        "best",
        "the best next question; \"No more questions\" with exit status 3 when none is left "
        "(with --rule fewest also when the remaining solutions cannot be told apart)");
    addKeyOption(best, b->key);
    addRuleOption(best, b->rule);
    r.add(best, [b](ToolIo& io) {
        const run::BestChoice choice =
            run::RunEngine(*openKeyToRead(b->key)).bestQuestion(b->bestRule());
        if (!choice.question) {
            throw ToolError(choice.indistinct ? run::kIndistinctMessage : "No more questions",
                            kExitNoMoreQuestions);
        }
        ResultTable t({"recno", "title"}, true);
        t.addRow({choice.question->recno, choice.question->title});
        t.print(io.out, io.format);
    });

    auto id = std::make_shared<RuleOpts>();
    auto* ident = app.add_subcommand(
        "identify",
        "run an identification in the terminal, one answer per line: a letter, ? (clear), s "
        "(skip) or q (stop); works with scripted standard input");
    addKeyOption(ident, id->key);
    addRuleOption(ident, id->rule);
    r.add(ident, [id](ToolIo& io) {
        auto db = openKeyToRead(id->key);
        bool terminal = &io.in == &std::cin && isatty(STDIN_FILENO);
        int status = identify(*db, io.in, io.out, !terminal, id->bestRule());
        if (status != 0) throw ToolError("identification failed", status);
    });
}

}  // namespace tarsel::cli
