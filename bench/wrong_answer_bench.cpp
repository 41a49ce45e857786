// One wrong answer in an identification, and the tolerance of mismatches
// that forgives it. On each data set every taxon in turn is the specimen:
// Start, then each proposed question answered as the specimen would (the
// smallest record number among its examples on the question; a question it
// has no link on is skipped), until one solution is left or no question is
// proposed; except that one of the questions it answers is answered with an
// example that another taxon shows and the specimen does not (a misread
// character). Which one, and with which example, is drawn from a fixed seed
// per data set, rule, tolerance and specimen among the answered questions of
// the run with every answer right that have such an example (the run is the
// same up to the wrong answer). A specimen none of whose answered questions
// has one has no wrong answer (its row then has fewer cases than taxa).
//
//   wrong_answer_bench [--every] [--rule NAME] [DATA ...]
//
// DATA: DELTA directories and SDD files (default: every delta-* data set of
// ../shared/data), each imported with the tool's importers into a temporary
// directory. Rules: fewest, spread and ahead (--rule: only that one), each
// with the tolerance 0, 1 and 2. The run is held in memory (MemoryRun with
// setTolerance); the same simulations also go through a RunSession as the
// program holds it (the Tolerance setting, the key written behind, on a copy
// of the key), and both must give the same outcome. --every adds a second
// table: every answered question of the run with every answer right, with
// every example that could be given wrongly in its place (fewest and spread;
// ahead only with --rule ahead, which takes minutes).
//
// Checked, for every case (a failure is listed and the exit status is 1):
// with every answer right the specimen is left at the end and has no
// mismatch; with the one wrong answer it has exactly one mismatch; with
// tolerance 0 the wrong answer eliminates it and it is not left at the end;
// with tolerance 1 or 2 the wrong answer does not eliminate it and it is
// left at the end; at the end exactly the solutions with no more mismatches
// than the tolerance are left; no question is proposed twice.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "formats/delta_import.h"
#include "formats/sdd_import.h"
#include "keydb/key_database.h"
#include "keydb/record_list.h"
#include "keydb/run_readers.h"
#include "run/memory_run.h"
#include "run/run_session.h"

namespace fs = std::filesystem;
using tarsel::run::BestChoice;
using tarsel::run::BestRule;
using tarsel::run::RecNo;

