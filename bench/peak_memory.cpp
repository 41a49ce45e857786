// Runs the fixed session (Start, best, ten answers each followed by the counts
// and the best question) twice on one key file and prints the process's peak
// resident memory as key=value lines. Runs in a process of its own, started
// by the benchmarks (or by hand: run_peak_memory KEY [memory]), so that the
// figure holds only what a session needs. With "memory" the run is held in
// memory and the key is written after each session.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "keydb/key_database.h"
#include "run/run_session.h"
#include "session_script.h"

namespace {

// VmHWM from /proc/self/status in kB; getrusage's maximum when unavailable.
double peakKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarsel;
    const bool inMemory = argc == 3 && std::string(argv[2]) == "memory";
    if (argc != 2 && !inMemory) {
        std::fprintf(stderr, "usage: %s KEY [memory]\n", argv[0]);
        return 2;
    }
    try {
        const double before = peakKb();
        bench::applyBenchKeySql(argv[1]);
        auto db = keydb::KeyDatabase::open(argv[1]);
        bench::applyBenchPragmas(*db);
        const double opened = peakKb();
        run::RunSession session(*db, bench::sessionSettings(),
                                inMemory ? run::RunMode::InMemory : run::RunMode::StoredQueries);
        const std::int64_t target = bench::targetSolution(*db);
        // Two sessions: the second starts after a finished run, as every
        // later run does; its time is reported.
        double ms = 0;
        for (int round = 0; round < 2; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            run::RunOutcome out = session.start();
            for (int i = 0; i < bench::kSessionAnswers && out.question; ++i) {
                const std::int64_t q = out.question->recno;
                out = session.answer(q, bench::exampleShownBy(*db, target, q));
            }
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
            session.finishWriting();
        }
        const double peak = peakKb();
        std::printf("start_MB=%.1f\nopen_MB=%.1f\npeak_MB=%.1f\nsession_ms=%.0f\n", before / 1024,
                    opened / 1024, peak / 1024, ms);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
