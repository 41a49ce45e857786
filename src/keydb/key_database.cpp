#include "keydb/key_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "keydb/engine.h"
#include "keydb/import_leftovers.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"
#include "keydb/key_shape.h"
#include "keydb/read_only_key.h"
#include "keydb/schema.h"
#include "keydb/stdevp.h"
#include "keydb/stored_queries.h"
#include "keydb/write_behind.h"

namespace tarsel::keydb {

namespace {

// --- collation and aggregates -------------------------------------------

int collateIcu(void* arg, int len1, const void* s1, int len2, const void* s2) {
    auto* coll = static_cast<UCollator*>(arg);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(coll, static_cast<const char*>(s1), len1,
                                          static_cast<const char*>(s2), len2, &status);
    if (U_FAILURE(status)) {
        // Not valid UTF-8: fall back to byte order so sorting stays total.
        int c = std::memcmp(s1, s2, static_cast<size_t>(std::min(len1, len2)));
        return c != 0 ? c : len1 - len2;
    }
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

void destroyCollator(void* arg) { ucol_close(static_cast<UCollator*>(arg)); }

// Population standard deviation (divisor n). Sums are kept exactly for
// integer input, so equal multisets of counts give bit-identical results
// whatever order the rows arrive in.
struct StdevpState {
    long double n;
    long double sum;
    long double sumSq;
};

// SQLite's aggregate context is only 8-byte aligned, too little for long
// double, so the state is copied in and out rather than accessed in place.
void stdevpStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    void* mem = sqlite3_aggregate_context(ctx, sizeof(StdevpState));
    if (!mem) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    StdevpState st;
    std::memcpy(&st, mem, sizeof st);
    long double x = sqlite3_value_double(argv[0]);
    st.n += 1;
    st.sum += x;
    st.sumSq += x * x;
    std::memcpy(mem, &st, sizeof st);
}

void stdevpFinal(sqlite3_context* ctx) {
    void* mem = sqlite3_aggregate_context(ctx, 0);
    StdevpState st{};
    if (mem) std::memcpy(&st, mem, sizeof st);
    if (st.n == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, stdevpOf(st.n, st.sum, st.sumSq));
}

// --- statement helpers ----------------------------------------------------

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

bool onlyBlanks(const char* from, const char* end) {
    return std::all_of(from, end,
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Runs every statement of `sql`; `bind(stmt, last)` is called for each
// prepared one before it runs, `last` telling whether only blanks follow it.
// Returns the rows affected by the last statement: 0 for one that writes no
// row of a table (create, drop), whose count the engine would leave at that
// of an earlier statement.
template <typename BindFn>
int runStatements(sqlite3* h, std::string_view sql, BindFn bind) {
    const char* p = sql.data();
    const char* end = sql.data() + sql.size();
    int changes = 0;
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(h, p, static_cast<int>(end - p), &raw, &tail) != SQLITE_OK)
            throw KeyError(engineMessage(h));
        StmtPtr stmt(raw);
        p = tail;
        if (!stmt) continue;  // only white space or a comment remained
        bind(stmt.get(), onlyBlanks(tail, end));
        const sqlite3_int64 totalBefore = sqlite3_total_changes64(h);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) throw KeyError(engineMessage(h));
        changes = sqlite3_total_changes64(h) != totalBefore ? sqlite3_changes(h) : 0;
    }
    return changes;
}

// Whether `sql` holds more than one statement (a trailing comment counts).
bool severalStatements(sqlite3* h, std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(h, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
        throw KeyError(engineMessage(h));
    StmtPtr stmt(raw);
    return !onlyBlanks(tail, sql.data() + sql.size());
}

std::vector<std::string> splitParams(std::string_view list) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : list) {
        if (c == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string readOnlyMessage(const std::filesystem::path& key) {
    return "The key file " + key.string() + " is read-only";
}

std::unique_ptr<SQLite::Database> openConnection(const std::filesystem::path& path, int flags) {
    return engineCall([&] { return std::make_unique<SQLite::Database>(path.string(), flags); });
}

}  // namespace

void registerKeyFunctions(SQLite::Database& db) {
    sqlite3* h = db.getHandle();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* coll = ucol_open("", &status);
    if (U_FAILURE(status)) throw KeyError(std::string("ICU collator: ") + u_errorName(status));
    // Secondary strength: letter case is ignored, accents are not. Digits
    // sort by their value, so "2 nerved" comes before "10-12 nerved". Only
    // the order changes: the collation is named in query texts alone, never
    // in an index, so no key file holds anything built on the old order.
    ucol_setStrength(coll, UCOL_SECONDARY);
    ucol_setAttribute(coll, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) {
        ucol_close(coll);
        throw KeyError(std::string("ICU collator: ") + u_errorName(status));
    }
    std::string name(kTextCollation);
    if (sqlite3_create_collation_v2(h, name.c_str(), SQLITE_UTF8, coll, collateIcu,
                                    destroyCollator) != SQLITE_OK) {
        ucol_close(coll);
        throw KeyError(engineMessage(h));
    }
    if (sqlite3_create_function_v2(h, "stdevp", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   nullptr, stdevpStep, stdevpFinal, nullptr) != SQLITE_OK)
        throw KeyError(engineMessage(h));
    // A key's statements reach no other file and load no code, and what a
    // file's schema defines may call only the engine's harmless functions.
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
}

KeyDatabase::KeyDatabase(std::filesystem::path path, std::shared_ptr<KeyLock> lock,
                         std::unique_ptr<SQLite::Database> db)
    : m_path(std::move(path)), m_lock(std::move(lock)), m_db(std::move(db)) {}

KeyDatabase::~KeyDatabase() = default;

void KeyDatabase::lockForThisProgram(Use use) {
    if (std::optional<std::string> error = beginExclusive(*m_db, m_path)) throw KeyError(*error);
    // A database that is no key is refused before anything is written to it
    // (switching to WAL rewrites the file header).
    try {
        if (use == Use::Open) checkStoredQueries();
        // The mark goes into the file's header while it is still written in
        // place, before any write-ahead log: a work file that a killed
        // import leaves carries it, and nothing else is taken for one.
        if (use == Use::Create)
            m_db->exec("pragma application_id = " + std::to_string(kKeyFileMark));
        m_db->exec("commit");
        if (use == Use::Check) return;
        m_db->exec("pragma journal_mode = wal");
        m_db->exec("pragma foreign_keys = off");
    } catch (const SQLite::Exception& e) {
        m_db->tryExec("rollback");
        throw KeyError(e.what());
    } catch (...) {
        m_db->tryExec("rollback");
        throw;
    }
}

void requireKeyPath(const std::filesystem::path& path) {
    // The engine takes an empty name for a private temporary database.
    if (path.empty()) throw KeyError("No key file given: the path is empty");
}

std::unique_ptr<KeyDatabase> KeyDatabase::create(const std::filesystem::path& path) {
    requireKeyPath(path);
    std::shared_ptr<KeyLock> lock = KeyLock::acquire(path);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) throw KeyError("File already exists: " + path.string());
    auto conn = openConnection(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    std::unique_ptr<KeyDatabase> db(new KeyDatabase(path, std::move(lock), std::move(conn)));
    registerKeyFunctions(*db->m_db);
    db->lockForThisProgram(Use::Create);
    Transaction tx(*db);
    for (std::string_view stmt : schemaStatements()) db->exec(stmt);
    for (const StoredQueryDef& q : storedQueryDefs()) {
        db->exec("insert into stored_queries (name, params, text) values (?, ?, ?)",
                 {std::string(q.name), std::string(q.params), std::string(q.text)});
    }
    tx.commit();
    return db;
}

std::unique_ptr<KeyDatabase> KeyDatabase::openAs(const std::filesystem::path& path, Use use) {
    requireKeyPath(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw KeyError("File not found: " + path.string());
    // The engine opens a file it may not write read-only, and the first write
    // (the switch to WAL) then fails as a "disk I/O error". A run writes to
    // its key from Start on; openReadOnly() is for such a key.
    if (keyFileIsReadOnly(path)) throw KeyError(readOnlyMessage(path));
    std::shared_ptr<KeyLock> lock = KeyLock::acquire(path);
    auto conn = openConnection(path, SQLite::OPEN_READWRITE);
    if (sqlite3_db_readonly(conn->getHandle(), "main") == 1) throw KeyError(readOnlyMessage(path));
    std::unique_ptr<KeyDatabase> db(new KeyDatabase(path, std::move(lock), std::move(conn)));
    registerKeyFunctions(*db->m_db);
    db->lockForThisProgram(use);
    db->m_queriesTrusted = use != Use::Check;
    return db;
}

std::unique_ptr<KeyDatabase> KeyDatabase::open(const std::filesystem::path& path) {
    std::unique_ptr<KeyDatabase> db = openAs(path, Use::Open);
    db->dropScratchTables();
    removeImportLeftovers(path.parent_path());
    return db;
}

std::unique_ptr<KeyDatabase> KeyDatabase::openCopyAs(const std::filesystem::path& path, Use use) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw KeyError("File not found: " + path.string());
    std::unique_ptr<KeyDatabase> db(new KeyDatabase(path, nullptr, copyKeyIntoMemory(path)));
    db->m_readOnly = true;
    registerKeyFunctions(*db->m_db);
    db->lockForThisProgram(use);
    db->m_queriesTrusted = use != Use::Check;
    return db;
}

std::unique_ptr<KeyDatabase> KeyDatabase::openReadOnly(const std::filesystem::path& path) {
    std::unique_ptr<KeyDatabase> db = openCopyAs(path, Use::Open);
    db->dropScratchTables();
    return db;
}

std::unique_ptr<KeyDatabase> KeyDatabase::openToRead(const std::filesystem::path& path) {
    return keyFileIsReadOnly(path) ? openReadOnly(path) : open(path);
}

std::unique_ptr<KeyDatabase> KeyDatabase::openForCheck(const std::filesystem::path& path) {
    // A check only reads: a key that cannot be written is checked in a copy.
    if (keyFileIsReadOnly(path)) return openCopyAs(path, Use::Check);
    return openAs(path, Use::Check);
}

std::vector<std::string> KeyDatabase::storedQueryProblems() const {
    return keydb::storedQueryProblems(*m_db);
}

std::vector<std::string> storedQueryProblems(SQLite::Database& db) {
    std::vector<std::string> problems;
    std::map<std::string, std::pair<std::string, std::string>> stored;
    if (db.tableExists("stored_queries")) {
        SQLite::Statement st(db, "select name, params, text from stored_queries");
        while (st.executeStep())
            stored[st.getColumn(0).getString()] = {st.getColumn(1).getString(),
                                                   st.getColumn(2).getString()};
    }
    for (const StoredQueryDef& q : storedQueryDefs()) {
        auto it = stored.find(std::string(q.name));
        if (it == stored.end())
            problems.push_back("stored query '" + std::string(q.name) + "' not found");
        else if (queryOrigin(q.name, it->second.first, it->second.second) == QueryOrigin::Foreign)
            problems.push_back("stored query '" + std::string(q.name) + "' is not this program's");
    }
    return problems;
}

std::vector<std::string> KeyDatabase::integrityProblems(int limit) const {
    return keydb::integrityProblems(*m_db, limit);
}

void KeyDatabase::refuseForeignShape() {
    const std::vector<std::string> differences = shapeDifferences(*m_db);
    if (differences.empty()) return;
    if (!tableExists("stored_queries"))
        throw KeyError(m_path.string() + " is not a key: it has no stored queries");
    throw KeyError("The key " + m_path.string() + " is refused: " + differences.front() +
                   " (Repair rebuilds the key in this program's shape)");
}

void KeyDatabase::checkStoredQueries() {
    // Nothing of a file of another shape is read: a view in a table's
    // place, a generated column or an index expression would run.
    refuseForeignShape();
    if (!tableExists("stored_queries"))
        throw KeyError(m_path.string() + " is not a key: it has no stored queries");
    const std::vector<std::string> problems = engineCall([&] { return storedQueryProblems(); });
    for (const std::string& p : problems) {
        if (p.ends_with("not found")) throw KeyError(m_path.string() + " is not a key: " + p);
        throw KeyError("The key " + m_path.string() + " is refused: its " + p +
                       " (Repair puts this program's stored queries back)");
    }
    // Texts of an earlier version of the program are brought up to date.
    for (const StoredQueryDef& q : storedQueryDefs()) {
        exec(
            "update stored_queries set params = ?, text = ? where name = ? and "
            "(params <> ? or text <> ?)",
            {std::string(q.params), std::string(q.text), std::string(q.name), std::string(q.params),
             std::string(q.text)});
    }
}

namespace {

struct StoredQuery {
    std::string text;
    std::string params;
};

// Text and declared parameters of stored query `name`; throws when the key
// lacks it.
StoredQuery storedQuery(sqlite3* h, std::string_view name) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(h, "select text, params from stored_queries where name = ?", -1, &raw,
                           nullptr) != SQLITE_OK)
        throw KeyError(engineMessage(h));
    StmtPtr st(raw);
    sqlite3_bind_text(raw, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW)
        return {reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                reinterpret_cast<const char*>(sqlite3_column_text(raw, 1))};
    if (rc != SQLITE_DONE) throw KeyError(engineMessage(h));
    throw KeyError("Stored query '" + std::string(name) + "' not found");
}

void checkParams(std::string_view name, const StoredQuery& query, const Params& params) {
    std::vector<std::string> declared = splitParams(query.params);
    for (const Param& p : params) {
        if (std::find(declared.begin(), declared.end(), p.name) == declared.end())
            throw KeyError("Stored query '" + std::string(name) + "' has no parameter '" + p.name +
                           "'");
    }
    for (const std::string& d : declared) {
        bool given =
            std::any_of(params.begin(), params.end(), [&](const Param& p) { return p.name == d; });
        if (!given)
            throw KeyError("Stored query '" + std::string(name) + "': parameter '" + d +
                           "' not set");
    }
}

}  // namespace

