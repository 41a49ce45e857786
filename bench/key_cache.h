// Key files for the benchmarks, generated once and kept in the build
// directory. A cached key's file name carries a fingerprint of the shape, the
// generator and the schema and stored-query texts it was written with, so a
// change to any of them writes a fresh key instead of reusing a stale one.
//
// Benchmarks that change run state work on a copy (workingCopy); the cached
// file is only ever read.
#pragma once

#include <filesystem>

#include "key_generator.h"

namespace tarsel::bench {

class KeyCache {
public:
    explicit KeyCache(std::filesystem::path dir);

    // The cached key of `shape`, generated first when missing. Prints a line
    // to stderr when it generates.
    std::filesystem::path cachedKey(const KeyShape& shape);

    // A fresh copy of the cached key under the name `tag` (any WAL or
    // shared-memory file of an earlier copy removed).
    std::filesystem::path workingCopy(const KeyShape& shape, const std::string& tag);

    // A path for a key to be created, with nothing at it.
    std::filesystem::path scratchPath(const std::string& tag);

    // Removes every working copy (and scratch key) in the cache directory.
    void removeWorkingCopies();

    // Removes a key file and its WAL and shared-memory files.
    static void removeKey(const std::filesystem::path& path);

private:
    std::filesystem::path m_dir;
};

}  // namespace tarsel::bench
