/*
 * Creates a key in a temporary directory and checks what create() leaves in it: info, subi and
 * link at the head of the table list, and 24 rows in stored_queries.
 */
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

using tarsel::keydb::KeyDatabase;
using tarsel::keydb::KeyError;
using tarsel::testing::TempDir;

TEST(KeyDatabase, CreatesSchemaAndQueriesInOrder) {
    TempDir dir;
    auto db = KeyDatabase::create(dir / "k.mdb");
    std::vector<std::string> tables = db->tableNames();
    // Stops the test here on a short list, since the next lines index entries 0 to 2.
    ASSERT_GE(tables.size(), 3u);
    EXPECT_EQ(tables[0], "info");
    EXPECT_EQ(tables[1], "subi");
    EXPECT_EQ(tables[2], "link");
    EXPECT_EQ(24, db->scalar("select count(*) from stored_queries"));
}
