// The shape of a key file: its tables with their columns and constraints,
// its indexes, views and triggers, as the file's schema table lists them,
// against the schema's own (schema.h).
//
// Only the schema table is read, so nothing the file defines (a view, a
// generated column, a constraint, an index expression, a trigger) runs: a
// stranger's key is refused before any statement of it does, and repair
// reads the rows of a table of another shape from its pages alone.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace tarsel::keydb {

// Every way the schema of the database `db` differs from the key's, one line
// each: an object (table, index, view, trigger) the schema has not, one of
// the schema's of another kind or definition (naming the first column or
// constraint that differs), one of the schema's that is missing. In the
// order of the file's schema table, then the missing ones in the schema's
// order. A table the schema declares optional may be absent, with its
// indexes; present, it must have its declared shape. The scratch tables of
// an interrupted operation (tmp1, tmp2, tmp3) and their own indexes are no
// difference: opening drops them before anything reads them. Empty for a
// key of this program's shape. Throws KeyError when the schema table itself
// cannot be read.
std::vector<std::string> shapeDifferences(SQLite::Database& db);

// The tables of the file whose rows can be read through the engine without
// running anything of the file's: those of the schema's whose definition,
// and that of every index on them, is the schema's own. Empty when the
// schema table cannot be read.
std::set<std::string> tablesOfOwnShape(SQLite::Database& db);

// Whether an object of the file, as its schema table gives it, is the
// schema's own: of that kind, on that table, with that definition.
bool isOwnDefinition(const std::string& type, const std::string& name, const std::string& table,
                     const std::string& sql);

}  // namespace tarsel::keydb
