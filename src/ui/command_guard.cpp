#include "ui/command_guard.h"

#include <exception>
#include <string>

#include "media/busy_pointer.h"
#include "ui/prompter.h"

namespace tarsel::ui {

bool runCommand(Prompter& prompter, const std::function<void()>& command) {
    const bool busyBefore = media::isBusy();
    std::string error;
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (media::isBusy() != busyBefore) media::toggleBusy();
    prompter.message(error, "Error");
    return false;
}

}  // namespace tarsel::ui
