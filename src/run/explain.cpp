/*
 * Answers two questions about solutions in a key: why one was dropped from a run, and where two of
 * them differ. Both entry points first check the record kind, then group a solution's example rows
 * by question and compare record numbers; the texts are carried along for display. The run's
 * outcome comes from the answer state stored for the solution, not from the answers found to
 * disagree with it. whyStatusText turns the result of whyEliminated into a sentence and needs no
 * key.
 */
#include "run/explain.h"

#include <algorithm>
#include <map>
#include <set>

#include "keydb/key_error.h"
#include "keydb/key_readers.h"
#include "keydb/run_readers.h"
#include "run/tolerance.h"

namespace tarsel::run {

namespace {

void requireSolution(keydb::KeyDatabase& db, RecNo recno) {
    if (keydb::recordKind(db, recno) != keydb::RecordKind::Solution)
        throw keydb::KeyError("Record " + std::to_string(recno) + " is not a solution");
}

struct QuestionExamples {
    RecNo question = 0;
    std::string title;
    std::vector<RecNo> examples;  // record numbers, in text order
    std::vector<std::string> texts;
};

// The solution's examples grouped by question, in question title order.
std::vector<QuestionExamples> examplesByQuestion(keydb::KeyDatabase& db, RecNo sol) {
    std::vector<QuestionExamples> out;
    for (const keydb::SolutionExampleRow& r : keydb::readSolutionExamples(db, sol)) {
        // Only the last group is checked, so the rows of one question must arrive next to each
        // other. A question split in two would make two groups, and the maps built from them by
        // emplace would keep just the first.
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

// The answers that disagree with the solution: it is described for the
// question, with other examples only.
std::vector<EliminatingAnswer> disagreeingAnswers(keydb::KeyDatabase& db, RecNo sol,
                                                  const std::vector<keydb::AnswerRow>& answers) {
    std::map<RecNo, QuestionExamples> own;
    for (QuestionExamples& q : examplesByQuestion(db, sol)) own.emplace(q.question, std::move(q));
    std::vector<EliminatingAnswer> out;
    for (const keydb::AnswerRow& a : answers) {
        auto it = own.find(a.question);
        // The solution has no example on this question, so the answer can't count against it.
        if (it == own.end()) continue;
        const auto& ex = it->second.examples;
        // The chosen example is one of the solution's own, so this answer agrees with it.
        if (std::find(ex.begin(), ex.end(), a.example) != ex.end()) continue;
        out.push_back({a.question, a.title, a.example, a.exampleText, joined(it->second.texts)});
    }
    return out;
}

}  // namespace

WhyEliminated whyEliminated(keydb::KeyDatabase& db, RecNo sol, RunMismatches mismatches) {
    requireSolution(db, sol);
    WhyEliminated why;
    why.solutionTitle = keydb::infoTitle(db, sol);
    const std::vector<keydb::AnswerRow> answers = keydb::readAnswers(db);
    if (answers.empty()) return why;  // NoRun
    // No stored value counts as 0; 0 and 1 both mean still possible, 2 and up eliminated.
    if (keydb::infoAnswer(db, sol).value_or(0) < 2) {
        why.status = WhyEliminated::Status::NotEliminated;
        if (mismatches.count <= 0) return why;
        why.status = WhyEliminated::Status::Tolerated;
        why.mismatches = mismatches.count;
        why.tolerance = mismatches.tolerance;
    } else {
        why.status = WhyEliminated::Status::Eliminated;
    }
    // Reached when eliminated or tolerated; the other two statuses return earlier with an empty
    // list.
    why.answers = disagreeingAnswers(db, sol, answers);
    return why;
}

std::string whyStatusText(const WhyEliminated& why, RecNo sol) {
    const std::string name =
        why.solutionTitle.empty() ? "Solution " + std::to_string(sol) : why.solutionTitle;
    switch (why.status) {
        case WhyEliminated::Status::NoRun:
            return "No run: no question has been answered, so " + name + " is still possible";
        case WhyEliminated::Status::NotEliminated:
            return name + " was not eliminated: it is still possible";
        case WhyEliminated::Status::Tolerated:
            return name + " was not eliminated: " + mismatchText(why.mismatches) + " (tolerance " +
                   std::to_string(why.tolerance) + ")";
        case WhyEliminated::Status::Eliminated:
            break;
    }
    return name + " was eliminated";
}

std::vector<Difference> differences(keydb::KeyDatabase& db, RecNo first, RecNo second) {
    requireSolution(db, first);
    requireSolution(db, second);
    std::map<RecNo, QuestionExamples> other;
    for (QuestionExamples& q : examplesByQuestion(db, second))
        other.emplace(q.question, std::move(q));
    std::vector<Difference> out;
    // Walking the first solution's groups gives the result their order; the map serves for lookup
    // only.
    for (const QuestionExamples& q1 : examplesByQuestion(db, first)) {
        auto it = other.find(q1.question);
        if (it == other.end()) continue;
        const QuestionExamples& q2 = it->second;
        // Sets make order and repeats irrelevant: 5, 7 against 7, 5 is no difference. 5, 7 against
        // 7, 9 is one, but they share 7, so `always` is false; 5 against 9 makes it true.
        const std::set<RecNo> a(q1.examples.begin(), q1.examples.end());
        const std::set<RecNo> b(q2.examples.begin(), q2.examples.end());
        if (a == b) continue;
        const bool shared = std::any_of(a.begin(), a.end(), [&](RecNo e) { return b.count(e); });
        out.push_back({q1.question, q1.title, joined(q1.texts), joined(q2.texts), !shared});
    }
    return out;
}

}  // namespace tarsel::run
