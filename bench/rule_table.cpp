// How many questions each best-question rule makes a user answer: every
// solution of a key identified in turn, answering each proposed question
// truthfully with the example the solution shows (the smaller record number
// when it shows several) and skipping a question it has no link for, until
// one solution is left or no question is proposed; and how long each choice
// of a question takes (the run held in memory, as the program runs it; the
// fastest of three computations of each choice).
//
//   rule_table [--generated] [--rule NAME] [DATA ...]
//
// DATA: DELTA directories and SDD files (default: every delta-* data set and
// every SDD file of ../shared/data). Each is imported with the tool's
// importers into a temporary directory. --generated adds two keys of the
// bench's generator, the large one (800 x 500) and one of 1,000 solutions x
// 300 questions, on which every 20th solution is identified. --rule
// measures only the rule of that name (as below).
// Four ways of choosing are simulated:
//   spread        the key's own ranking, as the program runs it: questions
//                 are proposed while open links last;
//   spread-stopping the same ranking over the questions whose answer can
//                 remove a solution (what the fewest-left rule checks),
//                 ending when none is left (real data sets only);
//   fewest        the fewest-left rule;
//   ahead         the look-ahead rule (a rollout of fewest-left).
// Questions counts every question proposed, skipped ones included. A
// solution "cannot be told apart" when the run ends with others beside it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "formats/delta_import.h"
#include "formats/sdd_import.h"
#include "key_cache.h"
#include "keydb/key_database.h"
#include "keydb/record_list.h"
#include "keydb/run_readers.h"
#include "run/memory_run.h"
#include "run/run_engine.h"

namespace fs = std::filesystem;
using tarsel::run::RecNo;

