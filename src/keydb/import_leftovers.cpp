#include "keydb/import_leftovers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tarsel::keydb {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = ".import-";
constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal", ".ldb"};

// The process number of a work file's name ("k.mdb.import-123", or one of
// its companions "k.mdb.import-123-wal"); nullopt for any other name.
std::optional<pid_t> workFilePid(std::string_view name) {
    auto mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    std::string_view digits = name.substr(mark + kMark.size());
    for (std::string_view companion : kCompanions)
        if (digits.ends_with(companion)) {
            digits.remove_suffix(companion.size());
            break;
        }
    if (digits.empty() || digits[0] == '0') return std::nullopt;
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return pid;
}

// True only when no process has the number: one that exists but belongs to
// another user (EPERM) still runs.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

fs::path importWorkPath(const fs::path& keyPath) {
    return fs::path(keyPath.string() + std::string(kMark) + std::to_string(::getpid()));
}

std::vector<fs::path> removeImportLeftovers(const fs::path& dir) {
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        auto pid = workFilePid(it->path().filename().string());
        if (!pid || *pid == ::getpid() || !processGone(*pid)) continue;
        if (fs::remove(it->path(), fileEc)) removed.push_back(it->path());
    }
    return removed;
}

}  // namespace tarsel::keydb
