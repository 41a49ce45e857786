#include "keydb/key_file.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"
#include "keydb/page_reader.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace fs = std::filesystem;

namespace {

// --- files ---------------------------------------------------------------------

[[noreturn]] void throwSystem(const std::string& what, const fs::path& path) {
    throw KeyError(what + " " + path.string() + ": " + std::strerror(errno));
}

fs::path directoryOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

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
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw KeyError("File not found: " + file.string());
}

// --- a raw connection held for this program alone -------------------------------

std::unique_ptr<SQLite::Database> lockedConnection(const fs::path& file) {
    std::unique_ptr<SQLite::Database> db;
    try {
        db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
        sqlite3_busy_timeout(db->getHandle(), 0);
        db->exec("pragma locking_mode = exclusive");
        db->exec("begin exclusive");
        db->exec("commit");
    } catch (const SQLite::Exception& e) {
        if (e.getErrorCode() == SQLITE_BUSY || e.getErrorCode() == SQLITE_LOCKED)
            throw KeyError(inUseMessage(file));
        throw KeyError(e.what());
    }
    return db;
}

// --- salvage -----------------------------------------------------------------

struct IndexShape {
    const char* name;
    const char* column;
};

struct TableShape {
    const char* name;
    std::vector<const char*> columns;  // the first is recno
    const char* optionalColumn;        // dropped when a row can't be read with it
    std::vector<IndexShape> indexes;
};

const std::vector<TableShape>& tableShapes() {
    static const std::vector<TableShape> shapes = {
        {"info",
         {"recno", "which", "title", "answ1", "answ2"},
         nullptr,
         {{"info_recno", "recno"}, {"info_title", "title"}}},
        {"subi",
         {"recno", "subno", "lnkgo", "lnkno", "text", "pict"},
         "pict",
         {{"subi_recno", "recno"},
          {"subi_subno", "subno"},
          {"subi_text", "text"},
          {"subi_lnkno", "lnkno"}}},
        {"link",
         {"recno", "qst", "sub", "sol", "tof"},
         nullptr,
         {{"link_qst", "qst"}, {"link_sub", "sub"}, {"link_sol", "sol"}, {"link_tof", "tof"}}},
    };
    return shapes;
}

std::string joinColumns(const std::vector<const char*>& columns, const char* skip = nullptr) {
    std::string out;
    for (const char* c : columns) {
        if (skip && std::strcmp(c, skip) == 0) continue;
        if (!out.empty()) out += ", ";
        out += c;
    }
    return out;
}

// Copies rows of one table from the damaged file into the fresh key, reading
// around unreadable pages:
//  1. in record-number order from the start, until a read fails;
//  2. in reverse order from the end, until a read fails;
//  3. every record number that a readable index entry names and that is not
//     read yet, one by one; from each one found, onwards in order again until
//     a read fails or reaches a row already read (a damaged stretch of the
//     table costs the rows on its bad pages, not the rest).
// Each row is read at most once, so the work stays linear in the rows.
class TableSalvager {
public:
    TableSalvager(SQLite::Database& from, SQLite::Database& to, const TableShape& shape,
                  std::vector<std::string>& notes)
        : m_from(from), m_to(to), m_shape(shape), m_notes(notes) {
        m_result.table = shape.name;
    }

    void run() {
        const std::string table = m_shape.name;
        const std::string all = joinColumns(m_shape.columns);
        m_insertAll = std::make_unique<SQLite::Statement>(
            m_to, "insert into " + table + " (" + all + ") values (" +
                      marks(m_shape.columns.size()) + ")");
        if (m_shape.optionalColumn) {
            std::string part = joinColumns(m_shape.columns, m_shape.optionalColumn);
            m_insertPart = std::make_unique<SQLite::Statement>(
                m_to, "insert into " + table + " (" + part + ") values (" +
                          marks(m_shape.columns.size() - 1) + ")");
        }
        try {
            m_readOne = std::make_unique<SQLite::Statement>(
                m_from, "select " + all + " from " + table + " where recno = ?");
            if (m_shape.optionalColumn)
                m_readPart = std::make_unique<SQLite::Statement>(
                    m_from, "select " + joinColumns(m_shape.columns, m_shape.optionalColumn) +
                                " from " + table + " where recno = ?");
        } catch (const SQLite::Exception& e) {
            // The schema itself is unreadable: only the pages can tell.
            ++m_failures;
            note(std::string("unreadable: ") + e.what());
            return;
        }
        const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        if (!readInOrder(kMin, true)) readInOrder(kMax, false);
        readNamedByIndexes();
    }

