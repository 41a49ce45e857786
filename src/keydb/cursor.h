// A Cursor steps through the rows of one select (an ad hoc statement or a
// stored query) for callers outside the key database: it hands out the
// current row's values by column index (0-based) or name, converted as the
// engine converts them (a NULL reads as 0, "" or an empty blob), and turns
// every engine error, while stepping or reading, into KeyError.
//
// A Cursor owns its prepared statement and borrows the KeyDatabase, which
// must outlive it. A value is read from the current row only: after next()
// returned false there is none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Statement;
}

namespace tarsel::keydb {

using Blob = std::vector<unsigned char>;

class Cursor {
public:
    // For the key database's own use: KeyDatabase::select() makes cursors.
    explicit Cursor(std::unique_ptr<SQLite::Statement> statement);
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    ~Cursor();

    // Moves to the next row; false when there is none.
    bool next();

    int columnCount() const;
    bool isNull(int column) const;
    bool isNull(std::string_view column) const;
    std::int64_t integer(int column) const;
    std::int64_t integer(std::string_view column) const;
    double real(int column) const;
    double real(std::string_view column) const;
    std::string text(int column) const;
    std::string text(std::string_view column) const;
    Blob blob(int column) const;
    Blob blob(std::string_view column) const;
    // The size in bytes of a text or blob value, without copying it.
    std::int64_t bytes(std::string_view column) const;

private:
    int indexOf(std::string_view column) const;

    std::unique_ptr<SQLite::Statement> m_statement;
};

}  // namespace tarsel::keydb
