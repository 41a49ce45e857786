// Key files on disk: create, open, the one-user lock, compact and repair,
// including a key whose pages were overwritten with garbage.
#include "keydb/key_file.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/temp_dir.h"
#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"
#include "keydb/page_reader.h"
#include "tampered_key.h"

using tarsel::keydb::compactKeyFile;
using tarsel::keydb::KeyDatabase;
using tarsel::keydb::KeyError;
using tarsel::keydb::PageRow;
using tarsel::keydb::readLeafRows;
using tarsel::keydb::repairKeyFile;
using tarsel::keydb::RepairReport;
using tarsel::keydb::TableSalvage;
using tarsel::testing::TempDir;
using ::testing::HasSubstr;
namespace fs = std::filesystem;
using tarsel::testing::errorOf;

namespace {

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A key of several hundred pages: 100 questions with 2 examples each (10 of
// them with a picture that spills into overflow pages), 200 solutions, and
// every solution linked to one example of every question (20,000 links).
void buildKey(const fs::path& path) {
    auto db = KeyDatabase::create(path);
    KeyDatabase::Transaction tx(*db);
    db->exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
        "insert into info (which, title) select case when i <= 100 then -1 else 0 end, "
        "'record ' || i from n");
    db->exec(
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < 199) "
        "insert into subi (subno, text, pict) select 1 + i / 2, 'example ' || i, "
        "case when i % 20 = 0 then randomblob(10000) end from n");
    db->exec(
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < 19999) "
        "insert into link (qst, sub, sol) select 1 + i / 200, 1 + (i / 200) * 2 + i % 2, "
        "101 + i % 200 from n");
    tx.commit();
}

struct Page {
    std::int64_t number;
    std::int64_t cells;
};

// Pages of one table or index, of one kind ("leaf", "internal", "overflow"),
// whose b-tree path matches `pathLike`.
std::vector<Page> pagesOf(const fs::path& path, const std::string& name, const std::string& kind,
                          const std::string& pathLike) {
    auto db = KeyDatabase::open(path);
    auto st = db->prepare(
        "select pageno, ncell from dbstat where name = ? and pagetype = ? and path like ? "
        "order by pageno",
        {name, kind, pathLike});
    std::vector<Page> pages;
    while (st->executeStep())
        pages.push_back({st->getColumn(0).getInt64(), st->getColumn(1).getInt64()});
    return pages;
}

// Fills a page with garbage; on page 1 the file header (its first 100 bytes)
// stays.
void overwritePage(const fs::path& path, std::int64_t pageno) {
    std::string bytes = readBytes(path);
    const size_t kPageSize = 4096;
    size_t at = static_cast<size_t>(pageno - 1) * kPageSize;
    ASSERT_LE(at + kPageSize, bytes.size());
    for (size_t i = pageno == 1 ? 100 : 0; i < kPageSize; ++i)
        bytes[at + i] = static_cast<char>(0xA5 ^ (i * 7));
    writeBytes(path, bytes);
}

class KeyFileTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path key = dir / "k.mdb";
};

TEST_F(KeyFileTest, CreateRefusesAnExistingFile) {
    writeBytes(key, "some bytes");
    EXPECT_THAT(errorOf([&] { KeyDatabase::create(key); }), HasSubstr("already exists"));
    EXPECT_EQ("some bytes", readBytes(key));
}

TEST_F(KeyFileTest, OpenRefusesAFileThatIsNoDatabase) {
    std::string text(5000, 'x');
    writeBytes(key, text);
    EXPECT_EQ("file is not a database", errorOf([&] { KeyDatabase::open(key); }));
    EXPECT_EQ(text, readBytes(key));
}