namespace {

constexpr int kTolerances[] = {0, 1, 2};
constexpr std::uint64_t kSeed = 0x7A25E1D0C0FFEE26ULL;

struct RuleName {
    BestRule rule;
    const char* name;
};
constexpr RuleName kRules[] = {
    {BestRule::FewestLeft, "fewest"}, {BestRule::Spread, "spread"}, {BestRule::LookAhead, "ahead"}};

// A taxon of the key: its examples on each question it has links on.
struct Taxon {
    RecNo recno = 0;
    std::string title;
    std::map<RecNo, std::set<RecNo>> shows;
    RecNo answerTo(RecNo question) const {
        auto it = shows.find(question);
        return it == shows.end() ? 0 : *it->second.begin();
    }
};

struct KeyFacts {
    std::vector<Taxon> taxa;
    // Per question, the examples some taxon shows on it.
    std::map<RecNo, std::set<RecNo>> examples;
};

KeyFacts readFacts(tarsel::keydb::KeyDatabase& db) {
    KeyFacts facts;
    auto list = tarsel::keydb::RecordList::openQuery(db, "solset");
    for (list->moveFirst(); !list->eof(); list->moveNext()) {
        Taxon t;
        t.recno = std::get<std::int64_t>(list->field("recno"));
        t.title = std::get<std::string>(list->field("title"));
        facts.taxa.push_back(std::move(t));
    }
    std::sort(facts.taxa.begin(), facts.taxa.end(),
              [](const Taxon& a, const Taxon& b) { return a.recno < b.recno; });
    for (Taxon& t : facts.taxa) {
        for (const auto& e : tarsel::keydb::readSolutionExamples(db, t.recno)) {
            t.shows[e.question].insert(e.example);
            facts.examples[e.question].insert(e.example);
        }
    }
    return facts;
}

// The run a simulation drives: the run in memory itself, or a session over it
// as the program holds it, which reads the tolerance from its settings.
class Runner {
public:
    virtual ~Runner() = default;
    virtual void start(int tolerance) = 0;
    virtual BestChoice best(BestRule rule) = 0;
    virtual void answer(RecNo question, RecNo example) = 0;
    virtual void skip(RecNo question) = 0;
    virtual int left() = 0;
    // The solutions still possible.
    virtual std::set<RecNo> possible() = 0;
    virtual std::vector<std::pair<RecNo, int>> mismatches() = 0;
};

class MemoryRunner : public Runner {
public:
    MemoryRunner(tarsel::keydb::KeyDatabase& db, const KeyFacts& facts)
        : m_run(tarsel::run::MemoryRun::load(db)), m_facts(facts) {}
    void start(int tolerance) override {
        m_run.setTolerance(tolerance);
        m_run.start();
    }
    BestChoice best(BestRule rule) override { return m_run.bestQuestion(rule); }
    void answer(RecNo q, RecNo e) override { m_run.markDB(q, e); }
    void skip(RecNo q) override { m_run.doSkip(q); }
    int left() override { return m_run.counts().solutions; }
    std::set<RecNo> possible() override {
        std::set<RecNo> out;
        for (const Taxon& t : m_facts.taxa) {
            auto a = m_run.answersOf(t.recno);
            if (a && a->first < 2) out.insert(t.recno);
        }
        return out;
    }
    std::vector<std::pair<RecNo, int>> mismatches() override { return m_run.mismatches(); }

private:
    tarsel::run::MemoryRun m_run;
    const KeyFacts& m_facts;
};

// The program's way: the Tolerance setting, read at each operation, and the
// key written behind (on a copy of its own).
class SessionRunner : public Runner {
public:
    explicit SessionRunner(tarsel::keydb::KeyDatabase& db)
        : m_session(
              db,
              [this](const std::string& key) {
                  auto it = m_settings.find(key);
                  return it == m_settings.end() ? std::string() : it->second;
              },
              tarsel::run::RunMode::InMemory) {}
    void start(int tolerance) override {
        m_settings["Tolerance"] = std::to_string(tolerance);
        m_session.start();
    }
    BestChoice best(BestRule rule) override { return m_session.bestChoice(rule); }
    void answer(RecNo q, RecNo e) override { m_session.answer(q, e); }
    void skip(RecNo q) override { m_session.skip(q); }
    int left() override { return m_session.counts().solutions; }
    std::set<RecNo> possible() override {
        std::set<RecNo> out;
        for (const auto& r : m_session.backEnd().possibleSolutions()) out.insert(r.recno);
        return out;
    }
    std::vector<std::pair<RecNo, int>> mismatches() override { return m_session.mismatches(); }

private:
    std::map<std::string, std::string> m_settings;  // before the session, which reads it
    tarsel::run::RunSession m_session;
};

// The wrong answer: the `at`-th question answered (from 0) gets `example`.
struct Wrong {
    std::size_t at = 0;
    RecNo example = 0;
};

struct Outcome {
    int questions = 0;  // proposed, skipped ones included
    std::vector<RecNo> answered;
    bool wrongGiven = false;
    bool eliminatedByWrong = false;  // the specimen's state right after it
    bool rightLeft = false;
    int left = 0;
    int mismatches = 0;  // the specimen's
    bool proposedTwice = false;
    // Every solution is possible exactly when it has at most as many
    // mismatches as the tolerance, and the count of solutions says how many.
    bool statesFollowMismatches = false;
    bool operator==(const Outcome&) const = default;
};

// How the run ended: the specimen's fate and whether the states follow the
// mismatches.
void ending(Runner& run, const KeyFacts& facts, const Taxon& specimen, int tolerance,
            Outcome& out) {
    const std::set<RecNo> possible = run.possible();
    std::map<RecNo, int> counts;
    for (const auto& [s, n] : run.mismatches()) counts[s] = n;
    out.rightLeft = possible.count(specimen.recno) > 0;
    out.left = run.left();
    out.mismatches = counts[specimen.recno];
    out.statesFollowMismatches = static_cast<int>(possible.size()) == out.left;
    for (const Taxon& t : facts.taxa)
        if ((possible.count(t.recno) > 0) != (counts[t.recno] <= tolerance))
            out.statesFollowMismatches = false;
}

Outcome simulate(Runner& run, const KeyFacts& facts, const Taxon& specimen, BestRule rule,
                 int tolerance, std::optional<Wrong> wrong) {
    run.start(tolerance);
    Outcome out;
    std::set<RecNo> proposed;
    while (run.left() > 1) {
        const BestChoice choice = run.best(rule);
        if (!choice.question) break;
        const RecNo q = choice.question->recno;
        ++out.questions;
        if (!proposed.insert(q).second) {
            out.proposedTwice = true;
            break;
        }
        RecNo e = specimen.answerTo(q);
        if (e == 0) {
            run.skip(q);
            continue;
        }
        const bool isWrong = wrong && wrong->at == out.answered.size();
        if (isWrong) e = wrong->example;
        run.answer(q, e);
        out.answered.push_back(q);
        if (isWrong) {
            out.wrongGiven = true;
            out.eliminatedByWrong = run.possible().count(specimen.recno) == 0;
        }
    }
    ending(run, facts, specimen, tolerance, out);
    return out;
}

// Every wrong answer the run with every answer right allows: per answered
// question, the examples other taxa show there and the specimen does not.
std::vector<std::vector<Wrong>> wrongAnswers(const Taxon& specimen, const KeyFacts& facts,
                                             const Outcome& truthful) {
    std::vector<std::vector<Wrong>> out;
    for (std::size_t at = 0; at < truthful.answered.size(); ++at) {
        const RecNo q = truthful.answered[at];
        const std::set<RecNo>& own = specimen.shows.at(q);
        std::vector<Wrong> here;
        for (RecNo e : facts.examples.at(q))
            if (!own.count(e)) here.push_back({at, e});
        if (!here.empty()) out.push_back(std::move(here));
    }
    return out;
}

// The drawn wrong answer of one specimen: a question, then an example.
Wrong drawWrong(const std::vector<std::vector<Wrong>>& candidates, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto& question = candidates[rng() % candidates.size()];
    return question[rng() % question.size()];
}

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t seedOf(const std::string& dataSet, BestRule rule, int tolerance, RecNo specimen) {
    std::uint64_t h = kSeed;
    for (unsigned char c : dataSet) h = mix(h ^ c);
    h = mix(h ^ static_cast<std::uint64_t>(rule));
    h = mix(h ^ static_cast<std::uint64_t>(tolerance));
    return mix(h ^ static_cast<std::uint64_t>(specimen));
}

struct Tally {
    int specimens = 0;
    int noWrongPossible = 0;
    long questionsTruthful = 0;
    int aloneTruthful = 0;  // the specimen alone at the end, every answer right
    int cases = 0;          // with a wrong answer
    long questionsWrong = 0;
    int rightLeft = 0;
    int rightAlone = 0;
    long leftAtEnd = 0;
    int eliminated = 0;
};

// The failed checks, each a line; the program ends with status 1 if any.
std::vector<std::string> g_failures;

void check(bool ok, const std::string& where, const char* what) {
    if (ok) return;
    g_failures.push_back(where + ": " + what);
    std::fprintf(stderr, "BENCHMARK CHECK FAILED: %s: %s\n", where.c_str(), what);
}

void checkEnding(const Outcome& o, const std::string& where) {
    check(!o.proposedTwice, where, "a question was proposed twice");
    check(o.statesFollowMismatches, where,
          "the solutions left are not those with at most as many mismatches as the tolerance");
}

void checkTruthful(const Outcome& o, const std::string& where) {
    checkEnding(o, where);
    check(o.rightLeft, where, "with every answer right the specimen was eliminated");
    check(o.mismatches == 0, where, "with every answer right the specimen has mismatches");
}

void checkWrong(const Outcome& o, int tolerance, const std::string& where) {
    checkEnding(o, where);
    check(o.wrongGiven, where, "the run did not reach the question to answer wrongly");
    check(o.mismatches == 1, where, "the specimen does not have exactly one mismatch");
    if (tolerance == 0) {
        check(o.eliminatedByWrong, where, "tolerance 0: the wrong answer did not eliminate it");
        check(!(o.eliminatedByWrong && o.rightLeft), where,
              "tolerance 0: eliminated by the wrong answer, yet left at the end");
    } else {
        check(!o.eliminatedByWrong, where, "the wrong answer eliminated it despite the tolerance");
        check(o.rightLeft, where, "the right taxon is not among those left at the end");
    }
}

void addTruthful(Tally& t, const Outcome& o) {
    ++t.specimens;
    t.questionsTruthful += o.questions;
    t.aloneTruthful += o.rightLeft && o.left == 1;
}

void addWrong(Tally& t, const Outcome& o) {
    ++t.cases;
    t.questionsWrong += o.questions;
    t.rightLeft += o.rightLeft;
    t.rightAlone += o.rightLeft && o.left == 1;
    t.leftAtEnd += o.left;
    t.eliminated += o.eliminatedByWrong;
}

// One simulation's subject: the data set, its runs and the rule and
// tolerance they run with.
struct Subject {
    const std::string& dataSet;
    const KeyFacts& facts;
    const RuleName& rule;
    int tolerance;
    std::string where(const Taxon& specimen) const {
        return dataSet + " " + rule.name + " tolerance " + std::to_string(tolerance) +
               " specimen " + specimen.title + " (" + std::to_string(specimen.recno) + ")";
    }
    Outcome identify(Runner& run, const Taxon& specimen, std::optional<Wrong> wrong) const {
        return simulate(run, facts, specimen, rule.rule, tolerance, wrong);
    }
};

// The drawn wrong answer for each specimen, through the run in memory and the
// session; both must give the same outcome.
Tally drawnCases(const Subject& subject, Runner& memory, Runner& session) {
    Tally t;
    for (const Taxon& specimen : subject.facts.taxa) {
        const std::string where = subject.where(specimen);
        const Outcome truthful = subject.identify(memory, specimen, std::nullopt);
        checkTruthful(truthful, where);
        addTruthful(t, truthful);
        check(subject.identify(session, specimen, std::nullopt) == truthful, where,
              "the session's run with every answer right differs from the run in memory");
        const auto candidates = wrongAnswers(specimen, subject.facts, truthful);
        if (candidates.empty()) {
            ++t.noWrongPossible;
            continue;
        }
        const Wrong wrong = drawWrong(candidates, seedOf(subject.dataSet, subject.rule.rule,
                                                         subject.tolerance, specimen.recno));
        const Outcome o = subject.identify(memory, specimen, wrong);
        checkWrong(o, subject.tolerance, where);
        check(subject.identify(session, specimen, wrong) == o, where,
              "the session's run with the wrong answer differs from the run in memory");
        addWrong(t, o);
    }
    return t;
}

// Every possible wrong answer for each specimen, in memory only.
Tally everyCase(const Subject& subject, Runner& memory) {
    Tally t;
    for (const Taxon& specimen : subject.facts.taxa) {
        const std::string where = subject.where(specimen);
        const Outcome truthful = subject.identify(memory, specimen, std::nullopt);
        checkTruthful(truthful, where);
        addTruthful(t, truthful);
        const auto candidates = wrongAnswers(specimen, subject.facts, truthful);
        if (candidates.empty()) ++t.noWrongPossible;
        for (const auto& question : candidates) {
            for (const Wrong& wrong : question) {
                const Outcome o = subject.identify(memory, specimen, wrong);
                checkWrong(o, subject.tolerance,
                           where + " wrong answer " + std::to_string(wrong.at + 1));
                addWrong(t, o);
            }
        }
    }
    return t;
}

std::string ratio(long part, long whole) {
    char buf[48];
    if (whole == 0) return "-";
    std::snprintf(buf, sizeof buf, "%ld/%ld (%.0f %%)", part, whole, 100.0 * part / whole);
    return buf;
}

std::string mean(long sum, long count) {
    char buf[32];
    if (count == 0) return "-";
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(sum) / count);
    return buf;
}

