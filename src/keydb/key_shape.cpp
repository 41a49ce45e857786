#include "keydb/key_shape.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <map>

#include "keydb/engine.h"
#include "keydb/schema.h"

namespace tarsel::keydb {

namespace {

// One row of a schema table.
struct SchemaEntry {
    std::string type;  // table, index, view, trigger
    std::string name;
    std::string table;  // the table an index or trigger is on; a table's own name
    std::string sql;    // empty for the engine's own indexes (unique, primary key)
};

// One column as the engine describes a table.
struct ColumnShape {
    std::string name, type, defaultValue;
    bool notNull = false;
    int primaryKey = 0;
    int hidden = 0;  // 2, 3: a generated column
    bool operator==(const ColumnShape&) const = default;
};

constexpr const char* kScratchTables[] = {"tmp1", "tmp2", "tmp3"};

bool isScratchTable(const std::string& name) {
    return std::find(std::begin(kScratchTables), std::end(kScratchTables), name) !=
           std::end(kScratchTables);
}

// A scratch table an interrupted operation left, or one of its indexes: a
// plain table (no virtual one) or index, which opening drops unread.
bool isScratch(const SchemaEntry& e) {
    if (e.type == "table") return isScratchTable(e.name) && e.sql.starts_with("CREATE TABLE ");
    return e.type == "index" && isScratchTable(e.table);
}

std::vector<SchemaEntry> readSchemaTable(SQLite::Database& db) {
    std::vector<SchemaEntry> out;
    SQLite::Statement st(db, "select type, name, tbl_name, sql from sqlite_schema order by rowid");
    while (st.executeStep())
        out.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(),
                       st.getColumn(2).getString(), st.getColumn(3).getString()});
    return out;
}

// The columns of table `name`, generated ones included, from the parsed
// schema (nothing of the table is read).
std::vector<ColumnShape> columnsOf(SQLite::Database& db, const std::string& name) {
    std::vector<ColumnShape> out;
    SQLite::Statement st(db,
                         "select name, type, \"notnull\", dflt_value, pk, hidden from "
                         "pragma_table_xinfo(?)");
    st.bind(1, name);
    while (st.executeStep())
        out.push_back({st.getColumn(0).getString(), st.getColumn(1).getString(),
                       st.getColumn(3).getString(), st.getColumn(2).getInt() != 0,
                       st.getColumn(4).getInt(), st.getColumn(5).getInt()});
    return out;
}

// The schema's own shape, as the engine records it for a key made from
// schema.h: every table, optional ones included, with its indexes.
struct OwnShape {
    std::vector<SchemaEntry> entries;  // in creation order
    std::map<std::string, std::vector<ColumnShape>> columns;
    std::vector<std::string> optionalTables;

