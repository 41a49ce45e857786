// Building a whole key in one go, as the importers do: a new key file is
// made under a work name beside its place, filled through a KeyLoader in one
// transaction, and renamed to its place only once complete, so the path
// never holds a half-made key. And the reverse: a whole key read into typed
// rows, as the exporters read it.
//
// KeyLoader writes rows as they come (record numbers are the engine's
// counters); the link indexes are dropped while it loads and made again from
// the key's own schema by finish(), so a finished key has exactly the schema
// it was created with. Failures throw KeyError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keydb/key_database.h"

namespace tarsel::keydb {

// Creates the key `keyPath` (an existing file is refused) by running `fill`
// on a new, empty key under a work name beside it, then renaming the work
// file to `keyPath`, which must still not exist. Whatever `fill` or the
// rename throws removes the work file (with its journal files) and is thrown
// again, so `keyPath` then holds nothing new. The work file is
// importWorkPath(keyPath); those that killed processes left in the
// directory are removed first (removeImportLeftovers).
void buildNewKey(const std::filesystem::path& keyPath,
                 const std::function<void(KeyDatabase&)>& fill);

// A bulk load into an open key, in one transaction: the indexes of the named
// tables are dropped first, so that rows go into unindexed tables (several
// times faster), and made again from the schema by rebuildIndexes(). commit()
// makes them if that has not been done and commits; destroyed before that,
// everything rolls back, the dropped indexes included. Throws KeyError.
class BulkLoad {
public:
    BulkLoad(KeyDatabase& db, std::initializer_list<std::string_view> tables);
    BulkLoad(const BulkLoad&) = delete;
    BulkLoad& operator=(const BulkLoad&) = delete;

    void rebuildIndexes();
    void commit();

private:
    KeyDatabase& m_db;
    KeyDatabase::Transaction m_tx;
    std::vector<std::string_view> m_tables;
    bool m_indexed = false;
};

// Writes questions, solutions, examples and links into an open key, in one
// transaction that commits in finish(); destroyed without finish(), it rolls
// back. Texts and titles must fit the key's limits (the engine refuses
// longer ones); an empty picture is stored as the blank picture.
class KeyLoader {
public:
    explicit KeyLoader(KeyDatabase& db);
    ~KeyLoader();
    KeyLoader(const KeyLoader&) = delete;
    KeyLoader& operator=(const KeyLoader&) = delete;

    std::int64_t addQuestion(std::string_view title);
    std::int64_t addSolution(std::string_view title);
    // An example of question or solution `owner`: top-level when `parent`
    // is 0, else in the branch of example `parent` (whose lnkgo then names
    // itself).
    std::int64_t addExample(std::int64_t owner, std::string_view text, const Blob& picture,
                            std::int64_t parent = 0);
    void addLink(std::int64_t question, std::int64_t example, std::int64_t solution);

    // Makes the link indexes and commits.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Every row of a key's three tables, in record-number order.
struct ContentRecord {
    std::int64_t recno = 0;
    bool question = false;
    std::string title;
};
struct ContentExample {
    std::int64_t recno = 0;
    std::int64_t owner = 0;    // subno
    std::int64_t parent = 0;   // lnkno; 0 for a top-level example
    bool opensBranch = false;  // lnkgo <> 0
    std::string text;
    Blob picture;  // empty when the stored one is larger than kMaxPictureBytes
    bool pictureTooLarge = false;
};
struct ContentLink {
    std::int64_t question = 0;
    std::int64_t example = 0;
    std::int64_t solution = 0;
};
struct KeyContent {
    std::vector<ContentRecord> records;
    std::vector<ContentExample> examples;
    std::vector<ContentLink> links;
};

KeyContent readKeyContent(KeyDatabase& db);

}  // namespace tarsel::keydb
