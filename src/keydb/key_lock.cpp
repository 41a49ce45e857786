#include "keydb/key_lock.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "keydb/key_error.h"

namespace tarsel::keydb {

namespace fs = std::filesystem;

[[noreturn]] void throwSystem(const std::string& what, const fs::path& path) {
    throw KeyError(what + " " + path.string() + ": " + std::strerror(errno));
}

fs::path directoryOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

namespace {

void syncPath(const fs::path& path, bool directory) {
    int fd = ::open(path.c_str(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) throwSystem("Cannot open", path);
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        throwSystem("Cannot sync", path);
    }
    ::close(fd);
}

// The key's path, or for a symbolic link the file it leads to, so that the
// link and its file meet at one lock and a replacement lands on the file.
fs::path resolved(const fs::path& key) {
    std::error_code ec;
    if (!fs::is_symlink(key, ec)) return key;
    fs::path p = fs::canonical(key, ec);
    return ec ? key : p;
}

}  // namespace

std::string inUseMessage(const fs::path& key) {
    return "The key " + key.string() + " is in use by another program";
}

fs::path lockFileOf(const fs::path& key) {
    std::string name = key.filename().string();
    const std::string ext = ".mdb";
    bool mdb = name.size() > ext.size() &&
               strncasecmp(name.c_str() + name.size() - ext.size(), ext.c_str(), ext.size()) == 0;
    if (mdb)
        name.replace(name.size() - 3, 3, "ldb");
    else
        name += ".ldb";
    return key.parent_path() / name;
}

std::shared_ptr<KeyLock> KeyLock::acquire(const fs::path& key) {
    const fs::path real = resolved(key);
    const fs::path file = lockFileOf(real);
    // A holder removes the lock file before it lets go, so a lock taken on a
    // file that is no longer at its path is worth nothing: try again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            // No lock file can be made here; a missing directory is for the
            // engine to report as it opens the key.
            if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT ||
                errno == ENOTDIR)
                return std::shared_ptr<KeyLock>(new KeyLock(real, {}, -1));
            throwSystem("Cannot make the lock file", file);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) throw KeyError(inUseMessage(key));
            errno = err;
            throwSystem("Cannot lock", file);
        }
        struct stat held {
        }, atPath{};
        if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &atPath) == 0 &&
            held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino)
            return std::shared_ptr<KeyLock>(new KeyLock(real, file, fd));
        ::close(fd);
    }
    throw KeyError(inUseMessage(key));
}

KeyLock::~KeyLock() {
    if (m_fd < 0) return;
    // Only an empty file is one of ours to remove.
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_size == 0) ::unlink(m_file.c_str());
    ::close(m_fd);
}

void putKeyInPlace(const fs::path& finished, const fs::path& key, Replace replace) {
    syncPath(finished, false);
    int rc = 0;
    if (replace == Replace::Existing) {
        rc = ::rename(finished.c_str(), key.c_str());
    } else {
        rc = ::renameat2(AT_FDCWD, finished.c_str(), AT_FDCWD, key.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system whose renames cannot refuse to replace: look first.
            std::error_code ec;
            if (fs::exists(key, ec))
                errno = EEXIST;
            else
                rc = ::rename(finished.c_str(), key.c_str());
        }
        if (rc != 0 && errno == EEXIST) throw KeyError("File already exists: " + key.string());
    }
    if (rc != 0) throwSystem("Cannot rename " + finished.string() + " to", key);
    syncPath(directoryOf(key), true);
}

void putKeyInPlace(const fs::path& finished, const KeyLock& held) {
    putKeyInPlace(finished, held.key(), Replace::Existing);
}

}  // namespace tarsel::keydb
