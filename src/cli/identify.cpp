#include "cli/identify.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/tool_commands.h"
#include "keydb/example_ranges.h"
#include "keydb/key_database.h"
#include "run/run_engine.h"
#include "run/run_session.h"
#include "run/tolerance.h"

namespace tarsel::cli {

namespace {

// "a" ... "z", then "aa", "ab" ...
std::string lettersFor(std::size_t i) {
    std::string s;
    ++i;
    while (i > 0) {
        --i;
        s.insert(s.begin(), static_cast<char>('a' + i % 26));
        i /= 26;
    }
    return s;
}

// The one-letter answers that are commands of the prompt (stop, skip, undo);
// no example is labelled with one of them, so every example can be chosen.
bool isCommandLetter(const std::string& s) { return s == "q" || s == "s" || s == "u"; }

// The labels of n examples: "a", "b" ... without the command letters, then
// "aa", "ab" ...
std::vector<std::string> labelsFor(std::size_t n) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; labels.size() < n; ++i)
        if (std::string s = lettersFor(i); !isCommandLetter(s)) labels.push_back(std::move(s));
    return labels;
}

std::string trimmedLower(const std::string& line) {
    std::string s;
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)))
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The solutions still possible by title, each with its mismatches when it
// has some: "Quercus robur (1 mismatch)".
std::vector<std::string> namesLeft(run::RunSession& session) {
    const run::MismatchList mismatches = session.mismatches();
    std::vector<std::string> names;
    for (const run::NamedRecord& s : session.backEnd().possibleSolutions())
        names.push_back(
            run::withMismatches(terminalText(s.title), run::mismatchesOf(mismatches, s.recno)));
    return names;
}

void reportRemaining(std::ostream& out, run::RunSession& session, int solutions) {
    out << solutions << (solutions == 1 ? " solution remains" : " solutions remain") << '\n';
    if (solutions > 1 && solutions <= kFewSolutions)
        for (const std::string& name : namesLeft(session)) out << "  " << name << '\n';
}

// The index among `examples` of the example of numeric question `question`
// whose range holds the value `answer` names; examples.size() when it names
// no number or no range holds it.
std::size_t exampleForValue(keydb::KeyDatabase& db, std::int64_t question,
                            const std::string& answer,
                            const std::vector<keydb::ExampleRow>& examples) {
    double value = 0;
    auto [end, ec] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
    if (answer.empty() || ec != std::errc() || end != answer.data() + answer.size())
        return examples.size();
    auto example = keydb::exampleHolding(db, question, value);
    for (std::size_t i = 0; example && i < examples.size(); ++i)
        if (examples[i].recno == *example) return i;
    return examples.size();
}

enum class Step { Answered, Skipped, Cleared, Undo, Stopped };

// The longest answer line read; a longer one (a file that is no answers,
// /dev/zero) ends the session instead of growing without end.
constexpr std::size_t kMaxAnswerLine = 1024;

// The next line of `in` into `line`; false at the end of the input or for a
// line longer than kMaxAnswerLine (`tooLong` then tells which).
bool readAnswer(std::istream& in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\n') return true;
        if (line.size() == kMaxAnswerLine) {
            tooLong = true;
            return false;
        }
        line += static_cast<char>(c);
    }
    return !line.empty();
}

// Asks question `q` until an answer, a skip, a clear or a stop.
Step ask(keydb::KeyDatabase& db, run::RunSession& run, const run::ProposedQuestion& q,
         std::istream& in, std::ostream& out, bool echo) {
    std::vector<keydb::ExampleRow> examples = keydb::examplesOf(db, q.recno);
    std::string heading = terminalText(q.title);
    const bool numeric = keydb::isNumericQuestion(db, q.recno);
    for (;;) {
        const std::vector<std::string> labels = labelsFor(examples.size());
        out << '\n' << heading << '\n';
        for (std::size_t i = 0; i < examples.size(); ++i)
            out << "  " << labels[i] << ") " << terminalText(examples[i].text)
                << (examples[i].lnkgo > 0 ? " (branch)" : "") << '\n';
        // "u" takes the last step back, unless an example carries that letter.
        const bool undoLetter = std::find(labels.begin(), labels.end(), "u") == labels.end();
        out << (numeric ? "Answer (letter or a value, ? clear, s skip, "
                        : "Answer (letter, ? clear, s skip, ")
            << (undoLetter ? "u undo, " : "") << "q stop): " << std::flush;
        std::string line;
        bool tooLong = false;
        if (!readAnswer(in, line, tooLong)) {
            out << '\n';
            if (tooLong)
                out << "An answer line longer than " << kMaxAnswerLine << " characters: stopped.\n";
            return Step::Stopped;
        }
        if (echo) out << line << '\n';
        std::string a = trimmedLower(line);
        if (a == "q") return Step::Stopped;
        if (a == "u" && undoLetter) return Step::Undo;
        if (a == "s") {
            run.skip(q.recno);
            out << "Skipped.\n";
            return Step::Skipped;
        }
        if (a == "?") {
            run.clear(q.recno);
            out << "Cleared.\n";
            return Step::Cleared;
        }
        std::size_t pick = examples.size();
        for (std::size_t i = 0; i < examples.size(); ++i)
            if (labels[i] == a) pick = i;
        if (pick == examples.size() && numeric) pick = exampleForValue(db, q.recno, a, examples);
        if (pick == examples.size()) {
            out << "No example \"" << terminalText(line) << "\".\n";
            continue;
        }
        const keydb::ExampleRow& chosen = examples[pick];
        if (chosen.lnkgo > 0) {
            std::vector<keydb::ExampleRow> children = keydb::branchExamples(db, chosen.recno);
            if (children.empty()) {
                out << "The branch of \"" << terminalText(chosen.text) << "\" is empty.\n";
                continue;
            }
            heading += " > " + terminalText(chosen.text);
            examples = std::move(children);
            continue;
        }
        run.answer(q.recno, chosen.recno);
        return Step::Answered;
    }
}