    const SchemaEntry* find(const std::string& name) const {
        for (const SchemaEntry& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
    bool optional(const std::string& table) const {
        return std::find(optionalTables.begin(), optionalTables.end(), table) !=
               optionalTables.end();
    }
};

const OwnShape& ownShape() {
    static const OwnShape shape = [] {
        SQLite::Database mem(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        OwnShape s;
        auto make = [&](const TableDef& t) {
            mem.exec(createTableStatement(t));
            for (const IndexDef& i : t.indexes) mem.exec(createIndexStatement(t, i));
        };
        for (const TableDef& t : schemaTables()) make(t);
        for (const TableDef& t : optionalTables()) {
            make(t);
            s.optionalTables.push_back(t.name);
        }
        s.entries = readSchemaTable(mem);
        for (const SchemaEntry& e : s.entries)
            if (e.type == "table") s.columns[e.name] = columnsOf(mem, e.name);
        return s;
    }();
    return shape;
}

std::string described(const SchemaEntry& e) {
    std::string out = e.type + " '" + e.name + "'";
    if (e.type != "table" && e.type != "view") out += " on " + e.table;
    return out;
}

constexpr size_t kShown = 120;

// The definition as the file gives it, cut to a readable length.
std::string shownSql(const std::string& sql) {
    return sql.size() <= kShown ? sql : sql.substr(0, kShown) + "...";
}

// The file's definition `have` from where it stops being the schema's `want`.
std::string shownDifference(const std::string& want, const std::string& have) {
    size_t at = 0;
    while (at < want.size() && at < have.size() && want[at] == have[at]) ++at;
    return "\"" + shownSql(have.substr(at)) + "\"";
}

// What differs between the schema's table `want` and the file's `have` of
// the same name: the first column, or else a constraint.
std::string tableDifference(SQLite::Database& db, const SchemaEntry& wantEntry,
                            const SchemaEntry& have) {
    const std::vector<ColumnShape>& want = ownShape().columns.at(have.name);
    const std::vector<ColumnShape> got = columnsOf(db, have.name);
    const std::string table = "table '" + have.name + "'";
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i >= got.size()) return table + " lacks the column '" + want[i].name + "'";
        if (got[i].hidden >= 2) return "column '" + got[i].name + "' of " + table + " is generated";
        if (i >= want.size())
            return table + " has a column '" + got[i].name + "' that is not the key's";
        if (!(got[i] == want[i]))
            return "column '" + got[i].name + "' of " + table + " is not the key's";
    }
    return table + " has a constraint that is not the key's, from " +
           shownDifference(wantEntry.sql, have.sql);
}

std::string entryDifference(SQLite::Database& db, const SchemaEntry& want,
                            const SchemaEntry& have) {
    if (want.type != have.type)
        return "'" + have.name + "' is a " + have.type + ", not the key's " + want.type;
    if (have.type == "table") return tableDifference(db, want, have);
    if (want.table != have.table)
        return described(have) + " belongs to " + want.table + " in a key";
    return described(have) + " is not the key's (" + shownSql(have.sql) + ")";
}

bool sameEntry(const SchemaEntry& a, const SchemaEntry& b) {
    return a.type == b.type && a.table == b.table && a.sql == b.sql;
}

}  // namespace

std::vector<std::string> shapeDifferences(SQLite::Database& db) {
    return engineCall([&] {
        const OwnShape& own = ownShape();
        std::vector<std::string> out;
        std::vector<std::string> present;
        for (const SchemaEntry& e : readSchemaTable(db)) {
            if (isScratch(e)) continue;
            present.push_back(e.name);
            const SchemaEntry* want = own.find(e.name);
            if (!want)
                out.push_back(described(e) + " is not part of a key");
            else if (!sameEntry(*want, e))
                out.push_back(entryDifference(db, *want, e));
        }
        auto isPresent = [&](const std::string& name) {
            return std::find(present.begin(), present.end(), name) != present.end();
        };
        for (const SchemaEntry& want : own.entries) {
            if (isPresent(want.name)) continue;
            if (own.optional(want.table) && !isPresent(want.table)) continue;
            out.push_back(described(want) + " is missing");
        }
        return out;
    });
}

bool isOwnDefinition(const std::string& type, const std::string& name, const std::string& table,
                     const std::string& sql) {
    const SchemaEntry* want = ownShape().find(name);
    return want && sameEntry(*want, {type, name, table, sql});
}

std::set<std::string> tablesOfOwnShape(SQLite::Database& db) {
    std::set<std::string> own;
    try {
        const std::vector<SchemaEntry> entries = readSchemaTable(db);
        for (const SchemaEntry& e : entries) {
            const SchemaEntry* want = ownShape().find(e.name);
            if (e.type == "table" && want && sameEntry(*want, e)) own.insert(e.name);
        }
        // A table with an index that is not the schema's is read from its
        // pages.
        for (const SchemaEntry& e : entries) {
            if (e.type != "index") continue;
            const SchemaEntry* want = ownShape().find(e.name);
            if (!want || !sameEntry(*want, e)) own.erase(e.table);
        }
    } catch (const SQLite::Exception&) {
        own.clear();
    }
    return own;
}

}  // namespace tarsel::keydb
