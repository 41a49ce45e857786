// Repair reads a damaged file page by page: its memory stays a few tens of
// megabytes whatever the file's size, and the holes of a sparse file cost
// nothing. Measured on a real tarsel-key process: its peak resident memory
// as the system counts it (VmHWM in /proc, read while it runs: the usage
// wait4 gives a spawned child starts from its parent's peak, the test's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "keydb/key_database.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

struct ChildRun {
    int status = -1;
    long peakKilobytes = 0;
};

// The peak resident memory of process `pid` so far, in kilobytes; 0 when it
// cannot be read (the process has ended).
long peakOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs tarsel-key with `words`, its output to /dev/null; its exit status
// and peak resident memory. The sanitizers' own store of freed memory is
// kept small, so that it is the program's memory that counts.
ChildRun runMeasured(std::vector<std::string> words) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "quarantine_size_mb=8");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    words.insert(words.begin(), TARSEL_KEY_BINARY);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ChildRun run;
    if (posix_spawn(&pid, TARSEL_KEY_BINARY, &files, nullptr, argv.data(), envp.data()) == 0) {
        int raw = 0;
        for (;;) {
            // Read before the exit is looked for: a process that has ended
            // has no memory left to read.
            run.peakKilobytes = std::max(run.peakKilobytes, peakOf(pid));
            const pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid) {
                run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                break;
            }
            if (done < 0) break;
            ::usleep(1000);
        }
    }
    posix_spawn_file_actions_destroy(&files);
    return run;
}

// 3 GB, of which only the sample key's 132 KB at its start are written: the
// rest is a hole. The header is overwritten, so the engine cannot open the
// file and repair reads it through a copy and from its pages.
TEST(RepairMemory, ASparseFileOfThreeGigabytesWithADamagedHeaderIsRepairedInUnder100MB) {
    if (!fs::exists(TARSEL_SAMPLE_KEY)) GTEST_SKIP() << "no sample key at " TARSEL_SAMPLE_KEY;
    tarsel::testing::TempDir dir;
    const fs::path key = dir / "k.mdb";
    fs::copy_file(TARSEL_SAMPLE_KEY, key);
    {
        std::fstream f(key, std::ios::in | std::ios::out | std::ios::binary);
        f.write(std::string(100, '\x33').data(), 100);
    }
    fs::resize_file(key, std::uintmax_t{3} << 30);
    struct stat st {};
    ASSERT_EQ(0, ::stat(key.c_str(), &st));
    if (st.st_blocks * 512 > 64 << 20) GTEST_SKIP() << "the file system keeps no sparse files";

    const ChildRun run = runMeasured({"repair", key.string()});
    // The pages past the key's are the file's free space: nothing is lost.
    EXPECT_EQ(0, run.status);
    // What the program takes to start and open a small key (most of it, in
    // a build with the sanitizers, theirs: some 80 MB), and on top of that
    // what the repair of 3 GB takes: a few tens of megabytes at most.
    const ChildRun start = runMeasured({"info", key.string()});
    ASSERT_EQ(0, start.status);
    ASSERT_GT(run.peakKilobytes, 0);
    RecordProperty("peak_kilobytes", std::to_string(run.peakKilobytes));
    RecordProperty("start_kilobytes", std::to_string(start.peakKilobytes));
    EXPECT_LT(run.peakKilobytes, start.peakKilobytes + 30 * 1024);

    auto db = keydb::KeyDatabase::open(key);
    EXPECT_EQ(40, db->scalar("select count(*) from subi"));
    EXPECT_EQ(70, db->scalar("select count(*) from link"));
    EXPECT_EQ(19, db->scalar("select count(*) from info"));
}

}  // namespace
}  // namespace tarsel::cli
