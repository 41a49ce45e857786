// Keys that are looked at, never written: whether a key file counts as
// read-only for this process, and the copy of such a key's file in memory
// that KeyDatabase::openReadOnly works on.
//
// A key is read-only when this process may not write its file or the folder
// that holds it (the engine writes its "-wal" and "-shm" files and the key's
// lock file there), or when the file or the folder carries no write
// permission for anyone. The last rule is what makes a file marked read-only
// read-only for the superuser too, whom the permissions do not stop.
#pragma once

#include <filesystem>
#include <memory>

namespace SQLite {
class Database;
}

namespace tarsel::keydb {

// Whether the existing key file `key` is read-only (see above). A symbolic
// link is followed: the file it leads to and that file's folder count.
bool keyFileIsReadOnly(const std::filesystem::path& key);

// A connection to a new database in memory that holds a copy of the key
// file `key`, read through the engine's read-only access, so neither the
// file nor its folder is written. A key in write-ahead-log mode whose folder
// cannot take the engine's shared-memory file is read as a file that does
// not change. Throws KeyError with the engine's message, naming the file.
std::unique_ptr<SQLite::Database> copyKeyIntoMemory(const std::filesystem::path& key);

}  // namespace tarsel::keydb
