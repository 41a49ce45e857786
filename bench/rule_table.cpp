// How many questions each best-question rule makes a user answer: every
// solution of a key identified in turn, answering each proposed question
// truthfully with the example the solution shows (the smaller record number
// when it shows several) and skipping a question it has no link for, until
// one solution is left or no question is proposed.
//
//   rule_table [DELTA_DIR ...]      (default: the delta-sample and
//                                    delta-ponerini data sets of ../shared/data)
//
// Each data set is imported with the tool's importer into a temporary
// directory. Three ways of choosing are simulated:
//   spread        the key's own ranking, as the program runs it: questions
//                 are proposed while open links last;
//   spread-stopping the same ranking over the questions whose answer can
//                 remove a solution (what the fewest-left rule checks),
//                 ending when none is left;
//   fewest        the fewest-left rule.
// Questions counts every question proposed, skipped ones included. A
// solution "cannot be told apart" when the run ends with others beside it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "formats/delta_import.h"
#include "keydb/key_database.h"
#include "keydb/record_list.h"
#include "keydb/run_readers.h"
#include "run/run_engine.h"

namespace fs = std::filesystem;
using tarsel::run::RecNo;

namespace {

enum class Mode { Spread, SpreadStopping, Fewest };
constexpr Mode kModes[] = {Mode::Spread, Mode::SpreadStopping, Mode::Fewest};
const char* modeName(Mode m) {
    return m == Mode::Spread ? "spread" : m == Mode::SpreadStopping ? "spread-stopping" : "fewest";
}

struct Identification {
    int questions = 0;
    bool alone = false;  // one solution left at the end
};

// The key's own ranking (most examples, then the smallest population
// standard deviation of their counts, then the smallest record number) over
// the questions left that can remove a solution: some example shown by fewer
// of the solutions still possible than the question describes. 0 when none.
RecNo separatingSpecChoice(tarsel::keydb::KeyDatabase& db) {
    struct Counts {
        std::map<RecNo, int> perExample;
        std::set<RecNo> solutions;
    };
    std::map<RecNo, Counts> questions;
    for (const auto& r : tarsel::keydb::readOpenLinks(db)) {
        Counts& c = questions[r.qst];
        ++c.perExample[r.sub];
        c.solutions.insert(r.sol);
    }
    RecNo best = 0;
    std::size_t bestXq = 0;
    long double bestSq = 0;
    for (const auto& [q, c] : questions) {
        bool separates = false;
        long double n = 0, sum = 0, sumSq = 0;
        for (const auto& [e, k] : c.perExample) {
            if (static_cast<std::size_t>(k) < c.solutions.size()) separates = true;
            n += 1;
            sum += k;
            sumSq += static_cast<long double>(k) * k;
        }
        if (!separates) continue;
        const long double var = std::max<long double>(0, (n * sumSq - sum * sum) / (n * n));
        const long double sq = std::sqrt(var);
        const std::size_t xq = c.perExample.size();
        if (best == 0 || xq > bestXq || (xq == bestXq && sq < bestSq)) {
            best = q;
            bestXq = xq;
            bestSq = sq;
        }
    }
    return best;
}

Identification identify(tarsel::keydb::KeyDatabase& db, const std::map<RecNo, RecNo>& shown,
                        Mode mode) {
    tarsel::run::RunEngine engine(db);
    engine.start();
    Identification id;
    for (;;) {
        if (engine.counts().solutions <= 1) {
            id.alone = true;
            return id;
        }
        RecNo q = 0;
        if (mode == Mode::SpreadStopping) {
            q = separatingSpecChoice(db);
        } else {
            const tarsel::run::BestChoice choice =
                engine.bestQuestion(mode == Mode::Fewest ? tarsel::run::BestRule::FewestLeft
                                                         : tarsel::run::BestRule::Spread);
            if (choice.question) q = choice.question->recno;
        }
        if (q == 0) return id;
        ++id.questions;
        auto it = shown.find(q);
        if (it == shown.end()) {
            engine.doSkip(q);
        } else {
            engine.markDB(q, it->second);
        }
    }
}

struct Row {
    int solutions = 0;
    int apart = 0;  // identified alone
    int sumAll = 0, sumApart = 0, max = 0;
};

std::string mean(int sum, int count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", count ? static_cast<double>(sum) / count : 0.0);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> dirs;
    for (int i = 1; i < argc; ++i) dirs.emplace_back(argv[i]);
    if (dirs.empty()) {
        dirs = {fs::path(TARSEL_SHARED_DATA) / "delta-sample",
                fs::path(TARSEL_SHARED_DATA) / "delta-ponerini"};
    }
    const fs::path tmp =
        fs::temp_directory_path() / ("tarsel-rule-table-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    int status = 0;
    std::printf(
        "| key | rule | solutions | mean questions | mean over the separable | max | cannot be "
        "told apart |\n|---|---|---|---|---|---|---|\n");
    try {
        for (const fs::path& dir : dirs) {
            if (!fs::is_directory(dir)) {
                std::fprintf(stderr, "rule_table: skipped %s: no such data set\n", dir.c_str());
                continue;
            }
            const fs::path keyPath = tmp / (dir.filename().string() + ".mdb");
            tarsel::formats::importDelta(dir, keyPath);
            auto db = tarsel::keydb::KeyDatabase::open(keyPath);
            std::vector<RecNo> solutions;
            std::map<RecNo, std::map<RecNo, RecNo>> shown;  // solution -> question -> example
            {
                tarsel::run::RunEngine engine(*db);
                engine.start();
            }
            auto list = tarsel::keydb::RecordList::openQuery(*db, "solset");
            for (list->moveFirst(); !list->eof(); list->moveNext())
                solutions.push_back(std::get<std::int64_t>(list->field("recno")));
            std::sort(solutions.begin(), solutions.end());
            for (RecNo recno : solutions) {
                auto& mine = shown[recno];
                for (const auto& e : tarsel::keydb::readSolutionExamples(*db, recno)) {
                    auto [it, added] = mine.emplace(e.question, e.example);
                    if (!added && e.example < it->second) it->second = e.example;
                }
            }
            for (Mode mode : kModes) {
                Row row;
                const auto t0 = std::chrono::steady_clock::now();
                for (RecNo s : solutions) {
                    const Identification id = identify(*db, shown[s], mode);
                    ++row.solutions;
                    row.sumAll += id.questions;
                    row.max = std::max(row.max, id.questions);
                    if (id.alone) {
                        ++row.apart;
                        row.sumApart += id.questions;
                    }
                }
                const double sec =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                std::printf("| %s | %s | %d | %s | %s (%d) | %d | %d |\n", dir.filename().c_str(),
                            modeName(mode), row.solutions, mean(row.sumAll, row.solutions).c_str(),
                            mean(row.sumApart, row.apart).c_str(), row.apart, row.max,
                            row.solutions - row.apart);
                std::fprintf(stderr, "%s %s: %.1f s\n", dir.filename().c_str(), modeName(mode),
                             sec);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rule_table: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return status;
}
