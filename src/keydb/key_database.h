// One open key file: the SQLite connection with the key's collation and
// aggregates registered, its stored queries run by name, ad hoc statements
// with bound values, and nesting transactions.
//
// A KeyDatabase owns its connection and holds the key's lock (KeyLock) for
// this program alone: a second program that opens the same key gets a
// KeyError ("in use"). A key's stored queries are part of its file but must
// be this program's own: a key whose stored queries differ is refused before
// any of them runs. The connection can load no extension and attach no
// other database. Every failure throws KeyError with the engine's or the
// system's message.
//
// Outside the key database, rows are read through its typed readers
// (key_readers.h, run_readers.h, ...) or a Cursor from select()/selectQuery();
// the SQLiteCpp statements of prepare() and openQuery() are the key
// database's own (SQLiteCpp is its private dependency: no other library of
// the program can include it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "keydb/cursor.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace tarsel::keydb {

class KeyLock;
class WriteBehind;

// A named integer parameter of a stored query (all are integers).
struct Param {
    std::string name;
    std::int64_t value;
};
using Params = std::vector<Param>;

// A value bound to a positional "?" of an ad hoc statement.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

class KeyDatabase {
public:
    // Creates a new key file with the full schema and stored queries.
    // Refuses a path where a file already exists.
    static std::unique_ptr<KeyDatabase> create(const std::filesystem::path& path);

    // Opens an existing key read-write. Refuses a file that is not a
    // database, a database without the stored queries, a key whose shape is
    // not the schema's (a view, a trigger, a generated column, a constraint
    // or an index of its own: shapeDifferences, key_shape.h) or with a
    // stored query that is not this program's (naming the first
    // difference), before any statement of the key runs, and a key another
    // program holds open. Stored queries with the text of
    // an earlier version of the program are brought up to date. Drops
    // scratch tables (tmp1, tmp2, tmp3) that an interrupted operation left
    // behind, and removes what killed imports left in the key's directory
    // (removeImportLeftovers).
    static std::unique_ptr<KeyDatabase> open(const std::filesystem::path& path);
    // A key this process may not write (keyFileIsReadOnly) is refused by
    // open() as "The key file ... is read-only"; openReadOnly() opens it to
    // be looked at and run: the file is read once into a copy in memory that
    // every later statement works on (a run's states, scratch tables, the
    // stored queries brought up to date), so neither the file nor its folder
    // is ever written, and no lock file is made. The key is refused as by
    // open(); readOnly() is true and lock() is null.
    static std::unique_ptr<KeyDatabase> openReadOnly(const std::filesystem::path& path);
    bool readOnly() const { return m_readOnly; }
    // open() for a key that can be written, openReadOnly() for one that
    // cannot: for those who only read a key or run it without keeping the run.
    static std::unique_ptr<KeyDatabase> openToRead(const std::filesystem::path& path);

    // Opens an existing database file to be looked at, as a check does: it
    // is locked like a key, but neither its stored queries nor anything else
    // is refused or changed. Its stored queries cannot be run. A read-only
    // file is checked in a copy in memory, as openReadOnly() reads it.
    static std::unique_ptr<KeyDatabase> openForCheck(const std::filesystem::path& path);

