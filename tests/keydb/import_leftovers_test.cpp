#include "keydb/import_leftovers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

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

// A work file as a killed process leaves it: a key this program made, with
// the engine's companions and the empty lock file beside it.
void leaveWorkFile(const fs::path& path) {
    KeyDatabase::create(path);
    for (const char* side : {"-wal", "-shm", "-journal"})
        std::ofstream(path.string() + side) << "log";
    std::ofstream(path.string() + ".ldb");
}

// A database of another program: an SQLite file without this program's mark.
void writeForeignDatabase(const fs::path& path) {
    KeyDatabase::create(path);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(68);
    f.write("\0\0\0\0", 4);
}

TEST(ImportLeftoversTest, EveryKeyThisProgramMakesCarriesItsMark) {
    tarsel::testing::TempDir tmp;
    KeyDatabase::create(tmp / "k.mdb");
    EXPECT_TRUE(hasKeyFileMark(tmp / "k.mdb"));
    writeForeignDatabase(tmp / "other.mdb");
    EXPECT_FALSE(hasKeyFileMark(tmp / "other.mdb"));
    std::ofstream(tmp / "text") << "SQLite format 3";
    EXPECT_FALSE(hasKeyFileMark(tmp / "text"));
    EXPECT_FALSE(hasKeyFileMark(tmp / "absent"));
}

TEST(ImportLeftoversTest, RemovesTheMarkedWorkFilesOfEndedProcessesOnly) {
    tarsel::testing::TempDir tmp;
    const std::string dead = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    std::set<std::string> removed;
    for (const char* kind : {".import-", ".repair-", ".readable-", ".compact-"}) {
        const std::string work = "k.mdb" + std::string(kind) + dead;
        leaveWorkFile(tmp / work);
        for (const char* side : {"", "-wal", "-shm", "-journal", ".ldb"})
            removed.insert(work + side);
    }
    // A lock file that is not empty is no lock file of this program's.
    leaveWorkFile(tmp / ("x.mdb.import-" + dead));
    std::ofstream(tmp / ("x.mdb.import-" + dead + ".ldb")) << "notes";
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        removed.insert("x.mdb.import-" + dead + side);

    // Killed within the first commit of its work file: still empty, with
    // the engine's journal beside it.
    std::ofstream(tmp / ("h.mdb.repair-" + dead));
    std::ofstream(tmp / ("h.mdb.repair-" + dead + "-journal")) << "the first commit's journal";
    removed.insert({"h.mdb.repair-" + dead, "h.mdb.repair-" + dead + "-journal"});

    std::set<std::string> kept = {"x.mdb.import-" + dead + ".ldb"};
    // Marked, but of a process that runs: this one, or process 1.
    for (const std::string& pid : {self, std::string("1")}) {
        leaveWorkFile(tmp / ("k.mdb.import-" + pid));
        for (const char* side : {"", "-wal", "-shm", "-journal", ".ldb"})
            kept.insert("k.mdb.import-" + pid + side);
    }
    // Marked, but not a work file's exact name.
    for (const std::string& name :
         std::vector<std::string>{"k.mdb.import-0" + dead, "k.mdb.import-" + dead + "x",
                                  "k.mdb.import-", ".import-" + dead, "k.mdb.import" + dead,
                                  "k.mdb.import-99999999999999999999", "k.mdb.other-" + dead}) {
        KeyDatabase::create(tmp / name);
        kept.insert(name);
    }
    // The exact name without the mark: another program's files.
    writeForeignDatabase(tmp / ("db.import-" + dead));
    std::ofstream(tmp / ("budget.import-" + dead)) << "figures";
    std::ofstream(tmp / ("notes.import-" + dead + "-wal")) << "a companion without its work file";
    std::ofstream(tmp / ("empty.import-" + dead));
    for (const std::string& name : {"db.import-" + dead, "budget.import-" + dead,
                                    "notes.import-" + dead + "-wal", "empty.import-" + dead})
        kept.insert(name);
    fs::create_directory(tmp / ("dir.import-" + dead));
    kept.insert("dir.import-" + dead);

    std::set<std::string> gone;
    for (const auto& p : removeImportLeftovers(tmp.path())) gone.insert(p.filename().string());
    EXPECT_EQ(removed, gone);
    EXPECT_EQ(kept, namesIn(tmp.path()));
}

// The files of a user's folder that only look like leftovers stay, whatever
// their number, when a key beside them is opened; a real leftover goes.
TEST(ImportLeftoversTest, OpeningAKeyLeavesLookAlikesAndRemovesLeftovers) {
    tarsel::testing::TempDir tmp;
    KeyDatabase::create(tmp / "k.mdb");
    const std::string dead = std::to_string(endedProcess());
    const std::set<std::string> lookAlikes = {"budget.import-2024", "thesis.import-99999",
                                              "notes.import-12-wal", "budget.import-" + dead,
                                              "notes.import-" + dead + "-wal"};
    for (const std::string& name : lookAlikes) std::ofstream(tmp / name) << "the user's own";
    writeForeignDatabase(tmp / ("k.mdb.import-" + dead));
    leaveWorkFile(tmp / ("other.mdb.import-" + dead));

    KeyDatabase::open(tmp / "k.mdb");
    std::set<std::string> expected = lookAlikes;
    expected.insert({"k.mdb", "k.mdb.import-" + dead});
    EXPECT_EQ(expected, namesIn(tmp.path()));
    for (const std::string& name : lookAlikes) {
        std::ifstream in(tmp / name);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ("the user's own", text) << name;
    }
}

TEST(ImportLeftoversTest, TheWorkFilesAreNamedAfterTheKeyAndThisProcess) {
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(fs::path("/d/k.mdb.import-" + pid), importWorkPath("/d/k.mdb"));
    EXPECT_EQ(fs::path("/d/k.mdb.readable-" + pid), workFilePath("/d/k.mdb", WorkFile::Readable));
    EXPECT_EQ(fs::path("/d/temp.mdb.compact-" + pid),
              workFilePath("/d/temp.mdb", WorkFile::Compact));
}

TEST(ImportLeftoversTest, AMissingDirectoryRemovesNothing) {
    tarsel::testing::TempDir tmp;
    EXPECT_TRUE(removeImportLeftovers(tmp / "nowhere").empty());
}

}  // namespace
}  // namespace tarsel::keydb
