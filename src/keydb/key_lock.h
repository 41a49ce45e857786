// The hold one process has on a key file, and the one step that puts a
// finished key file in place of another.
//
// Every opener of a key (KeyDatabase::open and create, compact, repair)
// takes the key's lock first and keeps it until it is done with the file, a
// replacing operation until the new file is in place. The lock is an flock
// on a lock file beside the key ("k.ldb" for "k.mdb", "name.ldb" for any
// other name), so it does not go with the key file when that is renamed
// over: a second process is refused as "in use" for the whole of a compact
// or a repair, and never works on a file that has just been replaced. The
// lock file is removed when the lock is released; one left by a killed
// process is empty and taken over by the next opener.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tarsel::keydb {

class KeyLock {
public:
    // Takes the lock of the key at `key` (which need not exist yet). Throws
    // KeyError "The key ... is in use by another program" when another
    // process holds it. Where no lock file can be made (a directory that is
    // not writable), the key is opened without one: the engine's own lock
    // still keeps a second writer out.
    static std::shared_ptr<KeyLock> acquire(const std::filesystem::path& key);

    ~KeyLock();
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

    // The key file the lock is for, with symbolic links resolved: the file
    // that is locked and replaced.
    const std::filesystem::path& key() const { return m_key; }

private:
    KeyLock(std::filesystem::path key, std::filesystem::path file, int fd)
        : m_key(std::move(key)), m_file(std::move(file)), m_fd(fd) {}

    std::filesystem::path m_key;
    std::filesystem::path m_file;  // empty when there is no lock file
    int m_fd = -1;
};

// The lock file of the key at `key`.
std::filesystem::path lockFileOf(const std::filesystem::path& key);

// Puts the finished, closed key file `finished` at `key`: the new file is
// synced to disk, renamed there in one step and the directory synced.
// Replace::Existing renames over a key that may be there (its holder keeps
// the key's KeyLock throughout); Replace::Never refuses a file at `key`
// ("File already exists: ..."), also one that appears in the meantime.
// Throws KeyError; `finished` is then left where it is.
enum class Replace { Existing, Never };
void putKeyInPlace(const std::filesystem::path& finished, const std::filesystem::path& key,
                   Replace replace);
// The same for the key that `held` locks, which need not exist.
void putKeyInPlace(const std::filesystem::path& finished, const KeyLock& held);

// The directory that holds `file` ("." for a bare name).
std::filesystem::path directoryOf(const std::filesystem::path& file);
// Throws KeyError "WHAT PATH: " and the system's message for errno.
[[noreturn]] void throwSystem(const std::string& what, const std::filesystem::path& path);

// The message for a key that another process holds.
std::string inUseMessage(const std::filesystem::path& key);

}  // namespace tarsel::keydb