namespace {

enum class Mode { Spread, SpreadStopping, Fewest, Ahead };
constexpr Mode kModes[] = {Mode::Spread, Mode::SpreadStopping, Mode::Fewest, Mode::Ahead};
const char* modeName(Mode m) {
    switch (m) {
        case Mode::Spread:
            return "spread";
        case Mode::SpreadStopping:
            return "spread-stopping";
        case Mode::Fewest:
            return "fewest";
        case Mode::Ahead:
            return "ahead";
    }
    return "";
}
tarsel::run::BestRule ruleOf(Mode m) {
    return m == Mode::Fewest  ? tarsel::run::BestRule::FewestLeft
           : m == Mode::Ahead ? tarsel::run::BestRule::LookAhead
                              : tarsel::run::BestRule::Spread;
}

struct Identification {
    int questions = 0;
    bool alone = false;  // one solution left at the end
};

// The key's own ranking (most examples, then the smallest population
// standard deviation of their counts, then the smallest record number) over
// the questions left that can remove a solution: some example shown by fewer
// of the solutions still possible than the question describes. 0 when none.
RecNo separatingSpreadChoice(tarsel::keydb::KeyDatabase& db) {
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

// spread-stopping, over the stored queries.
Identification identifyStopping(tarsel::keydb::KeyDatabase& db,
                                const std::map<RecNo, RecNo>& shown) {
    tarsel::run::RunEngine engine(db);
    engine.start();
    Identification id;
    for (;;) {
        if (engine.counts().solutions <= 1) {
            id.alone = true;
            return id;
        }
        const RecNo q = separatingSpreadChoice(db);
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

// The other rules, on the run held in memory; each choice's time goes to
// `choiceMs`.
Identification identify(tarsel::run::MemoryRun& run, const std::map<RecNo, RecNo>& shown, Mode mode,
                        std::vector<double>& choiceMs) {
    run.start();
    Identification id;
    for (;;) {
        if (run.counts().solutions <= 1) {
            id.alone = true;
            return id;
        }
        // The fastest of three: the machine is shared, and a choice changes
        // nothing, so the others only measure what else ran meanwhile.
        tarsel::run::BestChoice choice;
        double fastest = 0;
        for (int repeat = 0; repeat < 3; ++repeat) {
            const auto t0 = std::chrono::steady_clock::now();
            choice = run.bestQuestion(ruleOf(mode));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            fastest = repeat == 0 ? ms : std::min(fastest, ms);
        }
        choiceMs.push_back(fastest);
        if (!choice.question) return id;
        const RecNo q = choice.question->recno;
        ++id.questions;
        auto it = shown.find(q);
        if (it == shown.end()) {
            run.doSkip(q);
        } else {
            run.markDB(q, it->second);
        }
    }
}

struct Row {
    int solutions = 0;
    int apart = 0;  // identified alone
    int sumAll = 0, sumApart = 0, max = 0;
    std::vector<double> choiceMs;
};

std::string mean(int sum, int count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", count ? static_cast<double>(sum) / count : 0.0);
    return buf;
}

std::string millis(std::vector<double> ms, bool maximum) {
    if (ms.empty()) return "-";
    std::sort(ms.begin(), ms.end());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", maximum ? ms.back() : ms[ms.size() / 2]);
    return buf;
}

// One key to measure: its file and which solutions to identify (every
// `stride`-th).
struct Subject {
    std::string name;
    fs::path key;
    int stride = 1;
    bool real = true;  // a real data set: spread-stopping is measured too
};

void measure(const Subject& subject, const std::string& only) {
    auto db = tarsel::keydb::KeyDatabase::open(subject.key);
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
    std::vector<RecNo> chosen;
    for (std::size_t i = 0; i < solutions.size(); i += static_cast<std::size_t>(subject.stride))
        chosen.push_back(solutions[i]);
    for (RecNo recno : chosen) {
        auto& mine = shown[recno];
        for (const auto& e : tarsel::keydb::readSolutionExamples(*db, recno)) {
            auto [it, added] = mine.emplace(e.question, e.example);
            if (!added && e.example < it->second) it->second = e.example;
        }
    }
    tarsel::run::MemoryRun run = tarsel::run::MemoryRun::load(*db);
    for (Mode mode : kModes) {
        if (mode == Mode::SpreadStopping && !subject.real) continue;
        if (!only.empty() && only != modeName(mode)) continue;
        Row row;
        const auto t0 = std::chrono::steady_clock::now();
        for (RecNo s : chosen) {
            const Identification id = mode == Mode::SpreadStopping
                                          ? identifyStopping(*db, shown[s])
                                          : identify(run, shown[s], mode, row.choiceMs);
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
        std::printf("| %s | %s | %d | %s | %s (%d) | %d | %d | %s | %s |\n", subject.name.c_str(),
                    modeName(mode), row.solutions, mean(row.sumAll, row.solutions).c_str(),
                    mean(row.sumApart, row.apart).c_str(), row.apart, row.max,
                    row.solutions - row.apart, millis(row.choiceMs, false).c_str(),
                    millis(row.choiceMs, true).c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "%s %s: %.1f s\n", subject.name.c_str(), modeName(mode), sec);
    }
}

// The real data sets of ../shared/data: every delta-* folder and SDD file.
std::vector<fs::path> sharedData() {
    std::vector<fs::path> out;
    const fs::path root = TARSEL_SHARED_DATA;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.is_directory() && e.path().filename().string().rfind("delta-", 0) == 0)
            out.push_back(e.path());
    for (const auto& e : fs::directory_iterator(root / "sdd-examples", ec))
        if (e.path().extension() == ".xml") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Imports a DELTA folder or an SDD file; false (said on stderr) when it has
// nothing to identify.
bool importData(const fs::path& data, const fs::path& keyPath) {
    try {
        if (fs::is_directory(data)) {
            tarsel::formats::importDelta(data, keyPath);
        } else {
            tarsel::formats::importSdd(data, keyPath);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rule_table: skipped %s: %s\n", data.c_str(), e.what());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> data;
    bool generated = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--generated") == 0) {
            generated = true;
        } else if (std::strcmp(argv[i], "--rule") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            data.emplace_back(argv[i]);
        }
    }
    if (data.empty()) data = sharedData();
    const fs::path tmp =
        fs::temp_directory_path() / ("tarsel-rule-table-" + std::to_string(getpid()));
    fs::create_directories(tmp);
    int status = 0;
    std::printf(
        "| key | rule | solutions | mean questions | mean over the separable | max | cannot be "
        "told apart | choice ms (median) | choice ms (max) |\n"
        "|---|---|---|---|---|---|---|---|---|\n");
    try {
        for (const fs::path& d : data) {
            if (!fs::exists(d)) {
                std::fprintf(stderr, "rule_table: skipped %s: no such data set\n", d.c_str());
                continue;
            }
            const fs::path keyPath = tmp / (d.filename().string() + ".mdb");
            if (!importData(d, keyPath)) continue;
            measure({d.filename().string(), keyPath, 1, true}, only);
        }
        if (generated) {
            tarsel::bench::KeyCache cache(TARSEL_BENCH_KEY_DIR);
            tarsel::bench::KeyShape thousand{"thousand", 1000, 300, 0x5EED0004};
            for (const tarsel::bench::KeyShape& shape : {tarsel::bench::largeShape(), thousand}) {
                const fs::path key = cache.workingCopy(shape, "rule-table");
                measure({shape.name + " (every 20th)", key, 20, false}, only);
                tarsel::bench::KeyCache::removeKey(key);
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