void printHeader(const char* title) {
    std::printf(
        "\n%s\n\n| data set | rule | tolerance | taxa | questions, all right | alone, all right "
        "| cases | questions, one wrong | right taxon left | right taxon alone | left at the end "
        "| eliminated by the wrong answer |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n",
        title);
}

void printRow(const Subject& subject, const Tally& t) {
    std::printf("| %s | %s | %d | %d | %s | %s | %d | %s | %s | %s | %s | %s |\n",
                subject.dataSet.c_str(), subject.rule.name, subject.tolerance, t.specimens,
                mean(t.questionsTruthful, t.specimens).c_str(),
                ratio(t.aloneTruthful, t.specimens).c_str(), t.cases,
                mean(t.questionsWrong, t.cases).c_str(), ratio(t.rightLeft, t.cases).c_str(),
                ratio(t.rightAlone, t.cases).c_str(), mean(t.leftAtEnd, t.cases).c_str(),
                ratio(t.eliminated, t.cases).c_str());
    std::fflush(stdout);
}

struct DataSet {
    std::string name;
    fs::path key;
    fs::path sessionKey;  // a copy, which the session writes
};

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void drawnTable(const std::vector<DataSet>& sets, const std::string& only) {
    printHeader("One wrong answer, drawn per specimen (fixed seed)");
    for (const DataSet& d : sets) {
        auto db = tarsel::keydb::KeyDatabase::open(d.key);
        auto sessionDb = tarsel::keydb::KeyDatabase::open(d.sessionKey);
        const KeyFacts facts = readFacts(*db);
        MemoryRunner memory(*db, facts);
        SessionRunner session(*sessionDb);
        for (const RuleName& rule : kRules) {
            if (!only.empty() && only != rule.name) continue;
            const auto t0 = std::chrono::steady_clock::now();
            for (int tolerance : kTolerances) {
                const Subject subject{d.name, facts, rule, tolerance};
                printRow(subject, drawnCases(subject, memory, session));
            }
            std::fprintf(stderr, "%s %s: %.2f s\n", d.name.c_str(), rule.name, secondsSince(t0));
        }
    }
}