// Takes back the user's last step, and the skips of answered questions made
// after it; false when there is none.
bool takeBack(run::RunSession& session, int& autoSkips) {
    for (; autoSkips > 0; --autoSkips)
        if (!session.undo().recorded) break;
    autoSkips = 0;
    return session.undo().recorded;
}

std::set<run::RecNo> answeredIn(const run::StepLog& steps) {
    std::set<run::RecNo> answered;
    for (const run::RunStep& s : steps.done())
        if (s.kind == run::RunStep::Kind::Answer) answered.insert(s.question);
    return answered;
}

int identifyWith(keydb::KeyDatabase& db, run::RunSession& session, std::istream& in,
                 std::ostream& out, bool echo, run::BestRule rule) {
    session.start();
    run::Counts counts = session.counts();
    out << "Solutions: " << counts.solutions << ", questions: " << counts.questions << '\n';
    if (counts.solutions == 0) {
        out << "\nThe key has no solutions.\n";
        return 0;
    }
    std::set<run::RecNo> answered;
    int autoSkips = 0;  // skips of answered questions since the user's last step
    for (;;) {
        if (counts.solutions == 1) {
            const std::vector<std::string> left = namesLeft(session);
            out << "\nIdentified: " << (left.empty() ? "" : left.front()) << '\n';
            return 0;
        }
        if (counts.solutions == 0) {
            out << "\nNo solution fits the answers.\n";
            return 0;
        }
        const run::BestChoice choice = session.bestChoice(rule);
        const std::optional<run::ProposedQuestion>& q = choice.question;
        if (q && answered.count(q->recno)) {
            // A question answered already has nothing left to split; never loop on it.
            session.skip(q->recno);
            ++autoSkips;
            continue;
        }
        if (!q) {
            out << '\n'
                << (choice.indistinct ? run::kIndistinctMessage : "No more questions") << ".\n";
            reportRemaining(out, session, counts.solutions);
            return 0;
        }
        const Step step = ask(db, session, *q, in, out, echo);
        if (step != Step::Undo) autoSkips = 0;
        switch (step) {
            case Step::Stopped:
                out << "Stopped.\n";
                reportRemaining(out, session, counts.solutions);
                return 0;
            case Step::Answered:
                answered.insert(q->recno);
                counts = session.counts();
                reportRemaining(out, session, counts.solutions);
                break;
            case Step::Undo:
                if (!takeBack(session, autoSkips)) {
                    out << "Nothing to take back.\n";
                    break;
                }
                answered = answeredIn(session.steps());
                counts = session.counts();
                out << "Taken back.\n";
                reportRemaining(out, session, counts.solutions);
                break;
            case Step::Skipped:
            case Step::Cleared:
                break;
        }
    }
}

}  // namespace

int identify(keydb::KeyDatabase& db, std::istream& in, std::ostream& out, bool echo,
             run::BestRule rule, int tolerance) {
    // The run is held in memory and the key gets its states behind it; the
    // switches of the program do not apply (the reader finds none on), the
    // tool counts and asks for the best question itself.
    run::RunSession session(db, toolSettings(tolerance), run::RunMode::InMemory);
    const int status = identifyWith(db, session, in, out, echo, rule);
    session.finishWriting();
    return status;
}

}  // namespace tarsel::cli