    // Whether reading through the table's tree failed anywhere, so that its
    // rows are to be looked for on the file's pages as well.
    bool needsPages() const { return m_failures > 0 || !m_lostIds.empty(); }

    // Whether a row found on a page has this table's shape: the rowid alias
    // first (NULL in the record), then integers, except info.title and
    // subi.text (text or NULL) and subi.pict (blob or NULL).
    bool matches(const PageRow& row) const {
        if (row.values.size() != m_shape.columns.size()) return false;
        if (!std::holds_alternative<std::monostate>(row.values[0])) return false;
        for (size_t i = 1; i < row.values.size(); ++i) {
            if (i >= row.firstMissing) continue;
            const SqlValue& v = row.values[i];
            std::string_view col = m_shape.columns[i];
            bool ok =
                (col == "title" || col == "text") ? std::holds_alternative<std::string>(v) ||
                                                        std::holds_alternative<std::monostate>(v)
                : col == "pict"
                    ? std::holds_alternative<Blob>(v) || std::holds_alternative<std::monostate>(v)
                    : std::holds_alternative<std::int64_t>(v);
            if (!ok) return false;
        }
        return true;
    }

    // Takes a row found on a page unless the tree gave it already.
    void takePageRow(const PageRow& row) {
        std::int64_t recno = row.rowid;
        if (m_done.count(recno) && !m_lostIds.count(recno)) return;
        bool complete = row.firstMissing == row.values.size();
        bool withoutPicture =
            !complete && m_shape.optionalColumn && row.firstMissing == row.values.size() - 1;
        if (!complete && !withoutPicture) return;
        SQLite::Statement& insert = complete ? *m_insertAll : *m_insertPart;
        size_t n = complete ? row.values.size() : row.values.size() - 1;
        m_lostIds.erase(recno);
        m_done.insert(recno);
        m_highest = std::max(m_highest, recno);
        try {
            insert.reset();
            insert.clearBindings();
            insert.bind(1, static_cast<int64_t>(recno));
            for (size_t i = 1; i < n; ++i) {
                const int at = static_cast<int>(i + 1);
                std::visit(
                    [&](const auto& x) {
                        using T = std::decay_t<decltype(x)>;
                        if constexpr (std::is_same_v<T, std::monostate>)
                            insert.bind(at);
                        else if constexpr (std::is_same_v<T, Blob>)
                            insert.bind(at, x.data(), static_cast<int>(x.size()));
                        else
                            insert.bind(at, x);
                    },
                    row.values[i]);
            }
            insert.exec();
            ++m_result.kept;
            ++m_fromPages;
            if (withoutPicture) ++m_result.keptWithoutPicture;
        } catch (const SQLite::Exception& e) {
            if (++m_refused <= 3) note(std::string("row refused: ") + e.what());
            ++m_refusedRows;
        }
    }

    TableSalvage result() {
        TableSalvage r = m_result;
        r.lost = m_refusedRows + static_cast<std::int64_t>(m_lostIds.size());
        if (m_fromPages > 0)
            note(std::to_string(m_fromPages) + " rows read from pages the table no longer reaches");
        if (!m_lostIds.empty())
            note(std::to_string(m_lostIds.size()) + " rows named by an index could not be read");
        return r;
    }

    std::int64_t highestSeen() const { return m_highest; }

private:
    static std::string marks(size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
        return out;
    }

    void note(const std::string& text) {
        m_notes.push_back(std::string(m_shape.name) + ": " + text);
    }

