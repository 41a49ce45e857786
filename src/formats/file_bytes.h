// Whole files in and out for the importers and exporters: a source file read
// into memory at once, a new file written at once and never over one that
// exists. Every failure throws FormatError naming the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "formats/format_error.h"

namespace tarsel::formats {

// The bytes of `file`.
std::string readWholeFile(const std::filesystem::path& file);

// The bytes of the source file `file`, refusing a directory as "FILE is a
// directory, not `kind`" (for example "an SDD file").
std::string readSourceFile(const std::filesystem::path& file, std::string_view kind);

// Throws "File already exists: PATH" when something is at `path`.
void refuseExisting(const std::filesystem::path& path);

// Writes `bytes` as the new file `path`; a file that exists by now is
// refused, not overwritten, and one that cannot be written whole is removed.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarsel::formats
