/*
 * Wraps one prepared statement as a forward-only row reader. next() has to return true before a
 * value is read; reads by name first turn the name into an index and then go through the read by
 * index, so both forms convert alike.
 */
#include "keydb/cursor.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "keydb/engine.h"

namespace tarsel::keydb {

// The constructor, moves and destructor are defined here because the header only forward-declares
// SQLite::Statement, which unique_ptr must see complete to delete.
Cursor::Cursor(std::unique_ptr<SQLite::Statement> statement) : m_statement(std::move(statement)) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

bool Cursor::next() {
    return engineCall([&] { return m_statement->executeStep(); });
}

int Cursor::columnCount() const { return m_statement->getColumnCount(); }

int Cursor::indexOf(std::string_view column) const {
    // The copy into a string supplies the terminating zero that a string_view lacks. A name the
    // result does not have throws, and leaves as KeyError.
    return engineCall([&] { return m_statement->getColumnIndex(std::string(column).c_str()); });
}

bool Cursor::isNull(int column) const {
    return engineCall([&] { return m_statement->isColumnNull(column); });
}
bool Cursor::isNull(std::string_view column) const { return isNull(indexOf(column)); }

std::int64_t Cursor::integer(int column) const {
    return engineCall([&] { return m_statement->getColumn(column).getInt64(); });
}
std::int64_t Cursor::integer(std::string_view column) const { return integer(indexOf(column)); }

double Cursor::real(int column) const {
    return engineCall([&] { return m_statement->getColumn(column).getDouble(); });
}
double Cursor::real(std::string_view column) const { return real(indexOf(column)); }

std::string Cursor::text(int column) const {
    return engineCall([&] { return m_statement->getColumn(column).getString(); });
}
std::string Cursor::text(std::string_view column) const { return text(indexOf(column)); }

Blob Cursor::blob(int column) const {
    return engineCall([&] {
        const SQLite::Column c = m_statement->getColumn(column);
        const auto* p = static_cast<const unsigned char*>(c.getBlob());
        // The engine gives a null pointer for NULL and for a zero-length blob, so both become an
        // empty Blob. The bytes are copied because the engine's pointer is good only until the
        // next step.
        return p == nullptr ? Blob() : Blob(p, p + c.getBytes());
    });
}
Blob Cursor::blob(std::string_view column) const { return blob(indexOf(column)); }

std::int64_t Cursor::bytes(std::string_view column) const {
    return m_statement->getColumn(indexOf(column)).getBytes();
}

}  // namespace tarsel::keydb
