#include "keydb/key_file.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "keydb/engine.h"
#include "keydb/import_leftovers.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"
#include "keydb/key_salvage.h"
#include "keydb/page_reader.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace fs = std::filesystem;

namespace {

// --- files ---------------------------------------------------------------------

fs::path withSuffix(const fs::path& file, const std::string& suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

// The files SQLite may keep beside a database.
constexpr const char* kSideSuffixes[] = {"-wal", "-shm", "-journal"};

void renameFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        throw KeyError("Cannot rename " + from.string() + " to " + to.string() + ": " +
                       ec.message());
}

void mustBeFile(const fs::path& file) {
    requireKeyPath(file);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw KeyError("File not found: " + file.string());
}

// --- a raw connection held for this program alone -------------------------------

// A raw connection to the damaged file, held for this program alone; null
// when the engine cannot open the file at all (`error` then says why).
std::unique_ptr<SQLite::Database> lockedConnection(const fs::path& file, std::string& error) {
    std::unique_ptr<SQLite::Database> db;
    try {
        db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
        if (std::optional<std::string> failure = beginExclusive(*db, file)) {
            error = *failure;
            return nullptr;
        }
        db->exec("commit");
    } catch (const SQLite::Exception& e) {
        error = e.what();
        return nullptr;
    }
    return db;
}

void put32(std::string& bytes, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A copy of a file the engine cannot open, made readable for it: a damaged
// header is written anew (with the page size the pages show), a file cut
// short is filled up to whole pages and its header made to say how many
// there are. Pages that are gone read as empty; the salvage reads around
// them as around any damage. False when no page size can be found.
bool readableCopy(const fs::path& file, const fs::path& copy) {
    bool headerSound = false;
    std::uint32_t ps = 0;
    try {
        ps = pageSizeOf(file, headerSound);
    } catch (const KeyError&) {
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 100) return false;
    bytes.resize((bytes.size() + ps - 1) / ps * ps, '\0');
    const std::uint32_t pages = static_cast<std::uint32_t>(bytes.size() / ps);
    if (!headerSound) {
        std::string header(100, '\0');
        header.replace(0, 16, std::string("SQLite format 3\0", 16));
        header[16] = static_cast<char>(ps == 65536 ? 0 : ps >> 8);
        header[17] = static_cast<char>(ps == 65536 ? 1 : ps & 0xff);
        header[18] = header[19] = 1;  // rollback journal
        header[21] = 64;
        header[22] = header[23] = 32;
        put32(header, 40, 1);  // schema cookie
        put32(header, 44, 4);  // schema format
        put32(header, 56, 1);  // UTF-8
        put32(header, 96, SQLITE_VERSION_NUMBER);
        bytes.replace(0, 100, header);
    }
    // The page count, valid for the change counter it is written with.
    bytes[18] = bytes[19] = 1;
    put32(bytes, 28, pages);
    put32(bytes, 24, 1);
    put32(bytes, 92, 1);
    put32(bytes, 68, kKeyFileMark);  // a copy a killed repair leaves is a leftover of its own
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool tableReadable(SQLite::Database& db, const char* table) {
    try {
        return db.tableExists(table);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

fs::path backupName(const fs::path& file) {
    fs::path candidate = withSuffix(file, ".damaged");
    for (int n = 2; fs::exists(candidate); ++n)
        candidate = withSuffix(file, ".damaged." + std::to_string(n));
    return candidate;
}

// The first finding of an integrity check, without the engine's heading.
std::string firstFinding(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) {
        size_t from = 0;
        while (from < p.size()) {
            size_t end = p.find('\n', from);
            std::string line = p.substr(from, end == std::string::npos ? end : end - from);
            if (!line.empty() && !line.starts_with("***")) return line;
            if (end == std::string::npos) break;
            from = end + 1;
        }
    }
    return problems.empty() ? std::string() : problems.front();
}

// Rows of the key's tables, to compare a copy with its original.
std::vector<std::int64_t> rowCounts(SQLite::Database& db) {
    std::vector<std::int64_t> counts;
    for (const char* table : {"info", "subi", "link", "stored_queries"}) {
        SQLite::Statement st(db, std::string("select count(*) from ") + table);
        st.executeStep();
        counts.push_back(st.getColumn(0).getInt64());
    }
    return counts;
}

// Makes the empty file `temp` for this compact alone; one that is there
// already (a file of this process's name that no leftover cleanup may
// touch) is refused.
void claimTempFile(const fs::path& file, const fs::path& temp) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST)
        throw KeyError("Cannot compact " + file.string() + ": " + temp.string() +
                       " already exists; the file was left as it was");
    throwSystem("Cannot make", temp);
}

// Checks the compacted copy `temp` against the counts of the key it was
// made from, and gives it the program's mark (a key made before keys
// carried it gets it here), so that a compact killed from here on leaves a
// copy the next open removes.
void checkCompactedCopy(const fs::path& file, const fs::path& temp,
                        const std::vector<std::int64_t>& before) {
    SQLite::Database copy(temp.string(), SQLite::OPEN_READWRITE);
    copy.exec("pragma application_id = " + std::to_string(kKeyFileMark));
    std::vector<std::string> copyProblems;
    SQLite::Statement check(copy, "pragma quick_check");
    while (check.executeStep()) {
        if (check.getColumn(0).getString() != "ok")
            copyProblems.push_back(check.getColumn(0).getString());
    }
    if (!copyProblems.empty() || rowCounts(copy) != before)
        throw KeyError("Cannot compact " + file.string() +
                       ": the compacted copy does not hold what the key holds; the "
                       "file was left as it was");
}

void compactImpl(const fs::path& file) {
    mustBeFile(file);
    auto db = KeyDatabase::open(file);
    const std::shared_ptr<KeyLock> lock = db->lock();
    // A damaged key would be copied as far as the engine can read it, and
    // what it cannot read would be gone with the original.
    std::vector<std::string> problems = db->integrityProblems(10);
    if (!problems.empty())
        throw KeyError("Cannot compact " + file.string() + ": the key is damaged (" +
                       firstFinding(problems) + "). Repair it first; the file was left as it was");
    const fs::path temp = workFilePath(lock->key(), WorkFile::Compact);
    claimTempFile(file, temp);
    try {
        engineCall([&] {
            std::vector<std::int64_t> before = rowCounts(db->connection());
            {
                // The copy is written through an attached database.
                sqlite3* h = db->connection().getHandle();
                sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 1);
                struct Close {
                    sqlite3* h;
                    ~Close() { sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0); }
                } close{h};
                db->exec("vacuum into ?", {temp.string()});
            }
            db.reset();  // closing checkpoints the key and removes its WAL file; the lock stays
            for (const char* side : kSideSuffixes) {
                if (fs::exists(withSuffix(lock->key(), side)))
                    throw KeyError("Cannot compact " + file.string() + ": " +
                                   withSuffix(lock->key(), side).string() + " is still present");
            }
            checkCompactedCopy(file, temp, before);
            std::error_code ec;
            fs::permissions(temp, fs::status(lock->key()).permissions(), ec);
            putKeyInPlace(temp, *lock);
        });
    } catch (...) {
        std::error_code ec;
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            fs::remove(withSuffix(temp, side), ec);
        throw;
    }
}