    // Inserts the current row of `src`; false when the fresh schema refuses it.
    bool copyRow(SQLite::Statement& src, SQLite::Statement& insert) {
        try {
            insert.reset();
            insert.clearBindings();
            for (int i = 0; i < src.getColumnCount(); ++i) {
                SQLite::Column c = src.getColumn(i);
                switch (c.getType()) {
                    case SQLITE_INTEGER:
                        insert.bind(i + 1, static_cast<int64_t>(c.getInt64()));
                        break;
                    case SQLITE_FLOAT:
                        insert.bind(i + 1, c.getDouble());
                        break;
                    case SQLITE_TEXT:
                        insert.bind(i + 1, c.getString());
                        break;
                    case SQLITE_BLOB:
                        insert.bind(i + 1, c.getBlob(), c.getBytes());
                        break;
                    default:
                        insert.bind(i + 1);
                }
            }
            insert.exec();
            return true;
        } catch (const SQLite::Exception& e) {
            if (++m_refused <= 3) note(std::string("row refused: ") + e.what());
            return false;
        }
    }

    // Takes the current row of `src` (record number `recno`, not read before).
    bool take(SQLite::Statement& src, SQLite::Statement& insert, std::int64_t recno) {
        m_done.insert(recno);
        m_highest = std::max(m_highest, recno);
        if (copyRow(src, insert)) {
            ++m_result.kept;
            return true;
        }
        ++m_refusedRows;
        return false;
    }

    // Reads rows past `from` in order (ascending or descending) until the end,
    // a failing read, or a row already read. Returns true when it reached the
    // end of the table.
    bool readInOrder(std::int64_t from, bool ascending) {
        const std::string sql = "select " + joinColumns(m_shape.columns) + " from " + m_shape.name +
                                " where recno " + (ascending ? ">" : "<") + " ? order by recno" +
                                (ascending ? "" : " desc");
        std::int64_t last = from;
        try {
            SQLite::Statement st(m_from, sql);
            st.bind(1, static_cast<int64_t>(from));
            while (st.executeStep()) {
                std::int64_t recno = st.getColumn(0).getInt64();
                // A damaged tree can hand back rows out of order: stop there.
                if (ascending ? recno <= last : recno >= last) return false;
                if (m_done.count(recno)) return false;
                last = recno;
                take(st, *m_insertAll, recno);
            }
            return true;
        } catch (const SQLite::Exception& e) {
            if (m_failures++ < 3) note(std::string("unreadable pages: ") + e.what());
            return false;
        }
    }

    // Record numbers from one index, reading from both ends so that one bad
    // page costs only the entries it holds.
    void collectFromIndex(const IndexShape& idx, std::vector<std::int64_t>& out) {
        for (const char* direction : {"", " desc"}) {
            try {
                SQLite::Statement st(m_from, "select recno from " + std::string(m_shape.name) +
                                                 " indexed by " + idx.name + " order by " +
                                                 idx.column + direction);
                while (st.executeStep()) out.push_back(st.getColumn(0).getInt64());
                return;  // read to its end
            } catch (const SQLite::Exception&) {
            }
        }
    }

    enum class Read { kKept, kRefused, kAbsent, kBad };

    Read readOne(SQLite::Statement& st, SQLite::Statement& insert, std::int64_t recno) {
        try {
            st.reset();
            st.bind(1, static_cast<int64_t>(recno));
            if (!st.executeStep()) {
                st.reset();
                return Read::kAbsent;
            }
        } catch (const SQLite::Exception&) {
            st.tryReset();
            return Read::kBad;
        }
        bool ok = take(st, insert, recno);
        st.reset();
        return ok ? Read::kKept : Read::kRefused;
    }

    void readNamedByIndexes() {
        std::vector<std::int64_t> named;
        for (const IndexShape& idx : m_shape.indexes) collectFromIndex(idx, named);
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        for (std::int64_t recno : named) {
            if (m_done.count(recno)) continue;
            Read r = readOne(*m_readOne, *m_insertAll, recno);
            if (r == Read::kBad && m_readPart) {
                r = readOne(*m_readPart, *m_insertPart, recno);
                if (r == Read::kKept) ++m_result.keptWithoutPicture;
            }
            if (r == Read::kKept || r == Read::kRefused) readInOrder(recno, true);
            if (r == Read::kBad) {
                m_done.insert(recno);
                m_lostIds.insert(recno);
                m_highest = std::max(m_highest, recno);
            }
            // kAbsent: an index entry of a row that no longer exists.
        }
    }

