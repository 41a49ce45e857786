// The key database's own way of reaching the engine (never included outside
// src/keydb): engine errors become KeyError with the engine's message, and
// values and named parameters are bound to a prepared statement, each in one
// place, and so are the exclusive hold on a key's file and the integrity check.
#pragma once

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace tarsel::keydb {

// Runs f, a call into SQLiteCpp; the library's exception leaves as KeyError.
template <typename F>
decltype(auto) engineCall(F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const SQLite::Exception& e) {
        throw KeyError(e.what());
    }
}

// The engine's message for the last failure on connection h.
inline std::string engineMessage(sqlite3* h) { return sqlite3_errmsg(h); }

// Binds v to the positional parameter `index` (1-based) of s.
void bindValue(sqlite3* h, sqlite3_stmt* s, int index, const SqlValue& v);
// Binds each parameter to the ":name" of s that it names; a name s does not
// hold is passed over.
void bindNamed(sqlite3* h, sqlite3_stmt* s, const Params& params);
// The same two for a SQLiteCpp statement: values to its positional
// parameters 1, 2, ...; params by name.
void bindValues(SQLite::Statement& st, const std::vector<SqlValue>& values);
void bindNamed(SQLite::Statement& st, const Params& params);

// The value of a result column, of the kind the engine holds it as.
SqlValue columnValue(const SQLite::Column& c);

// Takes the engine's exclusive lock on db's file, held until the connection
// closes, and leaves the write transaction that took it open. A file another
// connection holds is refused (KeyError) with the "in use" message for key;
// any other engine failure comes back as the engine's message, nothing on
// success.
std::optional<std::string> beginExclusive(SQLite::Database& db, const std::filesystem::path& key);

// The findings of the engine's integrity check of db, at most `limit` of
// them; none when it is sound. A check that cannot run gives its failure as
// the one finding.
std::vector<std::string> integrityProblems(SQLite::Database& db, int limit);

}  // namespace tarsel::keydb
