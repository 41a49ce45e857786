// What `check` finds wrong with a key, and the repair of the rows that break
// the rules the key's operations keep (examples without an owner, links to
// records that are gone, and the like).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace tarsel::keydb {

class KeyDatabase;

struct KeyProblem {
    std::string problem;
    std::int64_t recno = 0;  // the offending row; 0 for a finding about the file
};

// Every problem of the key in this order: the engine's integrity check, the
// stored queries that are not this program's, then each row that breaks
// one of the rules, rule by rule. A key whose shape is not the schema's
// (key_shape.h) gives every difference of its shape instead, and nothing of
// it is read further. Empty for a sound key. `db` may be opened for checking
// only.
std::vector<KeyProblem> checkKey(KeyDatabase& db);

// The rows that break a rule, on a raw connection to a key of this
// program's shape (repair's): one line each, "rule (record N)".
std::vector<std::string> inconsistencies(SQLite::Database& db);

// The rows removed by removeInconsistentRows for one rule.
struct RemovedRows {
    std::string problem;  // the rule, as checkKey names it
    std::string table;    // "subi", "link" or "example_range"
    std::int64_t rows = 0;
};

// Removes every row that breaks a rule, again and again until none is left
// (an example removed can leave its links and its branch without it), in
// one transaction. Returns the rules that removed rows, with their counts.
std::vector<RemovedRows> removeInconsistentRows(KeyDatabase& db);

}  // namespace tarsel::keydb
