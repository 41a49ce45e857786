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
};

// info, subi, link and stored_queries, in creation order.
std::span<const TableDef> schemaTables();

// The tables of the program's own that a key holds only when it needs them;
// a key without them is whole. example_range: the bounds of the range of
// values each example of a numeric question stands for (recno is the
// example's, qst its question's; lo is included and hi excluded, null for
// no bound). It exists only in keys that have numeric questions. The key's
// shape check (key_shape.h) takes them from here: a key without one has the
// schema's shape all the same, one with it has it in exactly this shape.
//
// run_step: the steps of the identification run since its Start, so that
// one can be taken back (keydb/run_steps.h). It exists only in keys that
// have been run since.
std::span<const TableDef> optionalTables();
inline constexpr const char* kExampleRangeTable = "example_range";
inline constexpr const char* kRunStepTable = "run_step";

// The table of that name (one of schemaTables() or optionalTables()).
const TableDef& schemaTable(std::string_view name);

std::string createTableStatement(const TableDef& table);
std::string createIndexStatement(const TableDef& table, const IndexDef& index);
std::string dropIndexStatement(const IndexDef& index);

// Each table's create statement followed by those of its indexes, in
// creation order: a new key's schema (without the optional tables).
std::span<const std::string_view> schemaStatements();

}  // namespace tarsel::keydb
