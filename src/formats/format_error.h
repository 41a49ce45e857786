// The one error type of the interchange formats: a source that cannot be
// read or is not what its format says, or an export that cannot be written.
// The message names the file (or the part of the data) it is about, so it
// reaches the user as it is. A failure in the key itself stays a
// keydb::KeyError.
#pragma once

#include <stdexcept>
#include <string>

namespace tarsel::formats {

class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarsel::formats
