// The one error type of the key database and the run engine. It carries the
// engine's (or the system's) own message text; whoever throws it has left the
// key as it was before the failing operation.
#pragma once

#include <stdexcept>
#include <string>

namespace tarsel::keydb {

class KeyError : public std::runtime_error {
public:
    explicit KeyError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarsel::keydb
