// Reads table rows straight from the pages of an SQLite database file,
// without the engine's b-trees: repair uses it for the rows of pages that a
// damaged tree no longer reaches. Only table leaf pages are decoded; pages on
// the freelist are skipped, and a cell that does not decode cleanly is
// passed over. The file is only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "keydb/key_database.h"

namespace tarsel::keydb {

// One row found on a leaf page. `values` are the record's values in column
// order (a rowid alias column reads as NULL); values from `firstMissing` on
// could not be read (an overflow page of the row was unreadable) and are
// NULL; firstMissing == values.size() when the row is complete.
struct PageRow {
    std::int64_t rowid = 0;
    std::vector<SqlValue> values;
    size_t firstMissing = 0;
};

// Calls `sink` for every row of every table leaf page of `file`. When the
// file's header is damaged, the page size is found from the pages (the one
// at which most of them read as b-tree pages) and the freelist is unknown.
// Throws KeyError when the file cannot be read or no page reads as one.
void readLeafRows(const std::filesystem::path& file,
                  const std::function<void(const PageRow&)>& sink);

// The page size of `file`: its header's, or when the header is damaged the
// one found from the pages (`headerSound` says which). Throws as
// readLeafRows does.
std::uint32_t pageSizeOf(const std::filesystem::path& file, bool& headerSound);

}  // namespace tarsel::keydb
