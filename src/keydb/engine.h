// The key database's own way of reaching the engine (never included outside
// src/keydb): engine errors become KeyError with the engine's message, and
// values and named parameters are bound to a prepared statement, each in one
// place.
#pragma once

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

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

}  // namespace tarsel::keydb
