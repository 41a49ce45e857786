// The work files this program makes beside a key, and the cleanup of those
// a killed process left.
//
// An import builds its key in a file of its own beside the key's place,
// "KEY.import-PID" (PID the importing process's), and renames it into place
// once complete; a repair makes its salvaged key in "KEY.repair-PID" and,
// for a file the engine cannot open, reads it through a copy
// "KEY.readable-PID"; a compact writes its copy to "KEY.compact-PID". A
// process killed in the middle leaves that file (with its write-ahead log,
// which can be large) behind; the next import into that directory, or the
// next open of a key there, removes it.
//
// Only files this program wrote are ever removed: a work file carries the
// program's mark in its database header (every key the program creates
// does, kKeyFileMark) or, killed within its first commit, is still empty
// with the engine's journal beside it; a file of such a name without either, or of
// any other name however alike ("budget.import-2024", "notes.import-12-wal"
// whose work file is absent), is left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarsel::keydb {

// The application id in the header of every database file this program
// makes ("Trsl").
inline constexpr std::uint32_t kKeyFileMark = 0x5472736c;

// What a work file is for; each kind has its own name.
enum class WorkFile { Import, Repair, Readable, Compact };

// The work file of kind `kind` this process makes for the key `keyPath`.
std::filesystem::path workFilePath(const std::filesystem::path& keyPath, WorkFile kind);
// The work file this process builds the key `keyPath` in.
std::filesystem::path importWorkPath(const std::filesystem::path& keyPath);

// Whether the file at `path` is a database file whose header carries
// kKeyFileMark. False for anything unreadable.
bool hasKeyFileMark(const std::filesystem::path& path);

// Removes from `dir` every work file whose process no longer runs and that
// carries the program's mark, with its companions (the engine's "-wal",
// "-shm" and "-journal" files, and its lock file ".ldb" when empty, as lock
// files are). The work files of running processes, this one's included,
// and every other file are left alone. Returns the paths removed. Never
// throws: a file that cannot be removed is left for the next time.
std::vector<std::filesystem::path> removeImportLeftovers(const std::filesystem::path& dir);

}  // namespace tarsel::keydb
