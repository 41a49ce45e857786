// Keys that cannot be written: which keys count as read-only (also for the
// superuser, whom file modes do not stop), that open() refuses them, and
// that openReadOnly() and openForCheck() read them into memory without
// writing the file or its folder, not even a lock file.
#include "keydb/read_only_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "common/no_write_permission.h"
#include "common/temp_dir.h"
#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace tarsel::keydb {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every file of `dir` with a digest of its bytes.
std::map<std::string, std::size_t> contentsOf(const fs::path& dir) {
    std::map<std::string, std::size_t> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::hash<std::string>()(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return files;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const KeyError& e) {
        return e.what();
    }
    return "";
}

using tarsel::testing::NoWritePermission;

// A key of one question in the folder "keys" of a temporary directory,
// closed (in write-ahead-log mode, as every key this program has opened).
class ReadOnlyKeyTest : public ::testing::Test {
protected:
    ReadOnlyKeyTest() {
        fs::create_directory(folder);
        auto db = KeyDatabase::create(key);
        db->exec("insert into info (which, title) values (-1, 'Leaf')");
    }
    std::int64_t questions(KeyDatabase& db) {
        return db.scalar("select count(*) from info where which = -1");
    }

    testing::TempDir dir;
    fs::path folder = dir / "keys";
    fs::path key = folder / "k.mdb";
};

TEST_F(ReadOnlyKeyTest, AKeyMarkedReadOnlyOrInAReadOnlyFolderIsReadInMemoryAndNeverWritten) {
    EXPECT_FALSE(keyFileIsReadOnly(key));
    struct Case {
        const char* what;
        fs::path marked;
        const char* journal;  // the key's journal mode
    };
    const Case cases[] = {{"file, log", key, "wal"},
                          {"folder, log", folder, "wal"},
                          {"file, rollback journal", key, "delete"},
                          {"folder, rollback journal", folder, "delete"}};
    for (const auto& [what, marked, journal] : cases) {
        SCOPED_TRACE(what);
        KeyDatabase::open(key)->exec(std::string("pragma journal_mode = ") + journal);
        const auto before = contentsOf(folder);
        NoWritePermission mark(marked);
        EXPECT_TRUE(keyFileIsReadOnly(key));
        EXPECT_EQ("The key file " + key.string() + " is read-only",
                  errorOf([&] { KeyDatabase::open(key); }));
        {
            auto db = KeyDatabase::openReadOnly(key);
            EXPECT_TRUE(db->readOnly());
            EXPECT_EQ(nullptr, db->lock());
            EXPECT_EQ(1, questions(*db));
            // What a run or a scratch table writes lands in the copy only.
            db->exec("insert into info (which, title) values (-1, 'Bark')");
            db->exec("create table tmp1 (qst integer, noq integer)");
            EXPECT_EQ(2, questions(*db));
            EXPECT_EQ(before, contentsOf(folder)) << "while open";
        }
        EXPECT_EQ(before, contentsOf(folder));
        EXPECT_EQ(1, questions(*KeyDatabase::openReadOnly(key)));
        auto checked = KeyDatabase::openForCheck(key);
        EXPECT_TRUE(checkKey(*checked).empty());
        EXPECT_EQ(before, contentsOf(folder));
    }
    EXPECT_FALSE(keyFileIsReadOnly(key));
    EXPECT_FALSE(KeyDatabase::open(key)->readOnly());
}

TEST_F(ReadOnlyKeyTest, AReadOnlyCopyRefusesWhatOpenRefuses) {
    {
        auto db = KeyDatabase::open(key);
        db->exec("update stored_queries set text = 'delete from info' where name = 'qstset'");
    }
    NoWritePermission mark(key);
    EXPECT_THAT(errorOf([&] { KeyDatabase::openReadOnly(key); }),
                HasSubstr("stored query 'qstset' is not this program's"));
    EXPECT_THAT(errorOf([&] { KeyDatabase::openReadOnly(folder / "none.mdb"); }),
                HasSubstr("File not found"));
}

// A writer that holds the key open in another process: a reader of a folder
// it cannot write is told the key is in use rather than read a file that is
// changing under it; a log left by a killed writer is not passed over.
TEST_F(ReadOnlyKeyTest, AKeyHeldOrLeftUnfinishedByAWriterIsNotReadAsUnchanging) {
    int ready[2], done[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(done));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        auto db = KeyDatabase::open(key);
        db->exec("insert into info (which, title) values (-1, 'Bark')");
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);  // killed, in effect: the key is not closed
    }
    char c = 0;
    ASSERT_EQ(1, ::read(ready[0], &c, 1));
    {
        NoWritePermission mark(folder);
        EXPECT_EQ("The key " + key.string() + " is in use by another program",
                  errorOf([&] { KeyDatabase::openReadOnly(key); }));
    }
    (void)!::write(done[1], &c, 1);
    int status = 0;
    ::waitpid(writer, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    ASSERT_GT(fs::file_size(key.string() + "-wal"), 0u);
    NoWritePermission mark(folder);
    EXPECT_THAT(errorOf([&] { KeyDatabase::openReadOnly(key); }),
                HasSubstr("was not closed properly"));
}

}  // namespace
}  // namespace tarsel::keydb
