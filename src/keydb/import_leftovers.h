// The work file of an import, and the cleanup of those a killed import left.
//
// An import builds its key in a file of its own beside the key's place,
// "KEY.import-PID" (PID the importing process's), and renames it into place
// once complete. A process killed in the middle leaves that file (with its
// write-ahead log, which can be large) behind; the next import into that
// directory, or the next open of a key there, removes it.
#pragma once

#include <filesystem>
#include <vector>

namespace tarsel::keydb {

// The work file this process builds the key `keyPath` in.
std::filesystem::path importWorkPath(const std::filesystem::path& keyPath);

// Removes from `dir` every work file of an import whose process no longer
// runs, with its companions (the engine's "-wal", "-shm" and "-journal" files
// and the key's lock file ".ldb"). The work files of running processes, this
// one's included, and every other file are left alone. Returns the paths
// removed. Never throws: a file that cannot be removed is left for the next
// time.
std::vector<std::filesystem::path> removeImportLeftovers(const std::filesystem::path& dir);

}  // namespace tarsel::keydb
