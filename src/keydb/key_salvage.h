// Repair's salvage: every row of info, subi and link that can still be read
// or rebuilt from a damaged key file, copied into a fresh key. Internal to
// the key-database layer (key_file.cpp); the fuzz target of key salvage
// calls repairKeyFile, not this.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "keydb/key_file.h"

namespace SQLite {
class Database;
}

namespace tarsel::keydb {

// The damaged key as the salvage reads it.
struct SalvageSource {
    // A connection to it, or null when the engine cannot read the file at
    // all (rows then come from its pages alone).
    SQLite::Database* db = nullptr;
    // The tables whose rows `db` may read (tablesOfOwnShape): the rows of
    // any other table, one the file redefined, come from the pages.
    std::set<std::string> ownTables;
    std::filesystem::path file;
    // The file itself holds every page (no WAL content left), so rows can be
    // read from its pages directly.
    bool pagesReadable = true;
};

// Builds a fresh key at `fresh` from the damaged key `from`. Findings go to
// `notes`. Rows are:
//  - read through the table in order from both ends, and one by one for
//    every record number an index names, around unreadable pages;
//  - found on the file's table pages where the table's tree no longer
//    reaches them (or where the engine can read nothing);
//  - rebuilt from the values the indexes still hold, where a row's own page
//    is lost but its indexes name it (fields no index holds are derived or
//    left at their defaults: a rebuilt example has no picture);
//  - dropped, and counted lost, when they break the schema's rules (a
//    record number below 1, a field of the wrong kind, a state out of
//    range): such rows were made up by the damage.
// Examples and links that the salvage leaves without what they refer to are
// removed and reported (`removed`), so that the repaired key passes check.
std::vector<TableSalvage> salvageInto(const SalvageSource& from, const std::filesystem::path& fresh,
                                      std::vector<std::string>& notes);

}  // namespace tarsel::keydb
