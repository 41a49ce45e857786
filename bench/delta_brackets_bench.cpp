// Reading a DELTA data set whose chars, items or specs file holds a run of
// N "<" that no ">" closes: the time must grow with N, not with its square
// (each loose bracket is noted with the text around it and marked; both
// passes once over the text). Prints a table of N and milliseconds per file
// and stops with a failed check when 200k brackets cost more than three
// times the per-bracket time of 10k.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_checks.h"
#include "formats/delta_reader.h"

namespace fs = std::filesystem;
using namespace tarsel;

namespace {

// A one-character, one-item data set with `n` loose brackets in `where`.
void writeDataSet(const fs::path& dir, const std::string& where, std::size_t n) {
    fs::create_directories(dir);
    const std::string run(n, '<');
    std::string chars = "*CHARACTER LIST\n#1. colour" +
                        std::string(where == "chars" ? " " + run : "") + "/ 1. red/ 2. blue/\n";
    std::string items =
        "*ITEM DESCRIPTIONS\n# Oak" + std::string(where == "items" ? " " + run : "") + "/ 1,1\n";
    std::string specs = "*NUMBER OF CHARACTERS 1\n*MAXIMUM NUMBER OF ITEMS 1\n*CHARACTER TYPES\n" +
                        std::string(where == "specs" ? run + "\n" : "");
    std::ofstream(dir / "chars") << chars;
    std::ofstream(dir / "items") << items;
    std::ofstream(dir / "specs") << specs;
}

double readMs(const fs::path& dir) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = bench::Clock::now();
        formats::DeltaDataset data = formats::readDeltaDirectory(dir);
        times.push_back(bench::msSince(t0));
        if (data.characters.empty()) bench::fail("no character read from " + dir.string());
    }
    return bench::median(times);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / "tarsel-delta-brackets-bench";
    std::printf("| file | 10k \"<\" ms | 80k ms | 200k ms |\n|---|---|---|---|\n");
    for (const std::string where : {"chars", "items", "specs"}) {
        double ms[3] = {};
        const std::size_t sizes[3] = {10'000, 80'000, 200'000};
        for (int i = 0; i < 3; ++i) {
            const fs::path dir = root / (where + std::to_string(sizes[i]));
            writeDataSet(dir, where, sizes[i]);
            ms[i] = readMs(dir);
        }
        std::printf("| %s | %.1f | %.1f | %.1f |\n", where.c_str(), ms[0], ms[1], ms[2]);
        // 20 times the input; linear allows 20 times the time, noise a bit more.
        if (ms[2] > 3 * 20 * std::max(ms[0], 1.0))
            bench::fail(where + ": 200k loose brackets take " + std::to_string(ms[2]) + " ms, " +
                        "more than linear growth from " + std::to_string(ms[0]) + " ms for 10k");
    }
    fs::remove_all(root);
    return 0;
}