// A file and its side files ("-wal", "-shm", "-journal") removed.
void removeWithSideFiles(const fs::path& path) {
    std::error_code ec;
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        fs::remove(withSuffix(path, side), ec);
}

// The damaged key opened for reading: the file itself, or, when the engine
// cannot open it, a copy that it can (removed again with this object).
struct DamagedKey {
    std::unique_ptr<SQLite::Database> db;  // null when neither opens
    fs::path source;                       // the file the pages are read from
    std::string engineError;               // why the file itself did not open
    fs::path copy;
    DamagedKey() = default;
    DamagedKey(const DamagedKey&) = delete;
    DamagedKey& operator=(const DamagedKey&) = delete;
    ~DamagedKey() {
        db.reset();
        if (!copy.empty()) removeWithSideFiles(copy);
    }
};

void openDamaged(const fs::path& file, DamagedKey& key) {
    key.source = file;
    key.db = lockedConnection(file, key.engineError);
    const fs::path readable = workFilePath(file, WorkFile::Readable);
    if (key.db || !readableCopy(file, readable)) return;
    key.copy = readable;
    std::string copyError;
    key.db = lockedConnection(key.copy, copyError);
    if (key.db) key.source = key.copy;
}

// What is wrong with the key, into `report.problems`. Returns false when
// nothing is (the key is sound and needs no repair); throws when the file
// is no key at all. `isKey`: one of the key's tables can be read.
bool findDamage(const fs::path& file, DamagedKey& key, RepairReport& report, bool& isKey) {
    isKey = false;
    if (!key.engineError.empty()) report.problems.push_back(key.engineError);
    if (!key.db) return true;
    SQLite::Database& db = *key.db;
    for (const std::string& p : integrityProblems(db, 10)) report.problems.push_back(p);
    isKey = tableReadable(db, "info") || tableReadable(db, "subi") || tableReadable(db, "link");
    if (report.problems.empty()) {
        if (!isKey) throw KeyError(file.string() + " is not a key");
        try {
            for (const std::string& p : storedQueryProblems(db)) report.problems.push_back(p);
        } catch (const SQLite::Exception& e) {
            report.problems.push_back(e.what());
        }
        if (report.problems.empty()) return false;
    }
    bool schemaReadable = false;
    try {
        SQLite::Statement(db, "select count(*) from sqlite_schema").executeStep();
        schemaReadable = true;
    } catch (const SQLite::Exception& e) {
        if (key.engineError.empty()) key.engineError = e.what();
    }
    if (!isKey && schemaReadable) throw KeyError(file.string() + " is not a key");
    return true;
}