std::string KeyDatabase::queryText(std::string_view name) const {
    return storedQuery(m_db->getHandle(), name).text;
}

int KeyDatabase::runQuery(std::string_view name, const Params& params) {
    if (!m_queriesTrusted) throw KeyError("The key's stored queries were not checked");
    beforeUse();
    sqlite3* h = m_db->getHandle();
    const StoredQuery query = storedQuery(h, name);
    checkParams(name, query, params);
    const std::string& text = query.text;
    // A query of several statements lands whole or not at all.
    std::optional<Transaction> tx;
    if (severalStatements(h, text)) tx.emplace(*this);
    int changes = runStatements(h, text, [&](sqlite3_stmt* s, bool) { bindNamed(h, s, params); });
    if (tx) tx->commit();
    return changes;
}

std::unique_ptr<SQLite::Statement> KeyDatabase::openQuery(std::string_view name,
                                                          const Params& params) {
    if (!m_queriesTrusted) throw KeyError("The key's stored queries were not checked");
    beforeUse();
    const StoredQuery query = storedQuery(m_db->getHandle(), name);
    checkParams(name, query, params);
    auto st = engineCall([&] { return std::make_unique<SQLite::Statement>(*m_db, query.text); });
    bindNamed(*st, params);
    return st;
}

int KeyDatabase::exec(std::string_view sql, const std::vector<SqlValue>& values) {
    beforeUse();
    sqlite3* h = m_db->getHandle();
    size_t next = 0;
    std::optional<Transaction> tx;
    if (severalStatements(h, sql)) tx.emplace(*this);
    // The counts are checked before a statement runs, so a wrong count
    // applies nothing.
    int changes = runStatements(h, sql, [&](sqlite3_stmt* s, bool last) {
        int n = sqlite3_bind_parameter_count(s);
        for (int i = 1; i <= n; ++i) {
            if (next >= values.size()) throw KeyError("Too few values for statement");
            bindValue(h, s, i, values[next++]);
        }
        if (last && next != values.size()) throw KeyError("Too many values for statement");
    });
    // Only a trailing comment gets here with values left, and that counts as
    // several statements: the transaction undoes them.
    if (next != values.size()) throw KeyError("Too many values for statement");
    if (tx) tx->commit();
    return changes;
}

