// The two file utilities over a key file that is not open: compact and
// repair. Creating, opening and closing a key are KeyDatabase::create,
// KeyDatabase::open and destroying the KeyDatabase (after its record lists).
//
// Both utilities hold the key for themselves while they work, so a key that
// this or another program has open is refused as "in use". Failures throw
// KeyError with the engine's or the system's message; the chosen file is then
// as it was, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarsel::keydb {

// Compacts `file`: the key is copied without free space into a work file
// beside it ("KEY.compact-PID", import_leftovers.h: a name that can never be
// the key's own, and that the next open removes when a killed compact left
// it), the copy is synced to disk, and only then does it take the
// original's name (one atomic rename).
void compactKeyFile(const std::filesystem::path& file);

// What repair salvaged from one table.
struct TableSalvage {
    std::string table;
    std::int64_t kept = 0;  // rows in the repaired key
    // Rows known to have existed (read, found on a page, or named by an
    // index) that could neither be read nor rebuilt, or that broke the
    // schema's rules. Rows of which no trace is left cannot be counted.
    std::int64_t lost = 0;
    // Rows salvaged but removed because what they refer to is gone (an
    // example whose owner was lost, a link to a lost example, ...).
    std::int64_t removed = 0;
    std::int64_t keptWithoutPicture = 0;  // examples whose picture was unreadable (among kept)
    // Where the table could not be read whole: record numbers its counter
    // had given (the file's sqlite_sequence) of which no trace is left. A row
    // deleted before the damage cannot be told from one the damage took, so
    // up to this many more rows may be lost ("up to lost + unaccounted").
    std::int64_t unaccounted = 0;
    // The table was read whole (its tree, or one of its indexes).
    bool readWhole = false;
    // Not read whole, from a file that lost pages: more rows may be gone
    // than any count the file still holds tells.
    bool uncounted = false;

    // Whether anything of the table is gone or kept only in part.
    bool whole() const {
        return lost == 0 && removed == 0 && keptWithoutPicture == 0 && unaccounted == 0 &&
               !uncounted;
    }
};

struct RepairReport {
    // false: the engine's integrity check found nothing wrong and the file
    // was left as it was (tables then stays empty).
    bool damaged = false;
    // The integrity check's findings (at most a few) and salvage notes.
    std::vector<std::string> problems;
    // Where the damaged original was kept (beside the key); empty when the
    // file was not damaged.
    std::filesystem::path backup;
    std::vector<TableSalvage> tables;  // info, subi, link, when damaged
    // What check still finds in the repaired key: what repair could not
    // mend. Empty after a repair that mended everything.
    std::vector<std::string> unmended;

    // A repair that kept every row whole and mended everything (or found
    // nothing to repair); false whenever anything was lost, removed, kept in
    // part, possibly lost or left unmended.
    bool clean() const {
        for (const TableSalvage& t : tables)
            if (!t.whole()) return false;
        return unmended.empty();
    }
};

// Repairs `file` in place. The engine's integrity check runs first; when the
// file is damaged (or its stored queries are missing or not this program's),
// every row of info, subi and link that can be read or rebuilt is salvaged
// into a fresh key with the full schema and stored queries (key_salvage.h),
// counters continuing past every record number that was seen, the damaged
// original is kept beside it (name.mdb.damaged, or .damaged.2 and so on) and
// the salvaged key takes its name in one step. A file the engine cannot open
// (a truncated file, a damaged header) is salvaged from its pages, the page
// size read from the pages themselves when the header is gone. An empty
// file, a file in which no row of a key is found, and a sound database that
// is no key are refused and left as they were. The key is locked for the
// whole repair.
RepairReport repairKeyFile(const std::filesystem::path& file);

}  // namespace tarsel::keydb
