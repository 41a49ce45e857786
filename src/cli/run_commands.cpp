// Subcommands of an identification run: start, answer, skip, clear, undo,
// redo, forget, counts, best, identify. The run state and its list of steps
// live in the key, so a run started by one invocation continues (and can be
// taken back) in the next.
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli/identify.h"
#include "cli/tool_commands.h"
#include "formats/numeric_ranges.h"
#include "keydb/example_ranges.h"
#include "keydb/run_steps.h"
#include "run/best_rule_names.h"
#include "run/run_engine.h"
#include "run/run_session.h"
#include "run/tolerance.h"

namespace tarsel::cli {

namespace {

// --tolerance N as given; nullopt: the run keeps the one it has.
using ToleranceOpt = std::optional<int>;

// --tolerance N: the mismatches a solution may have before it is eliminated.
void addToleranceOption(CLI::App* sub, ToleranceOpt& tolerance) {
    sub->add_option("--tolerance", tolerance,
                    "keep a solution until more than N answered questions disagree with it "
                    "(default: the tolerance of the run in the key, 0 for a key never run with "
                    "one); a new tolerance replays the run with it")
        ->check(CLI::Range(0, run::kMaxTolerance))
        ->type_name("N");
}

// The tolerance the command runs with: the one given, else the one the run in
// the key was made with.
int toleranceFor(keydb::KeyDatabase& db, const ToleranceOpt& given) {
    if (given) return *given;
    const std::optional<keydb::StoredRunSteps> kept = keydb::readRunSteps(db);
    return kept ? static_cast<int>(std::min<std::int64_t>(kept->tolerance, run::kMaxTolerance)) : 0;
}

// The run of one command. The tool has no settings file: no switch is on, and
// the tolerance is the command's. With no tolerance it runs the key's stored
// queries, each command one transaction; with one, the run is held in memory
// (which counts the mismatches) and written to the key before the command
// ends, or not at all for a command that only reads.
run::RunSession toolRun(keydb::KeyDatabase& db, const ToleranceOpt& given = std::nullopt,
                        bool written = true) {
    const int tolerance = toleranceFor(db, given);
    const run::RunMode mode = !written         ? run::RunMode::InMemoryUnwritten
                              : tolerance == 0 ? run::RunMode::StoredQueries
                                               : run::RunMode::InMemory;
    return run::RunSession(db, toolSettings(tolerance), mode);
}

void printCounts(ToolIo& io, const run::Counts& c) {
    ResultTable t({"solutions", "questions"}, true);
    t.addRow({std::int64_t{c.solutions}, std::int64_t{c.questions}});
    t.print(io.out, io.format);
}

struct QuestionOpts {
    std::string key;
    std::int64_t question = 0;
    ToleranceOpt tolerance;
};

struct RuleOpts {
    std::string key;
    ToleranceOpt tolerance;
    std::string rule = run::bestRuleNames().front();
    // The option's check admits only the rules' names.
    run::BestRule bestRule() const { return *run::bestRuleNamed(rule); }
};

// --rule spread|fewest|ahead: the best-question rule (the program's BestRule setting).
void addRuleOption(CLI::App* sub, std::string& rule) {
    sub->add_option("--rule", rule,
                    "the rule that proposes each question: spread (most examples, the default), "
                    "fewest (fewest solutions left on average) or ahead (fewest-left played "
                    "ahead for every solution still possible)")
        ->check(CLI::IsMember(run::bestRuleNames()))
        ->capture_default_str();
}

// The example of numeric question `question` whose range holds `value`.
std::int64_t exampleForValue(keydb::KeyDatabase& db, std::int64_t question, double value) {
    if (!keydb::isNumericQuestion(db, question))
        throw ToolError("Question " + std::to_string(question) +
                        " does not ask for a value: its examples are no ranges of values");
    auto example = keydb::exampleHolding(db, question, value);
    if (!example)
        throw ToolError("No example of question " + std::to_string(question) + " holds " +
                        formats::numberText(value));
    return *example;
}

void addAnswer(CLI::App& app, CommandRegistry& r) {
    struct AnswerOpts {
        std::string key;
        std::int64_t question = 0, example = 0;
        double value = 0;
        CLI::Option* exampleOption = nullptr;
        CLI::Option* valueOption = nullptr;
        ToleranceOpt tolerance;
    };
    auto a = std::make_shared<AnswerOpts>();
    auto* answer = app.add_subcommand(
        "answer",
        "answer a question with one of its examples, or a numeric question with a measured value "
        "(--value: the example whose range holds it); prints the two counts");
    addKeyOption(answer, a->key);
    addRecordNumber(answer, "QUESTION", a->question, "record number of the question")->required();
    a->exampleOption =
        addRecordNumber(answer, "EXAMPLE", a->example, "record number of the example chosen");
    a->valueOption =
        answer->add_option("--value", a->value,
                           "a measured value, in place of EXAMPLE, for a question whose examples "
                           "are ranges of values");
    a->valueOption->excludes(a->exampleOption);
    addToleranceOption(answer, a->tolerance);
    r.add(answer, [a](ToolIo& io) {
        auto db = openKey(a->key);
        requireQuestion(*db, a->question);
        const std::int64_t example =
            a->valueOption->count() ? exampleForValue(*db, a->question, a->value) : a->example;
        if (!a->valueOption->count() && !a->exampleOption->count())
            throw ToolError("Give the EXAMPLE chosen, or --value for a measured value");
        auto ex = keydb::exampleRow(*db, example);
        if (!ex || ex->subno != a->question)
            throw ToolError("Example " + std::to_string(example) +
                            " is not an example of question " + std::to_string(a->question));
        if (ex->lnkgo > 0)
            throw ToolError("Example " + std::to_string(example) +
                            " opens a branch; answer with one of its branch examples");
        run::RunSession session = toolRun(*db, a->tolerance);
        session.answer(a->question, example);
        printCounts(io, session.counts());
        session.finishWriting();
    });
}

void addSkipAndClear(CLI::App& app, CommandRegistry& r) {
    for (bool skip : {true, false}) {
        auto q = std::make_shared<QuestionOpts>();
        auto* sub = app.add_subcommand(
            skip ? "skip" : "clear",
            skip ? "skip a question: its links no longer count for the best question"
                 : "clear a question: its links are open again");
        addKeyOption(sub, q->key);
        addRecordNumber(sub, "QUESTION", q->question, "record number of the question")->required();
        addToleranceOption(sub, q->tolerance);
        r.add(sub, [q, skip](ToolIo&) {
            auto db = openKey(q->key);
            requireQuestion(*db, q->question);
            run::RunSession session = toolRun(*db, q->tolerance);
            skip ? session.skip(q->question) : session.clear(q->question);
            session.finishWriting();
        });
    }
}

void addUndoRedoForget(CLI::App& app, CommandRegistry& r) {
    for (bool undo : {true, false}) {
        addKeyCommand(app, r, undo ? "undo" : "redo",
                      undo ? "take back the run's last answer, skip or clear (replaying the run "
                             "from start without it); prints the two counts"
                           : "do again the last step taken back; prints the two counts",
                      [undo](ToolIo& io, const std::string& key) {
                          auto db = openKey(key);
                          run::RunSession session = toolRun(*db);
                          const run::RunOutcome out = undo ? session.undo() : session.redo();
                          if (!out.recorded)
                              throw ToolError(undo ? "Nothing to undo" : "Nothing to redo");
                          printCounts(io, session.counts());
                          session.finishWriting();
                      });
    }
    auto q = std::make_shared<QuestionOpts>();
    auto* forget = app.add_subcommand(
        "forget",
        "forget the answer to an earlier question, keeping the other steps (replaying the run "
        "from start without it); prints the two counts");
    addKeyOption(forget, q->key);
    addRecordNumber(forget, "QUESTION", q->question, "record number of the question")->required();
    r.add(forget, [q](ToolIo& io) {
        auto db = openKey(q->key);
        requireQuestion(*db, q->question);
        run::RunSession session = toolRun(*db);
        if (!session.forget(q->question).recorded)
            throw ToolError("Question " + std::to_string(q->question) +
                            " has no answer in the run to forget");
        printCounts(io, session.counts());
        session.finishWriting();
    });
}

void addBest(CLI::App& app, CommandRegistry& r) {
    auto b = std::make_shared<RuleOpts>();
    auto* best = app.add_subcommand(
        "best",
        "the best next question; \"No more questions\" with exit status 3 when none is left "
        "(with --rule fewest also when the remaining solutions cannot be told apart)");
    addKeyOption(best, b->key);
    addRuleOption(best, b->rule);
    addToleranceOption(best, b->tolerance);
    r.add(best, [b](ToolIo& io) {
        auto db = openKeyToRead(b->key);
        // The key's states are those of its run's tolerance; another one is
        // a replay in memory, which the key does not keep.
        run::BestChoice choice;
        if (b->tolerance && *b->tolerance != toleranceFor(*db, std::nullopt)) {
            run::RunSession session = toolRun(*db, b->tolerance, false);
            session.useTolerance();
            choice = session.bestChoice(b->bestRule());
        } else {
            choice = run::RunEngine(*db).bestQuestion(b->bestRule());
        }
        if (!choice.question) {
            throw ToolError(choice.indistinct ? run::kIndistinctMessage : "No more questions",
                            kExitNoMoreQuestions);
        }
        ResultTable t({"recno", "title"}, true);
        t.addRow({choice.question->recno, choice.question->title});
        t.print(io.out, io.format);
    });
}

void addIdentify(CLI::App& app, CommandRegistry& r) {
    auto id = std::make_shared<RuleOpts>();
    auto* ident = app.add_subcommand(
        "identify",
        "run an identification in the terminal, one answer per line: a letter, ? (clear), s "
        "(skip) or q (stop); works with scripted standard input");
    addKeyOption(ident, id->key);
    addRuleOption(ident, id->rule);
    addToleranceOption(ident, id->tolerance);
    r.add(ident, [id](ToolIo& io) {
        auto db = openKeyToRead(id->key);
        bool terminal = &io.in == &std::cin && isatty(STDIN_FILENO);
        int status = identify(*db, io.in, io.out, !terminal, id->bestRule(),
                              toleranceFor(*db, id->tolerance));
        if (status != 0) throw ToolError("identification failed", status);
    });
}

}  // namespace

int runTolerance(keydb::KeyDatabase& db) { return toleranceFor(db, std::nullopt); }

std::optional<run::MismatchList> runMismatches(keydb::KeyDatabase& db) {
    if (toleranceFor(db, std::nullopt) == 0) return std::nullopt;
    return toolRun(db, std::nullopt, false).mismatches();
}

run::SettingReader toolSettings(int tolerance) {
    return [text = std::to_string(tolerance)](const std::string& key) {
        return key == "Tolerance" ? text : std::string();
    };
}

void addRunCommands(CLI::App& app, CommandRegistry& r) {
    auto started = std::make_shared<QuestionOpts>();
    auto* start = app.add_subcommand(
        "start", "start a run: forget every answer and every solution and link state");
    addKeyOption(start, started->key);
    addToleranceOption(start, started->tolerance);
    r.add(start, [started](ToolIo&) {
        auto db = openKey(started->key);
        run::RunSession session = toolRun(*db, started->tolerance);
        session.start();
        session.finishWriting();
    });
    addAnswer(app, r);
    addSkipAndClear(app, r);
    addUndoRedoForget(app, r);
    addKeyCommand(app, r, "counts",
                  "the number of solutions still possible and of questions not answered",
                  [](ToolIo& io, const std::string& key) {
                      printCounts(io, run::RunEngine(*openKeyToRead(key)).counts());
                  });
    addBest(app, r);
    addIdentify(app, r);
}

}  // namespace tarsel::cli