TEST_F(KeyFileTest, OpenRefusesADatabaseWithoutStoredQueriesAndLeavesItUnwritten) {
    {
        SQLite::Database plain(key.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        plain.exec("create table info (recno integer primary key, title text)");
    }
    std::string before = readBytes(key);
    EXPECT_THAT(errorOf([&] { KeyDatabase::open(key); }), HasSubstr("no stored queries"));
    EXPECT_EQ(before, readBytes(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, OpenRefusesAMissingFile) {
    EXPECT_THAT(errorOf([&] { KeyDatabase::open(key); }), HasSubstr("not found"));
    EXPECT_FALSE(fs::exists(key));
}

// A file the program may not write: read-only by its mode, or for the
// superuser (whom the mode does not stop) immutable. Undone on destruction.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& path) : m_path(path) {
        fs::permissions(path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (::access(path.c_str(), W_OK) != 0) {
            m_readOnly = true;
            return;
        }
        const int fd = ::open(path.c_str(), O_RDONLY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            m_readOnly = m_immutable;
        }
        if (fd >= 0) ::close(fd);
    }
    ~ReadOnlyFile() {
        if (m_immutable) {
            const int fd = ::open(m_path.c_str(), O_RDONLY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
    bool readOnly() const { return m_readOnly; }

private:
    fs::path m_path;
    bool m_readOnly = false;
    bool m_immutable = false;
};

TEST_F(KeyFileTest, OpenRefusesAReadOnlyKeyFileSayingSo) {
    KeyDatabase::create(key);
    const std::string before = readBytes(key);
    ReadOnlyFile readOnly(key);
    if (!readOnly.readOnly()) GTEST_SKIP() << "this user cannot make a file read-only here";
    EXPECT_EQ("The key file " + key.string() + " is read-only",
              errorOf([&] { KeyDatabase::open(key); }));
    EXPECT_EQ(before, readBytes(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, OpenDropsLeftoverScratchTables) {
    {
        auto db = KeyDatabase::create(key);
        db->exec("create table tmp1 (qst integer, noq integer)");
        db->exec("create table tmp3 (x integer)");
        db->exec("insert into info (which, title) values (-1, 'kept')");
    }
    auto db = KeyDatabase::open(key);
    EXPECT_EQ((std::vector<std::string>{"info", "subi", "link", "stored_queries"}),
              db->tableNames());
    EXPECT_EQ(1, db->scalar("select count(*) from info where title = 'kept'"));
}

TEST_F(KeyFileTest, AKeyIsOpenForOneUserOnly) {
    auto first = KeyDatabase::create(key);
    EXPECT_THAT(errorOf([&] { KeyDatabase::open(key); }), HasSubstr("in use"));
    first.reset();
    auto second = KeyDatabase::open(key);
    EXPECT_THAT(errorOf([&] { KeyDatabase::open(key); }), HasSubstr("in use"));
    EXPECT_THAT(errorOf([&] { compactKeyFile(key); }), HasSubstr("in use"));
    EXPECT_THAT(errorOf([&] { repairKeyFile(key); }), HasSubstr("in use"));
    second.reset();
    EXPECT_NO_THROW(KeyDatabase::open(key));
}

TEST_F(KeyFileTest, CompactShrinksTheKeyAndKeepsItsRows) {
    buildKey(key);
    {
        auto db = KeyDatabase::open(key);
        db->exec("delete from link where qst > 10");
        db->exec("update subi set pict = null");
    }
    auto before = fs::file_size(key);
    compactKeyFile(key);
    EXPECT_LT(fs::file_size(key), before / 4);
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
    auto db = KeyDatabase::open(key);
    EXPECT_EQ(2000, db->scalar("select count(*) from link"));
    EXPECT_EQ(300, db->scalar("select count(*) from info"));
    EXPECT_EQ(24, db->scalar("select count(*) from stored_queries"));
    // Counters go on where they were.
    db->exec("insert into link (qst, sub, sol) values (1, 1, 101)");
    EXPECT_EQ(20001, db->lastInsertRowid());
}

// The compacted copy is made under a name of the key's own plus a mark, so
// no file of the folder is ever taken for it: not another key's "temp.mdb",
// and not the key itself when that is named so.
TEST_F(KeyFileTest, CompactUsesAScratchNameThatIsNeverAnotherFile) {
    for (const char* name : {"k.mdb", "temp.mdb"}) {
        TempDir dir;
        const fs::path key = dir / name;
        buildKey(key);
        {
            auto db = KeyDatabase::open(key);
            db->exec("delete from link where qst > 10");
        }
        if (key.filename() != "temp.mdb") writeBytes(dir / "temp.mdb", "someone else's file");
        compactKeyFile(key);
        EXPECT_EQ(2000, KeyDatabase::open(key)->scalar("select count(*) from link")) << name;
        if (key.filename() != "temp.mdb") {
            EXPECT_EQ("someone else's file", readBytes(dir / "temp.mdb"));
            EXPECT_EQ((std::vector<std::string>{"k.mdb", "temp.mdb"}), filesIn(dir.path()));
        } else {
            EXPECT_EQ((std::vector<std::string>{"temp.mdb"}), filesIn(dir.path()));
        }
    }
}

// Bytes 8 to 307 of a leaf page of link overwritten: the page's cell
// pointers are gone, so the engine reads no row of it, but every index
// still names them.
TEST_F(KeyFileTest, CompactRefusesADamagedKeyAndTouchesNothing) {
    buildKey(key);
    std::vector<Page> leaves = pagesOf(key, "link", "leaf", "%");
    std::string bytes = readBytes(key);
    bytes.replace(static_cast<size_t>(leaves[leaves.size() / 2].number - 1) * 4096 + 8, 300,
                  std::string(300, 'Z'));
    writeBytes(key, bytes);
    std::string error = errorOf([&] { compactKeyFile(key); });
    EXPECT_THAT(error, HasSubstr("Cannot compact " + key.string() + ": the key is damaged ("));
    EXPECT_THAT(error, HasSubstr("Repair it first; the file was left as it was"));
    EXPECT_EQ(bytes, readBytes(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, CompactThroughASymbolicLinkReplacesTheFileItLeadsTo) {
    fs::create_directory(dir / "real");
    buildKey(dir / "real" / "k.mdb");
    fs::create_symlink(dir / "real" / "k.mdb", key);
    compactKeyFile(key);
    EXPECT_TRUE(fs::is_symlink(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir / "real"));
    EXPECT_EQ(20000, KeyDatabase::open(key)->scalar("select count(*) from link"));
}

// The lock is a file beside the key that goes when the key is closed; it
// keeps a second opener out whatever else that opener does.
TEST_F(KeyFileTest, TheKeysLockFileLastsAsLongAsTheKeyIsOpen) {
    {
        auto db = KeyDatabase::create(key);
        EXPECT_EQ((std::vector<std::string>{"k.ldb", "k.mdb", "k.mdb-wal"}), filesIn(dir.path()));
        auto lock = tarsel::keydb::KeyLock::acquire(dir / "other.mdb");
        EXPECT_THAT(errorOf([&] { tarsel::keydb::KeyLock::acquire(key); }), HasSubstr("in use"));
    }
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
    // One that a killed process left is taken over.
    writeBytes(dir / "k.ldb", "");
    EXPECT_NO_THROW(KeyDatabase::open(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, CompactRefusesADatabaseThatIsNoKey) {
    writeBytes(key, std::string(5000, 'x'));
    EXPECT_EQ("file is not a database", errorOf([&] { compactKeyFile(key); }));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, RepairOfASoundKeyChangesNothing) {
    buildKey(key);
    std::string before = readBytes(key);
    RepairReport report = repairKeyFile(key);
    EXPECT_FALSE(report.damaged);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_TRUE(report.tables.empty());
    EXPECT_EQ(before, readBytes(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, RepairRefusesWhatItCannotRead) {
    std::string text(5000, 'x');
    writeBytes(key, text);
    EXPECT_EQ("file is not a database", errorOf([&] { repairKeyFile(key); }));
    EXPECT_EQ(text, readBytes(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, RepairOfAnEmptyFileWritesNothingIntoIt) {
    writeBytes(key, "");
    EXPECT_THAT(errorOf([&] { repairKeyFile(key); }), HasSubstr("is empty"));
    EXPECT_EQ(0u, fs::file_size(key));
    EXPECT_EQ((std::vector<std::string>{"k.mdb"}), filesIn(dir.path()));
}

TEST_F(KeyFileTest, RepairRestoresMissingStoredQueries) {
    buildKey(key);
    {
        auto db = KeyDatabase::open(key);
        db->exec("delete from stored_queries where name in ('lnkset', 'cntsol')");
    }
    RepairReport report = repairKeyFile(key);
    EXPECT_TRUE(report.damaged);
    EXPECT_EQ((std::vector<std::string>{"stored query 'lnkset' not found",
                                        "stored query 'cntsol' not found"}),
              report.problems);
    auto db = KeyDatabase::open(key);
    EXPECT_EQ(24, db->scalar("select count(*) from stored_queries"));
    EXPECT_EQ(20000, db->scalar("select count(*) from link"));
}

TEST_F(KeyFileTest, ASecondRepairKeepsEachDamagedOriginalUnderANameOfItsOwn) {
    buildKey(key);
    auto damage = [&](const char* query) {
        auto db = KeyDatabase::open(key);
        db->exec("delete from stored_queries where name = ?", {std::string(query)});
    };
    damage("lnkset");
    const std::string first = readBytes(key);
    EXPECT_EQ(dir / "k.mdb.damaged", repairKeyFile(key).backup);
    damage("cntsol");
    const std::string second = readBytes(key);
    EXPECT_EQ(dir / "k.mdb.damaged.2", repairKeyFile(key).backup);
    EXPECT_EQ(first, readBytes(dir / "k.mdb.damaged"));
    EXPECT_EQ(second, readBytes(dir / "k.mdb.damaged.2"));
    EXPECT_EQ((std::vector<std::string>{"k.mdb", "k.mdb.damaged", "k.mdb.damaged.2"}),
              filesIn(dir.path()));
}

// One kind of damage and what repair is expected to keep and lose.
struct DamageCase {
    const char* what;
    const char* object;    // table or index whose pages are overwritten
    const char* kind;      // page kind
    const char* pathLike;  // "%+000000": the first overflow page of a chain
    int pages;             // how many of them, from the middle on
    // Expected per table, for info, subi, link: kept, lost, removed, kept
    // without picture; -1 in kept without picture or lost: the cells of the
    // overwritten pages (rows rebuilt from their indexes have no picture),
    // -1 in kept: all 20,000 links but those.
    std::vector<TableSalvage> expected;
    const char* alsoEveryPageOf = nullptr;  // an index all of whose pages are overwritten too
};

std::string rowsOf(const fs::path& path, const std::string& sql) {
    auto db = KeyDatabase::open(path);
    auto st = db->prepare(sql);
    std::string out;
    while (st->executeStep()) out += st->getColumn(0).getString() + "\n";
    return out;
}
std::string linkRows(const fs::path& path) {
    return rowsOf(path,
                  "select recno || ' ' || qst || ' ' || sub || ' ' || sol || ' ' || tof from link "
                  "order by recno");
}
std::string exampleRows(const fs::path& path) {
    return rowsOf(path,
                  "select recno || ' ' || subno || ' ' || lnkgo || ' ' || lnkno || ' ' || text "
                  "from subi order by recno");
}

class RepairDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RepairDamageTest, SalvagesEveryReadableRow) {
    const DamageCase& c = GetParam();
    TempDir dir;
    fs::path key = dir / "k.mdb";
    buildKey(key);
    const std::string links = linkRows(key), examples = exampleRows(key);
    std::vector<Page> pages = pagesOf(key, c.object, c.kind, c.pathLike);
    ASSERT_LT(pages.size() / 2 + static_cast<size_t>(c.pages - 1) * 2, pages.size()) << c.what;
    std::int64_t cells = 0;
    for (int i = 0; i < c.pages; ++i) {
        const Page& p = pages[pages.size() / 2 + static_cast<size_t>(i) * 2];
        overwritePage(key, p.number);
        cells += p.cells;
    }
    if (c.alsoEveryPageOf) {
        for (const char* kind : {"leaf", "internal"})
            for (const Page& p : pagesOf(key, c.alsoEveryPageOf, kind, "%"))
                overwritePage(key, p.number);
    }
    std::string damaged = readBytes(key);

    RepairReport report = repairKeyFile(key);

    EXPECT_TRUE(report.damaged);
    EXPECT_FALSE(report.problems.empty());
    ASSERT_EQ(3u, report.tables.size());
    for (size_t i = 0; i < 3; ++i) {
        TableSalvage want = c.expected[i];
        if (want.keptWithoutPicture < 0) want.keptWithoutPicture = cells;
        if (want.lost < 0) want.lost = cells;
        if (want.kept < 0) want.kept = 20000 - cells;
        const TableSalvage& got = report.tables[i];
        EXPECT_EQ(want.table, got.table);
        EXPECT_EQ(want.kept, got.kept) << c.what << " " << got.table;
        EXPECT_EQ(want.lost, got.lost) << c.what << " " << got.table;
        EXPECT_EQ(want.removed, got.removed) << c.what << " " << got.table;
        EXPECT_EQ(want.keptWithoutPicture, got.keptWithoutPicture) << c.what << " " << got.table;
    }
    // The damaged original is kept beside the salvaged key.
    EXPECT_EQ(dir / "k.mdb.damaged", report.backup);
    EXPECT_EQ(damaged, readBytes(report.backup));
    EXPECT_EQ((std::vector<std::string>{"k.mdb", "k.mdb.damaged"}), filesIn(dir.path()));

    // Every row kept is the row it was; a rebuilt example lacks only its
    // picture.
    if (!c.alsoEveryPageOf) {
        EXPECT_EQ(links, linkRows(key)) << c.what;
    }
    EXPECT_EQ(examples, exampleRows(key)) << c.what;

    auto db = KeyDatabase::open(key);
    auto check = db->prepare("pragma integrity_check");
    ASSERT_TRUE(check->executeStep());
    EXPECT_EQ("ok", check->getColumn(0).getString());
    EXPECT_EQ(24, db->scalar("select count(*) from stored_queries"));
    EXPECT_EQ(report.tables[2].kept, db->scalar("select count(*) from link"));

    // No record number that was ever used comes back.
    db->exec("insert into link (qst, sub, sol) values (1, 1, 101)");
    EXPECT_EQ(20001, db->lastInsertRowid());
    db->exec("insert into info (which, title) values (0, 'new')");
    EXPECT_EQ(301, db->lastInsertRowid());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RepairDamageTest,
    ::testing::Values(
        DamageCase{"two leaf pages of link",
                   "link",
                   "leaf",
                   "%",
                   2,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, 0}, {"link", 20000, 0, 0, 0}}},
        DamageCase{"two leaf pages of link and the index on qst",
                   "link",
                   "leaf",
                   "%",
                   2,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, 0}, {"link", -1, -1, 0, 0}},
                   "link_qst"},
        DamageCase{"a leaf page of subi",
                   "subi",
                   "leaf",
                   "%",
                   1,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, -1}, {"link", 20000, 0, 0, 0}}},
        DamageCase{"the root page of link",
                   "link",
                   "internal",
                   "%",
                   1,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, 0}, {"link", 20000, 0, 0, 0}}},
        DamageCase{"the schema page",
                   "sqlite_schema",
                   "leaf",
                   "%",
                   1,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, 0}, {"link", 20000, 0, 0, 0}}},
        DamageCase{"an index page only",
                   "link_sol",
                   "leaf",
                   "%",
                   1,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, 0}, {"link", 20000, 0, 0, 0}}},
        DamageCase{"an overflow page of a picture",
                   "subi",
                   "overflow",
                   "%+000000",
                   1,
                   {{"info", 300, 0, 0, 0}, {"subi", 200, 0, 0, 1}, {"link", 20000, 0, 0, 0}}}),
    [](const auto& info) { return tarsel::testing::caseName(info.param.what); });

// A key cut short: whatever part of it is left, every row it had is
// accounted for: kept (the rows the repaired key holds), removed with what
// they referred to, lost, or among the record numbers that left no trace;
// with deletions before the damage, those can only be more than were lost.
// A repair that lost anything is no clean one.
TEST(RepairOfACutKey, AccountsForEveryRowItHad) {
    for (int percent : {10, 25, 50, 90}) {
        for (bool deleted : {false, true}) {
            SCOPED_TRACE(std::to_string(percent) + " %" + (deleted ? ", with deletions" : ""));
            TempDir dir;
            const fs::path key = dir / "k.mdb";
            buildKey(key);
            if (deleted) {
                auto db = KeyDatabase::open(key);
                db->exec("delete from link where recno % 7 = 0");
                db->exec("delete from info where recno between 290 and 300");
            }
            std::map<std::string, std::int64_t> had;
            {
                auto db = KeyDatabase::open(key);
                for (const char* t : {"info", "subi", "link"})
                    had[t] = db->scalar(std::string("select count(*) from ") + t);
            }
            const std::string whole = readBytes(key);
            writeBytes(key, whole.substr(0, whole.size() * percent / 100));
            // Check refuses the file or lists what it finds, whatever it
            // cannot read.
            std::unique_ptr<KeyDatabase> checked;
            try {
                checked = KeyDatabase::openForCheck(key);
            } catch (const KeyError&) {
            }
            if (checked) {
                EXPECT_FALSE(tarsel::keydb::checkKey(*checked).empty());
            }
            checked.reset();

            RepairReport report = repairKeyFile(key);
            EXPECT_FALSE(report.clean());
            EXPECT_THAT(report.problems, ::testing::Contains(HasSubstr("the file is cut short")));
            auto db = KeyDatabase::open(key);
            for (const TableSalvage& t : report.tables) {
                SCOPED_TRACE(t.table);
                EXPECT_EQ(db->scalar("select count(*) from " + t.table), t.kept);
                const std::int64_t accounted = t.kept + t.removed + t.lost + t.unaccounted;
                if (deleted)
                    EXPECT_GE(accounted, had[t.table]);
                else
                    EXPECT_EQ(had[t.table], accounted);
                EXPECT_GE(t.lost + t.unaccounted + t.removed, had[t.table] - t.kept);
            }
        }
    }
}

// Pages of 512 bytes: page 2 is a table leaf with one cell of 3001 bytes
// (a NULL and a blob of 2997), 461 of them on the page and the rest in an
// overflow chain starting at page 3, whose next-page pointer is page 3
// again. Pages 4 to 8 are empty, so the file is larger than the record.
TEST(PageReader, AnOverflowChainThatLoopsLeavesTheRowIncomplete) {
    std::string file(8 * 512, '\0');
    file.replace(0, 16, std::string("SQLite format 3\0", 16));
    file[16] = 2;  // page size 0x0200
    const size_t leaf = 512, cell = leaf + 20;
    file[leaf] = 0x0D;    // table leaf
    file[leaf + 4] = 1;   // one cell
    file[leaf + 9] = 20;  // at offset 20
    const std::string head(
        "\x97\x39\x01"       // payload 3001 bytes, rowid 1
        "\x04\x00\xAE\x76",  // record header: NULL, blob of 2997
        7);
    file.replace(cell, head.size(), head);
    file.replace(cell + head.size(), 457, std::string(457, 'A'));
    file[cell + 3 + 461 + 3] = 3;  // first overflow page: 3
    file[2 * 512 + 3] = 3;         // page 3 names itself as the next
    TempDir dir;
    writeBytes(dir / "loop.mdb", file);

    std::vector<PageRow> rows;
    readLeafRows(dir / "loop.mdb", [&](const PageRow& r) { rows.push_back(r); });
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(1, rows[0].rowid);
    EXPECT_LT(rows[0].firstMissing, rows[0].values.size());
}

}  // namespace
