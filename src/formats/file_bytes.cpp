/*
 * Reads and writes whole files, turning the system's error numbers into FormatError messages that
 * name the file. Both ways of reading go through openRegular, which checks kind and size on the
 * open descriptor, and then loop over short reads; the descriptor closes when the caller's scope
 * ends, also on a throw. Writing creates the file exclusively and removes it again when its bytes
 * could not all be stored.
 */
#include "formats/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace tarsel::formats {

namespace fs = std::filesystem;

namespace {

// What a file that is not a regular one is.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

// Owns one descriptor and closes it at the end of its scope; -1 means none is open. A copy would
// close the same number twice, so it is passed by reference.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

FormatError cannotRead(const fs::path& file, int error) {
    return FormatError("Cannot read " + file.string() + ": " + std::strerror(error));
}

// Opens `file` for reading, refusing anything but a regular file of at most
// maxBytes; without waiting, so a named pipe is refused, not waited on.
void openRegular(const fs::path& file, std::uintmax_t maxBytes, Fd& out) {
    // `out` owns the descriptor from here on, so the throws below do not leak it.
    out.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (out.fd < 0) throw cannotRead(file, errno);
    struct stat st {};
    // Asks about the open descriptor, not the path: the file checked is the one read, even if the
    // path is replaced in between.
    if (::fstat(out.fd, &st) != 0) throw cannotRead(file, errno);
    if (!S_ISREG(st.st_mode))
        throw FormatError(file.string() + " is " + kindOf(st.st_mode) + ", not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        throw FormatError(file.string() + " holds " + megabytes(st.st_size) + ", more than the " +
                          megabytes(maxBytes) + " this program reads");
    const int flags = ::fcntl(out.fd, F_GETFL);
    if (flags >= 0) ::fcntl(out.fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Up to `limit` bytes from the open file; one more tells that there are more.
std::string readUpTo(const fs::path& file, int fd, std::uintmax_t limit) {
    std::string bytes;
    char buf[1 << 16];
    // Goes on at exactly `limit` bytes, since only a further byte shows that there are more. The
    // result can exceed the limit by up to one buffer, so the caller must compare sizes.
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw cannotRead(file, errno);
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

std::string megabytes(std::uintmax_t bytes) {
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    char text[32];
    // Whole megabytes print without a decimal: 268435456 bytes give "256 MB", one byte more gives
    // "256.0 MB".
    if (bytes % (1024 * 1024) == 0)
        std::snprintf(text, sizeof text, "%.0f MB", mb);
    else
        std::snprintf(text, sizeof text, "%.1f MB", mb);
    return text;
}

std::string readWholeFile(const fs::path& file, std::uintmax_t maxBytes) {
    Fd f;
    openRegular(file, maxBytes, f);
    std::string bytes = readUpTo(file, f.fd, maxBytes);
    // It grew while it was read.
    if (bytes.size() > maxBytes)
        throw FormatError(file.string() + " holds more than the " + megabytes(maxBytes) +
                          " this program reads");
    return bytes;
}

std::string readFileStart(const fs::path& file, std::size_t count) {
    Fd f;
    openRegular(file, kMaxSourceBytes, f);
    std::string bytes;
    bytes.resize(count);
    std::size_t got = 0;
    while (got < count) {
        // A read may return fewer bytes than asked, so `got` marks where the next one continues.
        const ssize_t n = ::read(f.fd, bytes.data() + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw cannotRead(file, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string readSourceFile(const fs::path& file, std::string_view kind) {
    if (fs::is_directory(file))
        throw FormatError(file.string() + " is a directory, not " + std::string(kind));
    return readWholeFile(file);
}

void refuseExisting(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) throw FormatError("File already exists: " + path.string());
}

void writeNewFile(const fs::path& path, std::string_view bytes) {
    auto cannotWrite = [&](int error) {
        return FormatError("Cannot write " + path.string() + ": " + std::strerror(error));
    };
    // "x": refuses a file that exists by now.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wbx"), std::fclose);
    if (!f) throw cannotWrite(errno);
    int error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
        std::fflush(f.get()) != 0)
        error = errno;
    // release() keeps the unique_ptr from closing the file a second time. An error found earlier
    // is kept, as closing may set errno anew.
    if (std::fclose(f.release()) != 0 && error == 0) error = errno;
    if (error == 0) return;
    std::error_code ec;
    fs::remove(path, ec);
    throw cannotWrite(error);
}

}  // namespace tarsel::formats