    SQLite::Database& m_from;
    SQLite::Database& m_to;
    const TableShape& m_shape;
    std::vector<std::string>& m_notes;
    std::unique_ptr<SQLite::Statement> m_insertAll;
    std::unique_ptr<SQLite::Statement> m_insertPart;
    std::unique_ptr<SQLite::Statement> m_readOne;
    std::unique_ptr<SQLite::Statement> m_readPart;
    TableSalvage m_result;
    std::unordered_set<std::int64_t> m_done;     // record numbers handled (kept or lost)
    std::unordered_set<std::int64_t> m_lostIds;  // named by an index, unreadable so far
    std::int64_t m_refusedRows = 0;              // read, but refused by the fresh schema
    std::int64_t m_fromPages = 0;
    std::int64_t m_highest = 0;
    int m_refused = 0;
    int m_failures = 0;
};

std::vector<std::string> integrityProblems(SQLite::Database& db) {
    std::vector<std::string> out;
    try {
        SQLite::Statement st(db, "pragma integrity_check(10)");
        while (st.executeStep()) {
            std::string line = st.getColumn(0).getString();
            if (line != "ok") out.push_back(line);
        }
    } catch (const SQLite::Exception& e) {
        out.push_back(e.what());
    }
    return out;
}

bool tableReadable(SQLite::Database& db, const char* table) {
    try {
        return db.tableExists(table);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

std::map<std::string, std::int64_t> oldSequences(SQLite::Database& db) {
    std::map<std::string, std::int64_t> seq;
    try {
        SQLite::Statement st(db, "select name, seq from sqlite_sequence");
        while (st.executeStep()) seq[st.getColumn(0).getString()] = st.getColumn(1).getInt64();
    } catch (const SQLite::Exception&) {
    }
    return seq;
}

fs::path backupName(const fs::path& file) {
    fs::path candidate = withSuffix(file, ".damaged");
    for (int n = 2; fs::exists(candidate); ++n)
        candidate = withSuffix(file, ".damaged." + std::to_string(n));
    return candidate;
}

// Builds the salvaged key at `fresh` from the damaged connection to `file`.
// `pagesReadable`: the file itself holds every page (no WAL content left), so
// rows can be read from its pages directly.
std::vector<TableSalvage> salvageInto(SQLite::Database& damaged, const fs::path& file,
                                      bool pagesReadable, const fs::path& fresh,
                                      std::vector<std::string>& notes) {
    std::map<std::string, std::int64_t> sequences = oldSequences(damaged);
    auto key = KeyDatabase::create(fresh);
    SQLite::Database& to = key->connection();
    KeyDatabase::Transaction tx(*key);
    // Rows first, indexes after.
    std::vector<std::string> indexStatements;
    for (std::string_view stmt : schemaStatements()) {
        if (stmt.find(" index ") == std::string_view::npos) continue;
        indexStatements.emplace_back(stmt);
        size_t on = stmt.find(" on ");
        size_t name = stmt.rfind(' ', on - 1) + 1;
        key->exec("drop index " + std::string(stmt.substr(name, on - name)));
    }
    std::vector<std::unique_ptr<TableSalvager>> salvagers;
    for (const TableShape& shape : tableShapes()) {
        salvagers.push_back(std::make_unique<TableSalvager>(damaged, to, shape, notes));
        salvagers.back()->run();
    }
    std::vector<TableSalvager*> needPages;
    for (auto& s : salvagers) {
        if (s->needsPages()) needPages.push_back(s.get());
    }
    if (!needPages.empty() && !pagesReadable) {
        notes.push_back("pages not read directly: the key's WAL file could not be written back");
    } else if (!needPages.empty()) {
        try {
            readLeafRows(file, [&](const PageRow& row) {
                for (TableSalvager* s : needPages) {
                    if (s->matches(row)) {
                        s->takePageRow(row);
                        break;
                    }
                }
            });
        } catch (const KeyError& e) {
            notes.push_back(std::string("pages not read directly: ") + e.what());
        }
    }
    std::vector<TableSalvage> tables;
    for (size_t i = 0; i < salvagers.size(); ++i) {
        tables.push_back(salvagers[i]->result());
        const std::string name = tableShapes()[i].name;
        std::int64_t next = std::max(sequences[name], salvagers[i]->highestSeen());
        key->exec("delete from sqlite_sequence where name = ?", {name});
        if (next > 0)
            key->exec("insert into sqlite_sequence (name, seq) values (?, ?)", {name, next});
    }
    for (const std::string& stmt : indexStatements) key->exec(stmt);
    tx.commit();
    return tables;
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
// already is another compact's, or what an interrupted one left.
void claimTempFile(const fs::path& file, const fs::path& temp) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST)
        throw KeyError("Cannot compact " + file.string() + ": " + temp.string() +
                       " already exists. It is the leftover of an interrupted compact and safe "
                       "to delete when no compact runs in that directory");
    throwSystem("Cannot make", temp);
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
    const fs::path temp = directoryOf(lock->key()) / kCompactTempName;
    claimTempFile(file, temp);
    try {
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
        {
            SQLite::Database copy(temp.string(), SQLite::OPEN_READONLY);
            std::vector<std::string> copyProblems;
            SQLite::Statement check(copy, "pragma quick_check");
            while (check.executeStep()) {
                if (check.getColumn(0).getString() != "ok")
                    copyProblems.push_back(check.getColumn(0).getString());
            }
            if (!copyProblems.empty() || rowCounts(copy) != before)
                throw KeyError("Cannot compact " + file.string() +
                               ": the compacted copy does not hold what the key holds; the file "
                               "was left as it was");
        }
        std::error_code ec;
        fs::permissions(temp, fs::status(lock->key()).permissions(), ec);
        putKeyInPlace(temp, *lock);
    } catch (const SQLite::Exception& e) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw KeyError(e.what());
    } catch (...) {
        std::error_code ec;
        fs::remove(temp, ec);
        throw;
    }
}

