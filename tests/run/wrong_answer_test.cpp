// One wrong answer in an identification: each solution in turn is the
// specimen, each proposed question answered with its own example (skipped
// where it has none), except one answered question answered with an example
// another solution shows. With tolerance 1 or 2 the specimen is among the
// solutions left at the end; with tolerance 0 the wrong answer eliminates it
// and it stays eliminated. Every answered question and every such example is
// tried, under both rules, through the session as the program runs it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

// Five solutions; D has no link on "hairs" (that question is skipped for
// it), D and E show two examples on one question each.
const std::vector<TestKey::Link> kLinks = {
    {"colour", "red", "A"},  {"size", "small", "A"},   {"shape", "round", "A"},
    {"hairs", "yes", "A"},   {"colour", "red", "B"},   {"size", "large", "B"},
    {"shape", "round", "B"}, {"hairs", "no", "B"},     {"colour", "blue", "C"},
    {"size", "small", "C"},  {"shape", "long", "C"},   {"hairs", "yes", "C"},
    {"colour", "blue", "D"}, {"colour", "green", "D"}, {"size", "large", "D"},
    {"shape", "long", "D"},  {"colour", "green", "E"}, {"size", "small", "E"},
    {"shape", "round", "E"}, {"shape", "long", "E"},   {"hairs", "no", "E"}};

using Examples = std::map<std::string, std::set<std::string>>;  // question -> examples

// The wrong answer: the `at`-th question answered (from 0) gets `example`.
struct Wrong {
    std::size_t at;
    std::string example;
};

struct Ending {
    std::vector<std::string> answered;
    bool wrongGiven = false;
    bool eliminatedByWrong = false;
    bool left = false;  // the specimen is among the solutions left
};

class WrongAnswer : public ::testing::Test {
protected:
    WrongAnswer() {
        for (const TestKey::Link& l : kLinks) {
            key.link(l[0], l[1], l[2]);
            shows[l[2]][l[0]].insert(l[1]);
            examples[l[0]].insert(l[1]);
        }
    }

    bool possible(RunDriver& run, const std::string& solution) {
        for (const run::NamedRecord& s : run.session().backEnd().possibleSolutions())
            if (s.title == solution) return true;
        return false;
    }

    // Start, then the proposed questions until one solution is left or none
    // is proposed.
    Ending identify(const std::string& specimen, run::BestRule rule, int tolerance,
                    const std::optional<Wrong>& wrong) {
        RunDriver run(key, run::RunMode::InMemory);
        run.settings.values["Tolerance"] = std::to_string(tolerance);
        run.step("start");
        Ending end;
        std::set<std::string> proposed;
        while (run.session().counts().solutions > 1) {
            const run::BestChoice choice = run.session().bestChoice(rule);
            if (!choice.question) break;
            const std::string q = choice.question->title;
            if (!proposed.insert(q).second) {
                ADD_FAILURE() << q << " proposed twice";
                break;
            }
            const auto own = shows[specimen].find(q);
            if (own == shows[specimen].end()) {
                run.step("skip " + q);
                continue;
            }
            const bool isWrong = wrong && wrong->at == end.answered.size();
            run.step("answer " + q + " " + (isWrong ? wrong->example : *own->second.begin()));
            end.answered.push_back(q);
            if (isWrong) {
                end.wrongGiven = true;
                end.eliminatedByWrong = !possible(run, specimen);
            }
        }
        end.left = possible(run, specimen);
        return end;
    }

    TestKey key;
    std::map<std::string, Examples> shows;  // solution -> its examples
    Examples examples;                      // every example shown, per question
};

TEST_F(WrongAnswer, IsForgivenWithToleranceOneOrTwoAndNeverWithZero) {
    for (run::BestRule rule : {run::BestRule::FewestLeft, run::BestRule::Spread}) {
        for (int tolerance : {0, 1, 2}) {
            for (const auto& [specimen, own] : shows) {
                const Ending truthful = identify(specimen, rule, tolerance, std::nullopt);
                EXPECT_TRUE(truthful.left) << specimen;
                for (std::size_t at = 0; at < truthful.answered.size(); ++at) {
                    const std::string& q = truthful.answered[at];
                    for (const std::string& e : examples[q]) {
                        if (own.at(q).count(e)) continue;
                        SCOPED_TRACE(specimen + ", " + q + " answered " + e + ", rule " +
                                     std::to_string(static_cast<int>(rule)) + ", tolerance " +
                                     std::to_string(tolerance));
                        const Ending end = identify(specimen, rule, tolerance, Wrong{at, e});
                        ASSERT_TRUE(end.wrongGiven);
                        EXPECT_EQ(tolerance == 0, end.eliminatedByWrong);
                        EXPECT_EQ(tolerance > 0, end.left);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarsel::testing
