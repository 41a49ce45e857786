// What the tests of keys changed behind the program's back share: a small
// key to change, the change itself made through a raw connection (as another
// program could), and the message of the KeyError an opener throws.
#pragma once

#include <SQLiteCpp/Database.h>

#include <filesystem>
#include <functional>
#include <string>

#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace tarsel::testing {

// The message of the KeyError `fn` throws; "(no error)" when it throws none.
inline std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const keydb::KeyError& e) {
        return e.what();
    }
    return "(no error)";
}

// A key of two questions, two solutions, three examples and three links.
inline void buildSmallKey(const std::filesystem::path& path) {
    auto db = keydb::KeyDatabase::create(path);
    db->exec(
        "insert into info (which, title) values (-1, 'Leaf'), (-1, 'Fruit'), (0, 'Oak'), "
        "(0, 'Pine')");
    db->exec("insert into subi (subno, text) values (1, 'broad'), (1, 'needle'), (2, 'nut')");
    db->exec("insert into link (qst, sub, sol) values (1, 1, 3), (2, 3, 3), (1, 2, 4)");
}

// Changes the key's file behind the program's back, as another program
// could; `sql` may rewrite the schema table itself.
inline void tamper(const std::filesystem::path& path, const std::string& sql) {
    SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
    raw.exec("pragma writable_schema = on");
    raw.exec(sql);
}

}  // namespace tarsel::testing
