// An ordered, updatable list of records with a current record: the result of
// a stored query or an ad hoc select over one table.
//
// The list holds only the ordered key values (record numbers) of its rows and
// fetches a row's fields when they are asked for, so a list of a million links
// opens and scrolls at once (the link list reads each question's links the
// first time a position among them is needed). The record count is exact as
// soon as the list is open. Positions count from 0; "no current record" is
// position -1 (an empty list, a move past either end: bof()/eof(), or the
// record just deleted).
//
// The list belongs to the caller and must be destroyed before its
// KeyDatabase. Edits go straight to the table; the list's order is the order
// of the last (re)query: an added row is appended at the end, and an edited
// row keeps its place, until requery(). Rows that other statements add or
// delete show after requery(); until then a row deleted elsewhere reads as
// empty (rowAt) or fails ("Record is deleted").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keydb/key_database.h"

namespace tarsel::keydb {

// One column's value assigned by add() or edit().
struct FieldValue {
    std::string name;
    SqlValue value;
};

class RecordList {
public:
    // The select query `name` of the key: subset (of table subi), qstset and
    // solset (info) or lnkset (link), keyed by recno. Other queries are
    // refused; bq_retrieve is read once through KeyDatabase::openQuery.
    static std::unique_ptr<RecordList> openQuery(KeyDatabase& db, std::string_view name,
                                                 const Params& params = {});
    // An ad hoc ordered select over `table`, whose rows are identified by the
    // integer column `keyColumn` ("recno"; "srn" for the linking table).
    // `select` must return keyColumn as one of its columns.
    static std::unique_ptr<RecordList> openSelect(KeyDatabase& db, std::string table,
                                                  std::string keyColumn, std::string select,
                                                  std::vector<SqlValue> values = {});

    ~RecordList();

    int recordCount() const;
    bool bof() const;      // before the first record (or the list is empty)
    bool eof() const;      // after the last record (or the list is empty)
    int position() const;  // -1 when there is no current record

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // Makes `pos` current; out of range means bof (pos < 0) or eof.
    void moveTo(int pos);

    // The current record's key; a bookmark restores it as the current record.
    using Bookmark = std::int64_t;
    Bookmark bookmark() const;
    // false when the record is no longer in the list (then nothing moves).
    bool setBookmark(Bookmark b);

    // Fields of the current record (throws KeyError when there is none).
    // The fields are the columns of the list's table, in table order.
    std::int64_t key() const;
    std::vector<std::string> columnNames() const;
    SqlValue field(std::string_view column) const;
    std::int64_t intField(std::string_view column) const;  // NULL reads as 0
    std::string textField(std::string_view column) const;  // NULL reads as ""
    Blob blobField(std::string_view column) const;         // NULL reads as empty

    // Fields of the record at `pos` without moving (for painting a grid page);
    // empty when pos is outside the list.
    std::vector<SqlValue> rowAt(int pos) const;

    // Adds a row to the table and makes it current; returns its key.
    std::int64_t add(const std::vector<FieldValue>& fields);
    // Changes fields of the current record.
    void edit(const std::vector<FieldValue>& fields);
    // Deletes the current record; the list then has no current record
    // until the next move.
    void deleteCurrent();

    // Runs the select again; the first record becomes current.
    void requery();

private:
    struct Impl;
    explicit RecordList(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tarsel::keydb
