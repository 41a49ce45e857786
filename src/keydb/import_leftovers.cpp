#include "keydb/import_leftovers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarsel::keydb {

namespace fs = std::filesystem;

namespace {

struct WorkFileName {
    WorkFile kind;
    std::string_view mark;
};
constexpr WorkFileName kWorkFileNames[] = {
    {WorkFile::Import, ".import-"},
    {WorkFile::Repair, ".repair-"},
    {WorkFile::Readable, ".readable-"},
    {WorkFile::Compact, ".compact-"},
};

// The engine's files beside a database, removed with it; the lock file only
// when empty.
constexpr std::string_view kEngineCompanions[] = {"-wal", "-shm", "-journal"};
constexpr std::string_view kLockCompanion = ".ldb";

std::string_view markOf(WorkFile kind) {
    for (const WorkFileName& n : kWorkFileNames)
        if (n.kind == kind) return n.mark;
    return {};
}

// The process number of a work file's exact name ("k.mdb.import-123": a
// key's name, a mark, the number without a leading zero and nothing after
// it); nullopt for any other name.
std::optional<pid_t> workFilePid(std::string_view name) {
    for (const WorkFileName& n : kWorkFileNames) {
        const auto at = name.rfind(n.mark);
        if (at == std::string_view::npos || at == 0) continue;
        const std::string_view digits = name.substr(at + n.mark.size());
        if (digits.empty() || digits[0] == '0') return std::nullopt;
        pid_t pid = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0)
            return std::nullopt;
        return pid;
    }
    return std::nullopt;
}

// True only when no process has the number: one that exists but belongs to
// another user (EPERM) still runs.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    return fs::path(p.string() + std::string(suffix));
}

// Removes `work` and its companions, the companions first, so that a
// cleanup interrupted in the middle leaves the marked file to be found
// again.
void removeWorkFile(const fs::path& work, std::vector<fs::path>& removed) {
    std::error_code ec;
    for (std::string_view companion : kEngineCompanions) {
        const fs::path side = withSuffix(work, companion);
        if (fs::is_regular_file(side, ec) && fs::remove(side, ec)) removed.push_back(side);
    }
    const fs::path lock = withSuffix(work, kLockCompanion);
    if (fs::is_regular_file(lock, ec) && fs::file_size(lock, ec) == 0 && !ec &&
        fs::remove(lock, ec))
        removed.push_back(lock);
    if (fs::remove(work, ec)) removed.push_back(work);
}

// A database the engine had only begun to make when its process was killed:
// the file is still empty (the header with the mark is written by the first
// commit) and the engine's journal of that commit is beside it.
bool halfMade(const fs::path& work) {
    std::error_code ec;
    return fs::file_size(work, ec) == 0 && !ec &&
           fs::is_regular_file(withSuffix(work, "-journal"), ec);
}

}  // namespace

fs::path workFilePath(const fs::path& keyPath, WorkFile kind) {
    return withSuffix(keyPath, std::string(markOf(kind)) + std::to_string(::getpid()));
}

fs::path importWorkPath(const fs::path& keyPath) { return workFilePath(keyPath, WorkFile::Import); }

bool hasKeyFileMark(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[100] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (std::memcmp(header, "SQLite format 3", 16) != 0) return false;
    const std::uint32_t id = (std::uint32_t(header[68]) << 24) | (std::uint32_t(header[69]) << 16) |
                             (std::uint32_t(header[70]) << 8) | header[71];
    return id == kKeyFileMark;
}

std::vector<fs::path> removeImportLeftovers(const fs::path& dir) {
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
    std::vector<fs::path> leftovers;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        auto pid = workFilePid(it->path().filename().string());
        if (!pid || *pid == ::getpid() || !processGone(*pid)) continue;
        if (hasKeyFileMark(it->path()) || halfMade(it->path())) leftovers.push_back(it->path());
    }
    // Removed once the directory is read: removing while iterating may skip
    // entries.
    for (const fs::path& work : leftovers) removeWorkFile(work, removed);
    return removed;
}

}  // namespace tarsel::keydb
