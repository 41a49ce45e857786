#include "ui/command_guard.h"

#include <exception>
#include <string>

#include "ui/prompter.h"

namespace tarsel::ui {

bool runCommand(Prompter& prompter, const std::function<void()>& command) {
    std::string error;
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    // The engine's word for a damaged key file; the program can mend it.
    if (error.find("malformed") != std::string::npos)
        error += "\nFile > Utilities > Repair can mend the key file (close it first).";
    prompter.message(error, "Error");
    return false;
}

}  // namespace tarsel::ui
