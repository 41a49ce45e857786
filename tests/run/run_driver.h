// Drives a RunSession over a TestKey with steps written as text ("start",
// "answer q e1", "skip q", "clear q", "best", "stop", "undo", "redo",
// "forget q", and "tolerance N", which sets the Tolerance setting that the
// next operation reads) and plays the main
// window's part with each outcome: the count labels, the question on display,
// and a log of what the steps put up: a question's title, "warn" for the
// "No more questions" message, or "apart" for the message that the remaining
// solutions cannot be told apart.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fake_settings.h"
#include "run/run_session.h"
#include "test_key.h"

namespace tarsel::testing {

class RunDriver {
public:
    explicit RunDriver(TestKey& key, run::RunMode mode = run::RunMode::StoredQueries)
        : m_key(key), m_session(key.db(), settings.reader(), mode) {}

    FakeSettings settings;  // declared before the session, which reads through it

    run::RunSession& session() { return m_session; }

    run::RunOutcome step(const std::string& text) {
        std::istringstream in(text);
        std::string op, a, b;
        in >> op >> a >> b;
        run::RunOutcome out;
        if (op == "start") {
            out = m_session.start();
        } else if (op == "stop") {
            out = m_session.stop();
        } else if (op == "answer") {
            out = m_session.answer(m_key.rn(a), m_key.rn(b));
        } else if (op == "skip") {
            out = m_session.skip(m_key.rn(a));
        } else if (op == "clear") {
            out = m_session.clear(m_key.rn(a));
        } else if (op == "best") {
            out = m_session.best();
        } else if (op == "undo") {
            out = m_session.undo();
        } else if (op == "redo") {
            out = m_session.redo();
        } else if (op == "forget") {
            out = m_session.forget(m_key.rn(a));
        } else if (op == "tolerance") {
            settings.values["Tolerance"] = a;
            return out;
        } else {
            throw std::invalid_argument("unknown step: " + text);
        }
        show(out);
        return out;
    }

    void steps(const std::vector<std::string>& list) {
        for (const std::string& s : list) step(s);
    }

    // "Sol = 2, Qst = 1", or "" while the labels are empty.
    const std::string& labels() const { return m_labels; }
    // Title of the question on display, "" before any.
    const std::string& display() const { return m_display; }
    // Each question put on display and each warning, space-separated.
    const std::string& proposals() const { return m_proposals; }

private:
    void show(const run::RunOutcome& out) {
        if (out.clearCounts) m_labels.clear();
        if (out.counts) {
            m_labels = "Sol = " + std::to_string(out.counts->solutions) +
                       ", Qst = " + std::to_string(out.counts->questions);
        }
        if (out.question) m_display = out.question->title;
        if (out.identified) m_display = out.identified->title;
        std::string what = out.question          ? out.question->title
                           : out.warnNoQuestions ? "warn"
                           : out.warnIndistinct  ? "apart"
                           : out.warnIdentified  ? "identified:" + out.identified->title
                                                 : "";
        if (!what.empty()) m_proposals += (m_proposals.empty() ? "" : " ") + what;
    }

    TestKey& m_key;
    run::RunSession m_session;
    std::string m_labels;
    std::string m_display;
    std::string m_proposals;
};

// Case tables that hold for the stored queries and the run in memory alike
// run once in each mode: INSTANTIATE_TEST_SUITE_P(S, F, inBothModes(kCases),
// caseAndModeName) with F a TestWithParam<std::tuple<Case, run::RunMode>>;
// a case in memory is named after the case with "_InMemory".
template <typename Case, std::size_t N>
auto inBothModes(const Case (&cases)[N]) {
    return ::testing::Combine(
        ::testing::ValuesIn(cases),
        ::testing::Values(run::RunMode::StoredQueries, run::RunMode::InMemory));
}

struct CaseAndModeName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == run::RunMode::InMemory ? "_InMemory" : "");
    }
};
inline constexpr CaseAndModeName caseAndModeName{};

}  // namespace tarsel::testing
