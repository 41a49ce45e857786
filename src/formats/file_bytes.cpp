#include "formats/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace tarsel::formats {

namespace fs = std::filesystem;

std::string readWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FormatError("Cannot read " + file.string());
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) throw FormatError("Cannot read " + file.string());
    return buf.str();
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
    if (std::fclose(f.release()) != 0 && error == 0) error = errno;
    if (error == 0) return;
    std::error_code ec;
    fs::remove(path, ec);
    throw cannotWrite(error);
}

}  // namespace tarsel::formats