// The look-ahead rule only when asked for: every case of it takes minutes.
void everyTable(const std::vector<DataSet>& sets, const std::string& only) {
    printHeader("Every possible wrong answer on the questions answered");
    for (const DataSet& d : sets) {
        auto db = tarsel::keydb::KeyDatabase::open(d.key);
        const KeyFacts facts = readFacts(*db);
        MemoryRunner memory(*db, facts);
        for (const RuleName& rule : kRules) {
            if (only.empty() ? rule.rule == BestRule::LookAhead : only != rule.name) continue;
            const auto t0 = std::chrono::steady_clock::now();
            for (int tolerance : kTolerances) {
                const Subject subject{d.name, facts, rule, tolerance};
                printRow(subject, everyCase(subject, memory));
            }
            std::fprintf(stderr, "%s %s, every case: %.2f s\n", d.name.c_str(), rule.name,
                         secondsSince(t0));
        }
    }
}

// Every delta-* folder of ../shared/data.
std::vector<fs::path> sharedData() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(TARSEL_SHARED_DATA, ec))
        if (e.is_directory() && e.path().filename().string().rfind("delta-", 0) == 0)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

void importData(const fs::path& data, const fs::path& keyPath) {
    if (fs::is_directory(data)) {
        tarsel::formats::importDelta(data, keyPath);
    } else {
        tarsel::formats::importSdd(data, keyPath);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> data;
    std::string only;
    bool every = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--every") == 0) {
            every = true;
        } else if (std::strcmp(argv[i], "--rule") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            data.emplace_back(argv[i]);
        }
    }
    if (data.empty()) data = sharedData();
    if (data.empty()) {
        std::fprintf(stderr, "wrong_answer_bench: no data sets (%s is absent or empty)\n",
                     TARSEL_SHARED_DATA);
        return 1;
    }
    const fs::path tmp =
        fs::temp_directory_path() / ("tarsel-wrong-answer-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    int status = 0;
    try {
        std::vector<DataSet> sets;
        for (const fs::path& d : data) {
            const fs::path keyPath = tmp / (d.filename().string() + ".mdb");
            const fs::path sessionKey = tmp / (d.filename().string() + "-session.mdb");
            importData(d, keyPath);
            fs::copy_file(keyPath, sessionKey);
            sets.push_back({d.filename().string(), keyPath, sessionKey});
        }
        drawnTable(sets, only);
        if (every) everyTable(sets, only);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wrong_answer_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
    if (!g_failures.empty()) {
        std::fprintf(stderr, "\nBENCHMARK CHECK FAILED: %zu case(s), listed above\n",
                     g_failures.size());
        status = 1;
    }
    return status;
}
