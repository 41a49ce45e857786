// The exported web page of the large key in headless Chromium: how long the
// page takes to load (from the start of navigation until the first question
// is on display, the key's data parsed and the run built) and how long an
// answer takes to update the page (from the click until the counts, the
// question and the solutions list are rewritten and laid out), both
// measured by the page itself with performance.now().
//
//   web_bench [LOADS] [ANSWERS]   (default 5 loads of 10 answers each)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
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

}  // namespace

int main(int argc, char** argv) {
    const int loads = argc > 1 ? std::stoi(argv[1]) : 5;
    const int answers = argc > 2 ? std::stoi(argv[2]) : 10;
    tarsel::bench::KeyCache cache(TARSEL_BENCH_KEY_DIR);
    const fs::path key = cache.cachedKey(tarsel::bench::largeShape());
    const fs::path site = fs::path(TARSEL_BENCH_KEY_DIR) / "large-web";
    fs::remove_all(site);
    {
        auto db = tarsel::keydb::KeyDatabase::open(key);
        tarsel::formats::exportWeb(*db, site, {.title = "large"});
    }
    std::uintmax_t dataBytes = fs::file_size(site / "key-data.js");
    std::cout << "key-data.js: " << dataBytes / 1024 << " KiB\n";
    const fs::path profile = fs::path(TARSEL_BENCH_KEY_DIR) / "chromium-profile";
    std::vector<double> loadTimes, answerTimes, firstAnswers;
    for (int i = 0; i < loads; ++i) {
        const std::string dom =
            run("chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
                profile.string() + "' --dump-dom 'file://" + (site / "index.html").string() +
                "#bench=" + std::to_string(answers) + "' 2>/dev/null");
        const auto at = dom.find("load ");
        if (at == std::string::npos) {
            std::cerr << "the page wrote no figures\n";
            return 1;
        }
        std::istringstream in(dom.substr(at));
        std::string word;
        double v = 0;
        in >> word >> v;
        loadTimes.push_back(v);
        in >> word;
        for (int a = 0; a < answers && in >> v; ++a) {
            answerTimes.push_back(v);
            if (a == 0) firstAnswers.push_back(v);
        }
        std::cout << dom.substr(at, dom.find("</pre>", at) - at);
    }
    std::printf("load: median %.0f ms, max %.0f ms (%d loads)\n", median(loadTimes),
                *std::max_element(loadTimes.begin(), loadTimes.end()), loads);
    std::printf("answer: median %.1f ms, max %.1f ms; first answer median %.1f ms (%zu answers)\n",
                median(answerTimes), *std::max_element(answerTimes.begin(), answerTimes.end()),
                median(firstAnswers), answerTimes.size());
    fs::remove_all(site);
    return 0;
}
