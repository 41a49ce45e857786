// Reads an SQLite database file page by page, without the engine: repair
// uses it for the rows of pages that a damaged tree no longer reaches, for
// the index entries and the schema of a file the engine cannot read, and for
// the file's own counts (its header's page count). Pages on the freelist are
// skipped, and a cell that does not decode cleanly is passed over. The file
// is only read, one page at a time: memory stays a few pages whatever the
// file's size, and the holes of a sparse file are skipped without reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

// One row of the file's schema table as its pages hold it.
struct SchemaRow {
    std::string type, name, table, sql;
    std::uint32_t rootPage = 0;
};

class PageFile;

class PageReader {
public:
    // Opens `file`. When its header is damaged, the page size is found from
    // the pages (the one at which most of them read as b-tree pages) and the
    // freelist is unknown. Throws KeyError when the file cannot be read or
    // no page reads as one.
    explicit PageReader(const std::filesystem::path& file);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    std::uint32_t pageSize() const;
    bool headerSound() const;
    // The pages the file holds.
    std::uint32_t pageCount() const;
    // The page count the header gives, when the header is sound and its
    // count valid (written by an engine that keeps it); nullopt otherwise.
    std::optional<std::uint32_t> headerPageCount() const;

    // Calls `sink` for every row of every table leaf page.
    void leafRows(const std::function<void(const PageRow&)>& sink);
    // The rows of the schema table, as far as its pages can be read.
    std::vector<SchemaRow> schemaRows();
    // Calls `entry` with the values of every entry of the index whose root
    // is page `root` (the indexed values, then the rowid), as far as its
    // pages can be read. True when every page of the index was read and
    // every entry decoded: the index is whole.
    bool indexEntries(std::uint32_t root,
                      const std::function<void(const std::vector<SqlValue>&)>& entry);

private:
    std::unique_ptr<PageFile> m_file;
};

// PageReader(file).leafRows(sink).
void readLeafRows(const std::filesystem::path& file,
                  const std::function<void(const PageRow&)>& sink);

// The page size of `file`: its header's, or when the header is damaged the
// one found from the pages (`headerSound` says which). Throws as
// PageReader does.
std::uint32_t pageSizeOf(const std::filesystem::path& file, bool& headerSound);

// Calls `region(offset, length)` for every stretch of the open file `fd` (of
// `size` bytes) that may hold data, in order: the holes of a sparse file are
// left out, where the file system tells them.
void forEachDataRegion(int fd, std::uint64_t size,
                       const std::function<void(std::uint64_t, std::uint64_t)>& region);

}  // namespace tarsel::keydb
