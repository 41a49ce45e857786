/*
 * Describes the key's tables as constant arrays and builds the SQL that creates them from those
 * arrays. Each TableDef points at the column and index arrays above it, and the statement builders
 * turn one definition into text. Lookup by name covers the required and the optional tables, while
 * schemaStatements covers only the required ones.
 */
#include "keydb/schema.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace tarsel::keydb {

namespace {

// Booleans are stored as -1 (true) and 0 (false). Text limits count
// characters, which is what SQLite's length() measures on text.
constexpr std::array<ColumnDef, 5> kInfoColumns = {{
    {"recno", "integer primary key autoincrement"},
    {"which", "integer not null default 0 check (which in (0, -1))"},
    {"title", "text check (title is null or length(title) <= 40)"},
    {"answ1", "integer not null default 0"},
    {"answ2", "integer not null default 0"},
}};
constexpr std::array<IndexDef, 2> kInfoIndexes = {{
    {"info_recno", "recno", true},
    {"info_title", "title", false},
}};

constexpr std::array<ColumnDef, 6> kSubiColumns = {{
    {"recno", "integer primary key autoincrement"},
    {"subno", "integer not null default 0"},
    {"lnkgo", "integer not null default 0"},
    {"lnkno", "integer not null default 0"},
    {"text", "text check (text is null or length(text) <= 255)"},
    {"pict", "blob"},
}};
constexpr std::array<IndexDef, 4> kSubiIndexes = {{
    {"subi_recno", "recno", true},
    {"subi_subno", "subno", false},
    {"subi_text", "text", false},
    {"subi_lnkno", "lnkno", false},
}};

// The check on tof makes a write outside 0 to 255 fail, so 255 is accepted and 256 is an error
// from the engine.
constexpr std::array<ColumnDef, 5> kLinkColumns = {{
    {"recno", "integer primary key autoincrement"},
    {"qst", "integer not null default 0"},
    {"sub", "integer not null default 0"},
    {"sol", "integer not null default 0"},
    {"tof", "integer not null default 0 check (tof between 0 and 255)"},
}};
constexpr std::array<IndexDef, 4> kLinkIndexes = {{
    {"link_qst", "qst", false},
    {"link_sub", "sub", false},
    {"link_sol", "sol", false},
    {"link_tof", "tof", false},
}};

// No index is listed for this table because SQLite makes its own for a text primary key.
constexpr std::array<ColumnDef, 3> kStoredQueryColumns = {{
    {"name", "text primary key"},
    {"params", "text not null default ''"},
    {"text", "text not null"},
}};

// The order here is the order of creation. The spans refer to the arrays above without copying
// them, so those arrays need static storage.
constexpr std::array<TableDef, 4> kTables = {{
    {"info", kInfoColumns, kInfoIndexes},
    {"subi", kSubiColumns, kSubiIndexes},
    {"link", kLinkColumns, kLinkIndexes},
    {"stored_queries", kStoredQueryColumns, {}},
}};

constexpr std::array<ColumnDef, 4> kExampleRangeColumns = {{
    {"recno", "integer primary key"},
    {"qst", "integer not null"},
    {"lo", "real"},
    {"hi", "real"},
}};
constexpr std::array<IndexDef, 1> kExampleRangeIndexes = {{
    {"example_range_qst", "qst", false},
}};

// run_steps.cpp names these columns in its select and insert texts, so a renamed column must be
// changed there too. undone has no check like that of which: it is written as 1 or 0, and any
// nonzero value reads as true.
constexpr std::array<ColumnDef, 5> kRunStepColumns = {{
    {"position", "integer primary key"},
    {"kind", "integer not null"},
    {"question", "integer not null"},
    {"example", "integer not null"},
    {"undone", "integer not null default 0"},
}};

constexpr std::array<TableDef, 2> kOptionalTables = {{
    {kExampleRangeTable, kExampleRangeColumns, kExampleRangeIndexes},
    {kRunStepTable, kRunStepColumns, {}},
}};

}  // namespace

std::span<const TableDef> schemaTables() { return kTables; }

std::span<const TableDef> optionalTables() { return kOptionalTables; }

// Names are compared exactly, including case. An unknown name counts as a programming error and
// throws std::logic_error, not KeyError; the reference returned stays valid for the whole program.
const TableDef& schemaTable(std::string_view name) {
    for (const TableDef& t : kTables)
        if (name == t.name) return t;
    for (const TableDef& t : kOptionalTables)
        if (name == t.name) return t;
    throw std::logic_error("no table " + std::string(name) + " in the key's schema");
}

// Columns are joined in array order, so run_step starts as "create table run_step ( position
// integer primary key, kind integer not null". Names and declarations go in unquoted, so they must
// be valid SQL as they stand.
std::string createTableStatement(const TableDef& table) {
    std::string sql = std::string("create table ") + table.name + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) sql += ',';
        sql += std::string(" ") + table.columns[i].name + " " + table.columns[i].declaration;
    }
    return sql + ")";
}

// For link_tof this gives "create index link_tof on link (tof)", and for info_recno "create unique
// index info_recno on info (recno)".
std::string createIndexStatement(const TableDef& table, const IndexDef& index) {
    return std::string(index.unique ? "create unique index " : "create index ") + index.name +
           " on " + table.name + " (" + index.column + ")";
}

// SQLite index names are unique within a database, so the table need not be named.
std::string dropIndexStatement(const IndexDef& index) {
    return std::string("drop index ") + index.name;
}

std::span<const std::string_view> schemaStatements() {
    // Built once, on the first call. A table always comes before its indexes, which cannot be
    // created without it: info gives three statements, so the fourth creates subi.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (const TableDef& t : kTables) {
            out.push_back(createTableStatement(t));
            for (const IndexDef& i : t.indexes) out.push_back(createIndexStatement(t, i));
        }
        return out;
    }();
    // The views point into texts, which must therefore be initialized first and never change. Both
    // are static, so the returned span outlives the call.
    static const std::vector<std::string_view> views(texts.begin(), texts.end());
    return views;
}

}  // namespace tarsel::keydb