std::unique_ptr<SQLite::Statement> KeyDatabase::prepare(std::string_view sql,
                                                        const std::vector<SqlValue>& values) {
    beforeUse();
    auto st =
        engineCall([&] { return std::make_unique<SQLite::Statement>(*m_db, std::string(sql)); });
    bindValues(*st, values);
    return st;
}

Cursor KeyDatabase::selectQuery(std::string_view name, const Params& params) {
    return Cursor(openQuery(name, params));
}

Cursor KeyDatabase::select(std::string_view sql, const std::vector<SqlValue>& values) {
    return Cursor(prepare(sql, values));
}

std::int64_t KeyDatabase::scalar(std::string_view sql, const std::vector<SqlValue>& values,
                                 std::int64_t fallback) {
    auto st = prepare(sql, values);
    return engineCall([&]() -> std::int64_t {
        if (!st->executeStep()) return fallback;
        return st->getColumn(0).getInt64();
    });
}

std::int64_t KeyDatabase::lastInsertRowid() const { return m_db->getLastInsertRowid(); }

std::int64_t KeyDatabase::changeCount() const { return sqlite3_total_changes64(m_db->getHandle()); }

void KeyDatabase::beforeUse() {
    if (!m_writeBehind || m_asStored) return;
    // The writing's own statements do not complete it again.
    AsStored writing(*this);
    m_writeBehind->complete();
}

