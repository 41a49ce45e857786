// Loading many rows into a key in one go (an import into a new key): rows go
// in through statements prepared once, into link rows without their indexes,
// which are made again from the key's own schema when the load finishes, so
// the key ends with exactly the schema it was created with.
//
// A BulkLoad borrows the KeyDatabase and must live inside the caller's
// transaction, which it never commits: a load that fails (KeyError with the
// engine's message) or is abandoned before finish() is undone with that
// transaction, indexes and all.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "keydb/key_database.h"
#include "keydb/key_readers.h"

namespace tarsel::keydb {

class BulkLoad {
public:
    // Drops the link indexes.
    explicit BulkLoad(KeyDatabase& db);
    ~BulkLoad();
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    // A question or solution with `title` (answ1 and answ2 0); its record
    // number.
    std::int64_t addTitle(RecordKind kind, std::string_view title);
    // A top-level example of `owner`; its record number.
    std::int64_t addExample(std::int64_t owner, std::string_view text, const Blob& picture);
    // A link of `solution` to `example` of `question` (tof 0).
    void addLink(std::int64_t question, std::int64_t example, std::int64_t solution);

    // Makes the link indexes again.
    void finish();

private:
    struct Statements;
    KeyDatabase& m_db;
    std::unique_ptr<Statements> m_statements;
};

}  // namespace tarsel::keydb