    ~KeyDatabase();
    KeyDatabase(const KeyDatabase&) = delete;
    KeyDatabase& operator=(const KeyDatabase&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Runs the action query `name` with its parameters bound by name and
    // returns the number of rows its (last) statement affected (0 for one
    // that writes no table row: create table ... as select, drop). Every
    // declared parameter must be given; no undeclared one may be. A query of
    // several statements lands whole or not at all.
    int runQuery(std::string_view name, const Params& params = {});

    // A cursor over the select query `name` with its parameters bound (every
    // declared parameter must be given, as for runQuery).
    Cursor selectQuery(std::string_view name, const Params& params = {});

    // A cursor over one ad hoc select with positional values bound.
    Cursor select(std::string_view sql, const std::vector<SqlValue>& values = {});

    // As selectQuery() and select(), as SQLiteCpp statements: for the key
    // database's own code (and its tests), which steps them itself.
    std::unique_ptr<SQLite::Statement> openQuery(std::string_view name, const Params& params = {});

    // The stored text of query `name`; throws when the key lacks it.
    std::string queryText(std::string_view name) const;

    // Runs one or more ad hoc statements with positional values bound to "?"
    // (taken in order, statement after statement). Several statements run as
    // one transaction: a failure leaves none of them applied. Returns the rows
    // the last statement affected.
    int exec(std::string_view sql, const std::vector<SqlValue>& values = {});

    // Prepares one ad hoc statement with positional values bound (the key
    // database's own use, as openQuery()).
    std::unique_ptr<SQLite::Statement> prepare(std::string_view sql,
                                               const std::vector<SqlValue>& values = {});

    // A single integer from a one-row select; `fallback` when it returns no row.
    std::int64_t scalar(std::string_view sql, const std::vector<SqlValue>& values = {},
                        std::int64_t fallback = 0);

    std::int64_t lastInsertRowid() const;

    bool tableExists(std::string_view name) const;
    // Names of the tables in the main schema, in creation order.
    std::vector<std::string> tableNames() const;

    // Drops tmp1, tmp2 and tmp3 where present (through the stored queries).
    void dropScratchTables();

    // What is wrong with the key's stored queries, one line per finding in
    // the order of the stored queries: "stored query 'x' not found", "stored
    // query 'x' is not this program's". Empty for a sound key. (Triggers and
    // every other object of the file's are the shape's: key_shape.h.)
    std::vector<std::string> storedQueryProblems() const;

    // The engine's integrity check: at most `limit` findings, empty when the
    // file is sound. A check that cannot run at all gives its error.
    std::vector<std::string> integrityProblems(int limit = 100) const;

    // The underlying connection, for the key-database layer's own use.
    SQLite::Database& connection() {
        beforeUse();
        return *m_db;
    }

    // Rows changed through this connection since it opened (every insert,
    // update and delete, rolled back or not).
    std::int64_t changeCount() const;

    // The run held in memory whose states are written behind (write_behind.h),
    // nullptr while none is attached. Before any statement is prepared or run
    // on this connection its writing is completed (beforeUse), except inside
    // an AsStored scope; record lists over link and info read the current
    // states from it.
    const WriteBehind* writeBehind() const { return m_writeBehind; }
    void beforeUse();

    // While one is alive, this connection reads the key as the file holds
    // it: an attached run's writing is not completed first. For reads that
    // depend on no run state (examples, a stored list's rows and order), the
    // run's own writing, and tests that look at what the file holds.
    class AsStored {
    public:
        explicit AsStored(KeyDatabase& db) : m_db(db), m_was(db.m_asStored) {
            db.m_asStored = true;
        }
        ~AsStored() { m_db.m_asStored = m_was; }
        AsStored(const AsStored&) = delete;
        AsStored& operator=(const AsStored&) = delete;

    private:
        KeyDatabase& m_db;
        bool m_was;
    };

    // The lock this key is held with; it outlives the KeyDatabase for as
    // long as the caller keeps it (a compact that closes the key and then
    // puts a new file in its place).
    std::shared_ptr<KeyLock> lock() const { return m_lock; }

    // A transaction that nests: the outermost one commits to the file, inner
    // ones are savepoints. Destroyed without commit(), it rolls back to where
    // it began, so a failed operation leaves the key as it was.
    class Transaction {
    public:
        explicit Transaction(KeyDatabase& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        KeyDatabase& m_db;
        std::string m_name;
        bool m_done = false;
    };

private:
    enum class Use { Create, Open, Check };
    KeyDatabase(std::filesystem::path path, std::shared_ptr<KeyLock> lock,
                std::unique_ptr<SQLite::Database> db);
    static std::unique_ptr<KeyDatabase> openAs(const std::filesystem::path& path, Use use);
    // As openAs, on a copy of the file in memory (openReadOnly).
    static std::unique_ptr<KeyDatabase> openCopyAs(const std::filesystem::path& path, Use use);
    void lockForThisProgram(Use use);
    void checkStoredQueries();
    void refuseForeignShape();

    std::filesystem::path m_path;
    std::shared_ptr<KeyLock> m_lock;  // released after the connection closes
    std::unique_ptr<SQLite::Database> m_db;
    bool m_queriesTrusted = true;
    int m_savepointDepth = 0;
    friend class WriteBehind;  // attaches and detaches itself
    WriteBehind* m_writeBehind = nullptr;
    bool m_asStored = false;
    bool m_readOnly = false;
};

// Throws KeyError for an empty path, which names no key file.
void requireKeyPath(const std::filesystem::path& path);

// KeyDatabase::storedQueryProblems on a raw connection (repair's).
std::vector<std::string> storedQueryProblems(SQLite::Database& db);

// Registers the key's collation and aggregates on a raw connection and
// closes extension loading and ATTACH on it; done for every connection a
// KeyDatabase opens.
void registerKeyFunctions(SQLite::Database& db);

}  // namespace tarsel::keydb
