// The settings file (tarsel.ini): read once at start-up into memory, looked up
// and changed in memory, written back at exit only when something changed.
//
// A key's line is the first line that contains the key name anywhere as a
// case-sensitive substring; its value is the text after the first "=", with
// leading and trailing spaces removed. No key has a built-in default: an
// empty string from getVar() means "no usable value" and the user has been
// told why through the message seam.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::settings {

// Where the settings file shows its messages. The program turns these into
// message boxes; tests record them.
class SettingsMessages {
public:
    virtual ~SettingsMessages() = default;
    virtual void showMessage(const std::string& text, const std::string& title) = 0;
};

class SettingsFile {
public:
    // msgs must outlive this object.
    SettingsFile(std::filesystem::path path, SettingsMessages& msgs);

    // Start-up read: replaces iniLines with the file's lines. On failure shows
    // the system's error text titled "Error", leaves iniLines empty and
    // returns false.
    bool read();

    // The key's value, or "" after a message ("Variable not found",
    // "Error at line N").
    std::string getVar(const std::string& name) const;

    // Changes the key's line. true: the line changed; false: it already held
    // that value; nullopt: an error message was shown. Numeric text is
    // written in plain decimal form.
    std::optional<bool> setVar(const std::string& name, const std::string& value);
    std::optional<bool> setVar(const std::string& name, long long value);
    std::optional<bool> setVar(const std::string& name, double value);

    // True when getVar(name) is exactly "ON".
    bool isOn(const std::string& name) const { return getVar(name) == "ON"; }

    // getVar() read as a whole number; 0 when empty or not a number.
    long long getNumber(const std::string& name) const;

    // Exit write: rewrites the file (CR LF line ends) when iniModified, through
    // a temporary file in the same directory that then replaces it, so a
    // failure never truncates the file. On failure shows the system's text
    // titled "Tarsel.ini Error" and returns false. Returns true when nothing
    // needed writing.
    bool writeIfModified();

    const std::vector<std::string>& iniLines() const { return m_lines; }
    bool iniModified() const { return m_modified; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    SettingsMessages& m_msgs;
    std::vector<std::string> m_lines;
    bool m_modified = false;
};

// The settings path: the whole command-line argument text when there is one;
// otherwise $XDG_CONFIG_HOME/tarsel/tarsel.ini (default ~/.config).
std::filesystem::path settingsPath(const std::vector<std::string>& args);

// When path does not exist, creates its directory and copies the delivered
// settings file there. Returns false (and leaves nothing half-written) when
// that fails; the start-up read then reports the missing file.
bool installDefaultSettings(const std::filesystem::path& path,
                            const std::filesystem::path& delivered);

}  // namespace tarsel::settings
