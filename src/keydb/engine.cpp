#include "keydb/engine.h"

#include <SQLiteCpp/Database.h>

#include <type_traits>
#include <variant>

#include "keydb/key_lock.h"

namespace tarsel::keydb {

void bindValue(sqlite3* h, sqlite3_stmt* s, int index, const SqlValue& v) {
    int rc = std::visit(
        [&](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            // The branches are chosen at compile time, so each alternative of the variant compiles
            // only the bind call that fits its type; the last branch takes the blob.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return sqlite3_bind_null(s, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(s, index, x);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(s, index, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // SQLITE_TRANSIENT makes the engine copy the bytes, so v may go away before s is
                // stepped. The explicit length keeps text with zero bytes inside whole.
                return sqlite3_bind_text(s, index, x.data(), static_cast<int>(x.size()),
                                         SQLITE_TRANSIENT);
            } else {
                return sqlite3_bind_blob(s, index, x.data(), static_cast<int>(x.size()),
                                         SQLITE_TRANSIENT);
            }
        },
        v);
    // The message is fetched at once, because a later call on h may replace it.
    if (rc != SQLITE_OK) throw KeyError(engineMessage(h));
}

void bindValues(SQLite::Statement& st, const std::vector<SqlValue>& values) {
    engineCall([&] {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Parameters count from 1: values[0] goes to parameter 1, values[1] to parameter 2.
            const int idx = static_cast<int>(i + 1);
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    // A bind with only an index sets NULL. A blob needs its own branch because it
                    // is passed as pointer and size.
                    if constexpr (std::is_same_v<T, std::monostate>) {
                        st.bind(idx);
                    } else if constexpr (std::is_same_v<T, Blob>) {
                        st.bind(idx, x.data(), static_cast<int>(x.size()));
                    } else {
                        st.bind(idx, x);
                    }
                },
                values[i]);
        }
    });
}

void bindNamed(SQLite::Statement& st, const Params& params) {
    engineCall([&] {
        for (const Param& p : params) {
            const int idx = st.getIndex((":" + p.name).c_str());
            // getIndex gives 0 for a name the statement lacks, so one parameter list can serve
            // statements that use only some of it.
            if (idx > 0) st.bind(idx, static_cast<int64_t>(p.value));
        }
    });
}

void bindNamed(sqlite3* h, sqlite3_stmt* s, const Params& params) {
    for (const Param& p : params) {
        int idx = sqlite3_bind_parameter_index(s, (":" + p.name).c_str());
        if (idx > 0 && sqlite3_bind_int64(s, idx, p.value) != SQLITE_OK)
            throw KeyError(engineMessage(h));
    }
}

SqlValue columnValue(const SQLite::Column& c) {
    // The stored type decides which getter runs, so an integer 5 stays an integer and the text "5"
    // stays text. NULL falls to the default and becomes monostate.
    switch (c.getType()) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(c.getInt64());
        case SQLITE_FLOAT:
            return c.getDouble();
        case SQLITE_TEXT:
            return c.getString();
        case SQLITE_BLOB: {
            const auto* p = static_cast<const unsigned char*>(c.getBlob());
            return Blob(p, p + c.getBytes());
        }
        default:
            return std::monostate{};
    }
}

std::optional<std::string> beginExclusive(SQLite::Database& db, const std::filesystem::path& key) {
    // With no waiting time, a file held elsewhere is reported at once.
    sqlite3_busy_timeout(db.getHandle(), 0);
    try {
        // The mode is set before the transaction begins, so that the lock it takes is kept even
        // after that transaction ends.
        db.exec("pragma locking_mode = exclusive");
        // Taking a write lock now holds the file until the connection closes.
        db.exec("begin exclusive");
    } catch (const SQLite::Exception& e) {
        // Only these two codes mean that someone else holds the file; other failures are returned,
        // which leaves the decision to the caller.
        if (e.getErrorCode() == SQLITE_BUSY || e.getErrorCode() == SQLITE_LOCKED)
            throw KeyError(inUseMessage(key));
        return std::string(e.what());
    }
    return std::nullopt;
}

std::vector<std::string> integrityProblems(SQLite::Database& db, int limit) {
    std::vector<std::string> out;
    try {
        SQLite::Statement st(db, "pragma integrity_check(" + std::to_string(limit) + ")");
        while (st.executeStep()) {
            std::string line = st.getColumn(0).getString();
            // A sound database yields the single row "ok", which is dropped so that an empty list
            // means no problems.
            if (line != "ok") out.push_back(line);
        }
    } catch (const SQLite::Exception& e) {
        // A failure part way through is added after the findings already collected.
        out.push_back(e.what());
    }
    return out;
}

}  // namespace tarsel::keydb