// Salvages what `key` holds into the new key `fresh`; on failure nothing of
// `fresh` is left.
void salvageDamaged(const fs::path& file, DamagedKey& key, bool isKey, const fs::path& fresh,
                    RepairReport& report) {
    removeWithSideFiles(fresh);
    // Write back what the WAL file holds, so that the file's own pages are
    // the key's latest state before they are read directly.
    bool pagesReadable = true;
    if (key.db && fs::exists(withSuffix(key.source, "-wal"))) {
        key.db->tryExec("pragma wal_checkpoint(truncate)");
        std::error_code ec;
        pagesReadable = fs::file_size(withSuffix(key.source, "-wal"), ec) == 0;
    }
    try {
        report.tables =
            salvageInto(key.db.get(), key.source, pagesReadable, fresh, report.problems);
        std::int64_t found = 0;
        for (const TableSalvage& t : report.tables) found += t.kept + t.lost + t.removed;
        if (!isKey && found == 0) {
            if (!key.engineError.empty()) throw KeyError(key.engineError);
            throw KeyError(file.string() + " cannot be repaired: no row of a key was found (" +
                           report.problems.front() + ")");
        }
    } catch (...) {
        removeWithSideFiles(fresh);
        throw;
    }
}

// The damaged original stays beside the key under a name of its own; the
// key's path holds it until the salvaged key replaces it in one step.
void replaceWithSalvaged(const fs::path& file, const fs::path& fresh, KeyLock& lock,
                         RepairReport& report) {
    report.backup = backupName(file);
    if (::link(file.c_str(), report.backup.c_str()) != 0) renameFile(file, report.backup);
    for (const char* side : kSideSuffixes) {
        fs::path from = withSuffix(file, side);
        if (fs::exists(from)) renameFile(from, withSuffix(report.backup, side));
    }
    putKeyInPlace(fresh, lock);
}

RepairReport repairImpl(const fs::path& given) {
    mustBeFile(given);
    const std::shared_ptr<KeyLock> lock = KeyLock::acquire(given);
    const fs::path& file = lock->key();
    removeImportLeftovers(directoryOf(file));
    if (fs::file_size(file) == 0)
        throw KeyError(given.string() + " is empty: there is nothing in it to repair");
    RepairReport report;
    const fs::path fresh = workFilePath(file, WorkFile::Repair);
    {
        DamagedKey damaged;
        openDamaged(file, damaged);
        bool isKey = false;
        if (!findDamage(file, damaged, report, isKey)) return report;  // sound: nothing to do
        report.damaged = true;
        salvageDamaged(file, damaged, isKey, fresh, report);
    }  // both connections closed
    replaceWithSalvaged(file, fresh, *lock, report);
    return report;
}

}  // namespace

void compactKeyFile(const fs::path& file) {
    try {
        compactImpl(file);
    } catch (const fs::filesystem_error& e) {
        throw KeyError(e.what());
    }
}

RepairReport repairKeyFile(const fs::path& file) {
    try {
        return repairImpl(file);
    } catch (const fs::filesystem_error& e) {
        throw KeyError(e.what());
    }
}

}  // namespace tarsel::keydb
