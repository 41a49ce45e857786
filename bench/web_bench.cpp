// The exported web page in headless Chromium: how long the page takes to
// load (from the start of navigation until the first question is on
// display, the key's data parsed and the run built) and how long an answer
// takes to update the page (from the click until the counts, the question,
// the question list and the solutions list are rewritten and laid out),
// both measured by the page itself with performance.now(), at the
// machine's own speed and with the CPU slowed four times (as on a slow
// phone). Two keys: the large bench key (800 x 500) and one whose first
// question has 1,682 examples, one per solution (a key of species names).
//
//   web_bench [LOADS] [ANSWERS]   (default 5 loads of 10 answers each)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formats/web_export.h"
#include "key_cache.h"
#include "keydb/key_database.h"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    if (!p) throw std::runtime_error("cannot start " + command);
    std::string out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maximum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// A key whose first question, "Species epithet", has 1,682 examples, one
// for each of 1,682 solutions, and 20 more questions of three examples
// each, linked at random.
void buildManyExamples(const fs::path& path) {
    constexpr int kSolutions = 1682, kQuestions = 20;
    auto db = tarsel::keydb::KeyDatabase::create(path);
    std::mt19937 rng(3);
    std::string sql = "insert into info (which, title) values (-1, 'Species epithet');";
    for (int q = 0; q < kQuestions; ++q)
        sql += "insert into info (which, title) values (-1, 'Character " + std::to_string(q + 1) +
               "');";
    for (int i = 0; i < kSolutions; ++i)
        sql +=
            "insert into subi (subno, text) values (1, 'epithet " + std::to_string(i + 1) + "');";
    for (int q = 0; q < kQuestions; ++q)
        for (int k = 0; k < 3; ++k)
            sql += "insert into subi (subno, text) values (" + std::to_string(q + 2) + ", 'state " +
                   std::to_string(k + 1) + "');";
    for (int i = 0; i < kSolutions; ++i) {
        const std::string sol = std::to_string(kQuestions + 2 + i);
        sql += "insert into info (which, title) values (0, 'Taxon " + std::to_string(i + 1) +
               "'); insert into link (qst, sub, sol) values (1, " + std::to_string(i + 1) + ", " +
               sol + ")";
        for (int q = 0; q < kQuestions; ++q)
            sql += ", (" + std::to_string(q + 2) + ", " +
                   std::to_string(kSolutions + 1 + 3 * q + static_cast<int>(rng() % 3)) + ", " +
                   sol + ")";
        sql += ";";
    }
    db->exec(sql);
}

struct Figures {
    std::vector<double> loads, answers, firstAnswers, engine;
};

// One load of the page at CPU slow-down `rate`, its figures added.
bool measure(const fs::path& site, int answers, int rate, Figures& f) {
    const std::string out =
        run("node '" TARSEL_WEB_TEST_DIR "/bench.js' 'file://" + (site / "index.html").string() +
            "?bench=" + std::to_string(answers) + "' " + std::to_string(rate) + " 2>&1");
    const auto at = out.find("load ");
    if (at == std::string::npos) {
        std::cerr << "the page wrote no figures: " << out << "\n";
        return false;
    }
    std::istringstream in(out.substr(at));
    std::string line, word;
    double v = 0;
    std::getline(in, line);
    f.loads.push_back(std::stod(line.substr(5)));
    std::getline(in, line);
    std::istringstream a(line);
    a >> word;
    for (int n = 0; a >> v; ++n) {
        f.answers.push_back(v);
        if (n == 0) f.firstAnswers.push_back(v);
    }
    std::getline(in, line);
    std::istringstream e(line);
    e >> word;
    while (e >> v) f.engine.push_back(v);
    return true;
}

void report(const std::string& name, int rate, const Figures& f) {
    std::printf(
        "%-14s cpu/%d  load median %6.0f ms max %6.0f | answer median %6.1f ms max %6.1f, "
        "first median %6.1f (%zu answers) | in the run median %5.1f ms\n",
        name.c_str(), rate, median(f.loads), maximum(f.loads), median(f.answers),
        maximum(f.answers), median(f.firstAnswers), f.answers.size(), median(f.engine));
}

}  // namespace

int main(int argc, char** argv) {
    const int loads = argc > 1 ? std::stoi(argv[1]) : 5;
    const int answers = argc > 2 ? std::stoi(argv[2]) : 10;
    tarsel::bench::KeyCache cache(TARSEL_BENCH_KEY_DIR);
    const fs::path many = fs::path(TARSEL_BENCH_KEY_DIR) / "many-examples.mdb";
    if (!fs::exists(many)) buildManyExamples(many);
    const std::vector<std::pair<std::string, fs::path>> keys = {
        {"large", cache.cachedKey(tarsel::bench::largeShape())}, {"1682 examples", many}};
    for (const auto& [name, key] : keys) {
        const fs::path site = fs::path(TARSEL_BENCH_KEY_DIR) / "web-site";
        fs::remove_all(site);
        {
            auto db = tarsel::keydb::KeyDatabase::open(key);
            tarsel::formats::WebOptions options;
            options.title = name;
            tarsel::formats::exportWeb(*db, site, options);
        }
        std::cout << name << ": key-data.js " << fs::file_size(site / "key-data.js") / 1024
                  << " KiB\n";
        for (int rate : {1, 4}) {
            Figures f;
            for (int i = 0; i < loads; ++i)
                if (!measure(site, answers, rate, f)) return 1;
            report(name, rate, f);
        }
        fs::remove_all(site);
    }
    return 0;
}
