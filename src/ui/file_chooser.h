// The file-dialog seam: the key-file commands ask a FileChooser for a path,
// so tests can script the answers. The program uses QtFileChooser.
//
// A filter is written as description and pattern pairs joined by "|"
// ("Access DB|*.mdb|All Files|*.*"). An empty result means the user
// cancelled: the command then ends silently.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace tarsel::ui {

// The key files' filter: ".mdb" is the key extension.
inline constexpr const char* kKeyFileFilter = "Access DB|*.mdb|All Files|*.*";

struct FileRequest {
    std::string title;
    std::string filter = kKeyFileFilter;
    std::string defaultExtension;  // appended to a typed name without one
    std::string startDirectory;    // empty: the dialog's own default
    bool hideReadOnly = false;
    // The typed path's directory must exist (the file itself need not).
    bool pathMustExist = false;
    // The dialog's button that takes the path; empty: "Open".
    std::string acceptButton;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // A file to open; the user may type a name that does not exist yet.
    virtual std::optional<std::string> chooseFile(const FileRequest& request) = 0;
};

// The dialog's owner is the active window, which is active again afterwards.
class QtFileChooser : public FileChooser {
public:
    std::optional<std::string> chooseFile(const FileRequest& request) override;

    // The window a dialog stands over when no window is active (as the
    // prompter's); borrowed, and it must outlive the chooser's use.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

private:
    static std::optional<std::string> ask(QWidget* owner, const FileRequest& request);

    QWidget* m_mainWindow = nullptr;
};

// "A|*.a|B|*.*" as a Qt name filter list ("A (*.a)", "B (*)"); "*.*" means
// every file.
std::string qtNameFilters(const std::string& filter);

}  // namespace tarsel::ui