RepairReport repairImpl(const fs::path& given) {
    mustBeFile(given);
    const std::shared_ptr<KeyLock> lock = KeyLock::acquire(given);
    const fs::path& file = lock->key();
    if (fs::file_size(file) == 0)
        throw KeyError(given.string() + " is empty: there is nothing in it to repair");
    RepairReport report;
    const fs::path fresh = withSuffix(file, ".repairing");
    {
        std::unique_ptr<SQLite::Database> damaged = lockedConnection(file);
        report.problems = integrityProblems(*damaged);
        bool isKey = tableReadable(*damaged, "info") || tableReadable(*damaged, "subi") ||
                     tableReadable(*damaged, "link");
        if (report.problems.empty()) {
            if (!isKey) throw KeyError(file.string() + " is not a key");
            try {
                for (const std::string& p : storedQueryProblems(*damaged))
                    report.problems.push_back(p);
            } catch (const SQLite::Exception& e) {
                report.problems.push_back(e.what());
            }
            if (report.problems.empty()) return report;  // sound: nothing to do
        }
        bool schemaReadable = true;
        try {
            SQLite::Statement(*damaged, "select count(*) from sqlite_schema").executeStep();
        } catch (const SQLite::Exception&) {
            schemaReadable = false;
        }
        if (!isKey && schemaReadable) throw KeyError(file.string() + " is not a key");
        report.damaged = true;
        std::error_code ec;
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            fs::remove(withSuffix(fresh, side), ec);
        // Write back what the WAL file holds, so that the file's own pages are
        // the key's latest state before they are read directly.
        bool pagesReadable = true;
        if (fs::exists(withSuffix(file, "-wal"))) {
            damaged->tryExec("pragma wal_checkpoint(truncate)");
            pagesReadable = fs::file_size(withSuffix(file, "-wal"), ec) == 0;
        }
        try {
            report.tables = salvageInto(*damaged, file, pagesReadable, fresh, report.problems);
            std::int64_t kept = 0;
            for (const TableSalvage& t : report.tables) kept += t.kept;
            if (!isKey && kept == 0)
                throw KeyError(file.string() + " cannot be repaired: no row of a key was found (" +
                               report.problems.front() + ")");
        } catch (...) {
            fs::remove(fresh, ec);
            throw;
        }
    }  // both connections closed
    // The damaged original stays beside the key under a name of its own;
    // the key's path holds it until the salvaged key replaces it in one step.
    report.backup = backupName(file);
    if (::link(file.c_str(), report.backup.c_str()) != 0) renameFile(file, report.backup);
    for (const char* side : kSideSuffixes) {
        fs::path from = withSuffix(file, side);
        if (fs::exists(from)) renameFile(from, withSuffix(report.backup, side));
    }
    putKeyInPlace(fresh, *lock);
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
