// Whole files in and out for the importers and exporters: a source file read
// into memory at once, a new file written at once and never over one that
// exists. Every failure throws FormatError naming the file.
//
// Only regular files of bounded size are read: a device, a named pipe or a
// socket given as input is refused before anything is read from it (a pipe
// would wait for a writer, /dev/zero would never end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "formats/format_error.h"

namespace tarsel::formats {

// The largest source file read (a CSV, SDD or DELTA file).
inline constexpr std::uintmax_t kMaxSourceBytes = 256 * 1024 * 1024;

// The bytes of the regular file `file`, refused when it is something else
// ("FILE is a named pipe, not a regular file") or holds more than maxBytes
// ("FILE holds 300.0 MB, more than the 256 MB this program reads").
std::string readWholeFile(const std::filesystem::path& file,
                          std::uintmax_t maxBytes = kMaxSourceBytes);

// At most the first `count` bytes of the regular file `file` (to tell its
// format), with the same refusals as readWholeFile.
std::string readFileStart(const std::filesystem::path& file, std::size_t count);

// "12.3 MB".
std::string megabytes(std::uintmax_t bytes);

// The bytes of the source file `file`, refusing a directory as "FILE is a
// directory, not `kind`" (for example "an SDD file").
std::string readSourceFile(const std::filesystem::path& file, std::string_view kind);

// Throws "File already exists: PATH" when something is at `path`.
void refuseExisting(const std::filesystem::path& path);

// Writes `bytes` as the new file `path`; a file that exists by now is
// refused, not overwritten, and one that cannot be written whole is removed.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarsel::formats
