// The key's tables, their columns and their indexes, written once: a new key
// is created from them, a bulk load drops and rebuilds the indexes they name,
// and a repair reads and rebuilds a damaged key by them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarsel::keydb {

struct ColumnDef {
    const char* name;
    const char* declaration;  // type and constraints, as create table takes them
};

struct IndexDef {
    const char* name;
    const char* column;
    bool unique;
};

struct TableDef {
    const char* name;
    std::span<const ColumnDef>
        columns;  // in the table's order; the first is recno where it has one
    std::span<const IndexDef> indexes;
    // An optional table is in the keys that need it only: a new key is made
    // without it, and a key without it has the schema's shape all the same
    // (key_shape.h); one that has it has it in exactly this shape.
    bool optional = false;
};

// info, subi, link and stored_queries, in creation order, then any
// optional table.
std::span<const TableDef> schemaTables();
// The table of that name (one of schemaTables()).
const TableDef& schemaTable(std::string_view name);

std::string createTableStatement(const TableDef& table);
std::string createIndexStatement(const TableDef& table, const IndexDef& index);
std::string dropIndexStatement(const IndexDef& index);

// Each table's create statement followed by those of its indexes, in
// creation order: a new key's schema (without the optional tables).
std::span<const std::string_view> schemaStatements();

}  // namespace tarsel::keydb