bool KeyDatabase::tableExists(std::string_view name) const {
    return m_db->tableExists(std::string(name));
}

std::vector<std::string> KeyDatabase::tableNames() const {
    std::vector<std::string> names;
    SQLite::Statement st(*m_db,
                         "select name from sqlite_schema where type = 'table' and "
                         "name not like 'sqlite!_%' escape '!' order by rowid");
    while (st.executeStep()) names.push_back(st.getColumn(0).getString());
    return names;
}

void KeyDatabase::dropScratchTables() {
    static constexpr std::pair<std::string_view, std::string_view> kScratch[] = {
        {"tmp1", "deltmp1"}, {"tmp2", "deltmp2"}, {"tmp3", "deltmp3"}};
    for (const std::string& t : tableNames()) {
        for (auto [table, query] : kScratch) {
            if (t == table) runQuery(query);
        }
    }
}

KeyDatabase::Transaction::Transaction(KeyDatabase& db) : m_db(db) {
    m_db.beforeUse();
    m_name = "tx" + std::to_string(++m_db.m_savepointDepth);
    try {
        m_db.m_db->exec("savepoint " + m_name);
    } catch (const SQLite::Exception& e) {
        --m_db.m_savepointDepth;
        throw KeyError(e.what());
    }
}

KeyDatabase::Transaction::~Transaction() {
    if (!m_done) {
        m_db.m_db->tryExec("rollback to " + m_name);
        m_db.m_db->tryExec("release " + m_name);
        --m_db.m_savepointDepth;
    }
}

void KeyDatabase::Transaction::commit() {
    if (m_done) return;
    engineCall([&] { m_db.m_db->exec("release " + m_name); });
    m_done = true;
    --m_db.m_savepointDepth;
}

}  // namespace tarsel::keydb
