#include "keydb/read_only_key.h"

#include <SQLiteCpp/Database.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "keydb/engine.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"

namespace tarsel::keydb {

namespace fs = std::filesystem;

namespace {

// Whether this process may not write `path`: refused by the permissions, a
// read-only file system or an immutable file.
bool mayNotWrite(const fs::path& path) {
    if (::access(path.c_str(), W_OK) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

bool noWritePermission(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// `key` as a read-only URI for the engine ("file:/a%20b.mdb?mode=ro"):
// every byte that could end or change the path is written as %XX.
std::string readOnlyUri(const fs::path& key, bool immutable) {
    const std::string path = fs::absolute(key).string();
    std::string uri = "file:";
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    uri += "?mode=ro";
    if (immutable) uri += "&immutable=1";
    return uri;
}

// Whether a process holds the engine's write lock on `key` (as an open key
// of this program always does): a lock on the bytes the engine locks, at
// 1 GiB into the file, that a reader's shared lock would conflict with.
bool heldByAWriter(const fs::path& key) {
    const int fd = ::open(key.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;  // the engine's pending byte, then reserved and shared
    probe.l_len = 512;
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// Whether the file's header names the write-ahead log as its journal (the
// read and write version bytes, 18 and 19, are 2).
bool inLogMode(const fs::path& key) {
    const int fd = ::open(key.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char versions[2] = {0, 0};
    const bool read = ::pread(fd, versions, 2, 18) == 2;
    ::close(fd);
    return read && versions[0] == 2 && versions[1] == 2;
}

// Refuses a key that a writer holds, and one whose log a killed writer left
// with the key's last operations in it, which the file alone does not show.
void refuseUnsettledLog(const fs::path& key) {
    if (heldByAWriter(key)) throw KeyError(inUseMessage(key));
    std::error_code ec;
    const auto logSize = fs::file_size(key.string() + "-wal", ec);
    if (!ec && logSize > 0)
        throw KeyError("The key file " + key.string() +
                       " was not closed properly and cannot be read where it cannot be "
                       "written: open it once where it can");
}

struct CloseConnection {
    void operator()(sqlite3* h) const { sqlite3_close_v2(h); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// Copies the whole of `key` into `memory`; SQLITE_OK or the engine's code,
// with its message in `message`.
int copyInto(sqlite3* memory, const fs::path& key, bool immutable, std::string& message) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(readOnlyUri(key, immutable).c_str(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Connection source(raw);
    if (opened != SQLITE_OK) {
        message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened);
        return opened;
    }
    sqlite3_backup* backup = sqlite3_backup_init(memory, "main", source.get(), "main");
    if (backup == nullptr) {
        message = sqlite3_errmsg(memory);
        return sqlite3_errcode(memory);
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped == SQLITE_DONE && finished == SQLITE_OK) return SQLITE_OK;
    const int rc = stepped != SQLITE_DONE ? stepped : finished;
    message = sqlite3_errmsg(source.get());
    if (sqlite3_errcode(source.get()) == SQLITE_OK) message = sqlite3_errstr(rc);
    return rc;
}

}  // namespace

bool keyFileIsReadOnly(const fs::path& key) {
    std::error_code ec;
    fs::path file = key;
    if (fs::is_symlink(key, ec)) {
        fs::path target = fs::canonical(key, ec);
        if (!ec) file = std::move(target);
    }
    const fs::path folder = directoryOf(file);
    return mayNotWrite(file) || mayNotWrite(folder) || noWritePermission(file) ||
           noWritePermission(folder);
}

std::unique_ptr<SQLite::Database> copyKeyIntoMemory(const fs::path& key) {
    auto memory = engineCall([] {
        return std::make_unique<SQLite::Database>(":memory:",
                                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    });
    // A key in write-ahead-log mode (every key this program has opened) is
    // read by the engine through its log and the log's "-shm" index, files
    // a reader would make beside the key. It is read instead as a file that
    // does not change while it is copied, which holds while no writer has it
    // open: this program's writers hold the file's write lock throughout
    // and keep the log's index in memory, so a held lock is the sign.
    const bool logged = inLogMode(key);
    if (logged) refuseUnsettledLog(key);
    std::string message;
    const int rc = copyInto(memory->getHandle(), key, logged, message);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
        throw KeyError(inUseMessage(key));
    if (rc != SQLITE_OK) throw KeyError(key.string() + ": " + message);
    return memory;
}

}  // namespace tarsel::keydb
