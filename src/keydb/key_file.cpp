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
#include <set>
#include <unordered_set>

#include "keydb/engine.h"
#include "keydb/import_leftovers.h"
#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"
#include "keydb/key_salvage.h"
#include "keydb/key_shape.h"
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

// A new header for a file whose own is gone, for pages of `ps` bytes.
std::string freshHeader(std::uint32_t ps) {
    std::string header(100, '\0');
    header.replace(0, 16, std::string("SQLite format 3\0", 16));
    header[16] = static_cast<char>(ps == 65536 ? 0 : ps >> 8);
    header[17] = static_cast<char>(ps == 65536 ? 1 : ps & 0xff);
    header[21] = 64;
    header[22] = header[23] = 32;
    put32(header, 40, 1);  // schema cookie
    put32(header, 44, 4);  // schema format
    put32(header, 56, 1);  // UTF-8
    put32(header, 96, SQLITE_VERSION_NUMBER);
    return header;
}

// Copies what `in` (of `size` bytes) holds to `out` at the same offsets, a
// megabyte at a time; the holes of a sparse file stay holes.
bool copyData(int in, int out, std::uint64_t size) {
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    forEachDataRegion(in, size, [&](std::uint64_t from, std::uint64_t length) {
        for (std::uint64_t at = from; ok && at < from + length;) {
            const size_t n =
                static_cast<size_t>(std::min<std::uint64_t>(buffer.size(), from + length - at));
            ok = ::pread(in, buffer.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n) &&
                 ::pwrite(out, buffer.data(), n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
            at += n;
        }
    });
    return ok;
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// A copy of a file the engine cannot open, made readable for it: a damaged
// header is written anew (with the page size the pages show), a file cut
// short is filled up to whole pages and its header made to say how many
// there are. Pages that are gone read as empty; the salvage reads around
// them as around any damage. The copy is made a megabyte at a time, holes
// skipped, whatever the file's size. False when no page size can be found.
bool readableCopy(const fs::path& file, const fs::path& copy) {
    bool headerSound = false;
    std::uint32_t ps = 0;
    try {
        ps = pageSizeOf(file, headerSound);
    } catch (const KeyError&) {
        return false;
    }
    FileDescriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return false;
    const off_t end = ::lseek(in.fd, 0, SEEK_END);
    if (end < 100) return false;
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    FileDescriptor out{::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.fd < 0) return false;
    const std::uint64_t padded = (size + ps - 1) / ps * ps;
    const std::uint32_t pages = static_cast<std::uint32_t>(padded / ps);
    std::string header(100, '\0');
    if (headerSound && ::pread(in.fd, header.data(), 100, 0) != 100) return false;
    if (!headerSound) header = freshHeader(ps);
    // The page count, valid for the change counter it is written with.
    header[18] = header[19] = 1;  // rollback journal
    put32(header, 28, pages);
    put32(header, 24, 1);
    put32(header, 92, 1);
    put32(header, 68, kKeyFileMark);  // a copy a killed repair leaves is a leftover of its own
    return copyData(in.fd, out.fd, size) && ::ftruncate(out.fd, static_cast<off_t>(padded)) == 0 &&
           ::pwrite(out.fd, header.data(), 100, 0) == 100;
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

// The damaged file as repair reads it: a connection to it, or to a copy of
// it the engine can open, and what the engine said when it could not open
// the file itself.
struct DamagedSource {
    std::unique_ptr<SQLite::Database> db;  // null: the engine reads nothing of it
    fs::path path;                         // the file the rows are read from
    fs::path copy;                         // the readable copy, removed when done
    std::string engineError;

    DamagedSource() = default;
    DamagedSource(const DamagedSource&) = delete;
    DamagedSource& operator=(const DamagedSource&) = delete;
    ~DamagedSource() {
        db.reset();
        std::error_code ec;
        if (!copy.empty())
            for (const char* side : {"", "-wal", "-shm", "-journal"})
                fs::remove(withSuffix(copy, side), ec);
    }
};

void openDamaged(const fs::path& file, DamagedSource& src) {
    src.path = file;
    src.db = lockedConnection(file, src.engineError);
    if (src.db) return;
    // A file the engine cannot open is read through a copy it can open.
    const fs::path readable = workFilePath(file, WorkFile::Readable);
    if (!readableCopy(file, readable)) return;
    src.copy = readable;
    std::string copyError;
    src.db = lockedConnection(readable, copyError);
    if (src.db) src.path = readable;
}

// What repair learns of the file before it salvages anything.
struct Diagnosis {
    bool isKey = false;               // a table of a key's is there
    bool schemaReadable = false;      // the engine reads the file's schema
    bool sound = false;               // nothing to repair
    std::set<std::string> ownTables;  // tables the engine may read the rows of
};

// Every problem `check` would report on a key of this program's shape, into
// `problems`: the engine's integrity check, the stored queries and the rows
// that break a rule.
void findKeyProblems(SQLite::Database& db, std::vector<std::string>& problems) {
    for (const std::string& p : integrityProblems(db, 10)) problems.push_back(p);
    if (!problems.empty()) return;
    try {
        for (const std::string& p : storedQueryProblems(db)) problems.push_back(p);
        for (const std::string& p : inconsistencies(db)) problems.push_back(p);
    } catch (const SQLite::Exception& e) {
        problems.push_back(e.what());
    }
}

// Looks at the damaged file (its shape first: a file of another shape is
// not read any further) and notes what is wrong in `problems`. Throws for a
// sound database that is no key.
Diagnosis diagnose(const fs::path& file, DamagedSource& src, std::vector<std::string>& problems) {
    Diagnosis d;
    if (!src.engineError.empty()) problems.push_back(src.engineError);
    if (!src.db) return d;
    SQLite::Database& db = *src.db;
    d.isKey = tableReadable(db, "info") || tableReadable(db, "subi") || tableReadable(db, "link");
    std::vector<std::string> shape;
    try {
        shape = shapeDifferences(db);
        d.schemaReadable = true;
    } catch (const KeyError& e) {
        if (src.engineError.empty()) src.engineError = e.what();
    }
    if (d.schemaReadable && !d.isKey) throw KeyError(file.string() + " is not a key");
    d.ownTables = tablesOfOwnShape(db);
    if (!shape.empty()) {
        problems.insert(problems.end(), shape.begin(), shape.end());
        return d;
    }
    const size_t before = problems.size();
    findKeyProblems(db, problems);
    d.sound = problems.size() == before && src.engineError.empty();
    return d;
}

// What `check` finds in the repaired key at `fresh`: what the repair could
// not mend.
std::vector<std::string> unmendedProblems(const fs::path& fresh) {
    std::vector<std::string> out;
    auto db = KeyDatabase::openForCheck(fresh);
    for (const KeyProblem& p : checkKey(*db))
        out.push_back(p.recno ? p.problem + " (record " + std::to_string(p.recno) + ")"
                              : p.problem);
    return out;
}

void removeDatabaseFiles(const fs::path& path) {
    std::error_code ec;
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        fs::remove(withSuffix(path, side), ec);
}

// The pages the file's header counts that the file no longer holds, noted;
// whether there are any.
bool noteMissingPages(const fs::path& file, std::vector<std::string>& problems) {
    try {
        PageReader pages(file);
        const std::optional<std::uint32_t> counted = pages.headerPageCount();
        if (!counted || *counted <= pages.pageCount()) return false;
        problems.push_back(
            "the file is cut short: " + std::to_string(*counted - pages.pageCount()) + " of its " +
            std::to_string(*counted) + " pages are missing");
        return true;
    } catch (const KeyError&) {
        return false;
    }
}

// Salvages the rows of `src` into the fresh key `fresh`, filling `report`.
void salvage(const fs::path& file, DamagedSource& src, const Diagnosis& d, const fs::path& fresh,
             RepairReport& report) {
    removeDatabaseFiles(fresh);
    const bool pagesMissing = noteMissingPages(file, report.problems);
    // Write back what the WAL file holds, so that the file's own pages are
    // the key's latest state before they are read directly.
    bool pagesReadable = true;
    std::error_code ec;
    if (src.db && fs::exists(withSuffix(src.path, "-wal"))) {
        src.db->tryExec("pragma wal_checkpoint(truncate)");
        pagesReadable = fs::file_size(withSuffix(src.path, "-wal"), ec) == 0;
    }
    try {
        SalvageSource from{src.db.get(), d.ownTables, src.path, pagesReadable};
        report.tables = salvageInto(from, fresh, report.problems);
        std::int64_t found = 0;
        for (const TableSalvage& t : report.tables) found += t.kept + t.lost + t.removed;
        if (!d.isKey && found == 0) {
            if (!src.engineError.empty()) throw KeyError(src.engineError);
            throw KeyError(file.string() + " cannot be repaired: no row of a key was found (" +
                           report.problems.front() + ")");
        }
        for (TableSalvage& t : report.tables) t.uncounted = pagesMissing && !t.readWhole;
        report.unmended = unmendedProblems(fresh);
    } catch (...) {
        removeDatabaseFiles(fresh);
        throw;
    }
}

// The damaged original stays beside the key under a name of its own; the
// key's path holds it until the salvaged key replaces it in one step.
void replaceWithSalvaged(const fs::path& file, const fs::path& fresh, const KeyLock& lock,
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
        DamagedSource src;
        openDamaged(file, src);
        const Diagnosis d = diagnose(file, src, report.problems);
        if (d.sound) return report;
        report.damaged = true;
        salvage(file, src, d, fresh, report);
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
