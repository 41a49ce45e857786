#include "keydb/import_leftovers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "common/temp_dir.h"
#include "keydb/key_database.h"

namespace tarsel::keydb {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended (a child that exited and was
// reaped), as a killed import's is.
pid_t endedProcess() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(ImportLeftoversTest, RemovesTheWorkFilesOfEndedImportsOnly) {
    tarsel::testing::TempDir tmp;
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    const std::set<std::string> removed = {
        "k.mdb.import-" + dead,
        "k.mdb.import-" + dead + "-wal",
        "k.mdb.import-" + dead + "-shm",
        "k.mdb.import-" + dead + ".ldb",
        "other.import-" + dead + "-journal",  // a companion whose work file is gone already
    };
    const std::set<std::string> kept = {
        "k.mdb",
        "k.mdb.import-" + self,  // this process's own import
        "k.mdb.import-" + self + "-wal",
        "k.mdb.import-1",  // a process that runs
        "k.mdb.import-0" + dead,
        "k.mdb.import-" + dead + "x",
        "k.mdb.import-",
        ".import-" + dead,
        "k.mdb.import-99999999999999999999",
    };
    for (const auto& names : {removed, kept})
        for (const auto& n : names) std::ofstream(tmp / n) << "x";
    fs::create_directory(tmp / ("dir.import-" + dead));

    std::set<std::string> gone;
    for (const auto& p : removeImportLeftovers(tmp.path())) gone.insert(p.filename().string());
    EXPECT_EQ(removed, gone);
    std::set<std::string> left = kept;
    left.insert("dir.import-" + dead);
    EXPECT_EQ(left, namesIn(tmp.path()));
}

TEST(ImportLeftoversTest, OpeningAKeyRemovesThoseOfItsDirectory) {
    tarsel::testing::TempDir tmp;
    KeyDatabase::create(tmp / "k.mdb");
    const std::string left = "other.mdb.import-" + std::to_string(endedProcess());
    for (const char* suffix : {"", "-wal"}) std::ofstream(tmp / (left + suffix)) << "x";
    KeyDatabase::open(tmp / "k.mdb");
    EXPECT_EQ(std::set<std::string>{"k.mdb"}, namesIn(tmp.path()));
}

TEST(ImportLeftoversTest, TheWorkFileIsNamedAfterTheKeyAndThisProcess) {
    EXPECT_EQ(fs::path("/d/k.mdb.import-" + std::to_string(::getpid())),
              importWorkPath("/d/k.mdb"));
}

TEST(ImportLeftoversTest, AMissingDirectoryRemovesNothing) {
    tarsel::testing::TempDir tmp;
    EXPECT_TRUE(removeImportLeftovers(tmp / "nowhere").empty());
}

}  // namespace
}  // namespace tarsel::keydb
