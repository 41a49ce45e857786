// The settings file (tarsel.ini): read once at start-up into memory, looked up
// and changed in memory, written back at exit only when something changed.
//
// A key's line is the first line that contains the key name anywhere as a
// case-sensitive substring; its value is the text after the first "=", with
// leading and trailing spaces removed (tabs are kept). No key has a built-in
// default: an empty string from getVar() means "no usable value" and the user
// has been told why through the message seam. Lines are never added, removed
// or reordered; blank and unrelated lines are kept verbatim.
//
// SettingsFile owns the in-memory lines; the SettingsMessages it reports to is
// owned by the caller. Nothing here throws for a bad or missing file: every
// failure is a message plus an empty or false result.
#pragma once

#include <concepts>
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

    // Start-up read: replaces iniLines with the file's lines (LF, CR LF and CR
    // all end a line). On failure shows the system's error text titled
    // "Error", leaves iniLines empty and returns false; every later getVar()
    // then says "Variable not found" and nothing is ever written.
    bool read();

    // The key's value, or "" after a message titled "tarsel.ini":
    // "Variable not found", or "Error at line N" when the key's line has no
    // "=" or an empty value. A key added after the first delivered settings
    // files (BestRule, Tolerance) that has no line reads as "" with no message.
    std::string getVar(const std::string& name) const;

    // Changes the key's line to its head (the text up to and including the
    // first "=", trimmed of spaces) followed directly by value. true: the
    // line changed; false: it already held that value (compared as text,
    // case-sensitively); nullopt: an error message was shown, as for
    // getVar(). A value that reads as a number (isNumber) is written in plain
    // decimal form: "0500" and 500 both become "500", "-60.50" becomes
    // "-60.5". A missing key is never appended.
    std::optional<bool> setVar(const std::string& name, const std::string& value);
    std::optional<bool> setVar(const std::string& name, long long value);
    std::optional<bool> setVar(const std::string& name, double value);
    // Any other integer (a widget's int position) without an ambiguous call.
    template <std::integral T>
    requires(!std::same_as<T, bool> &&
             !std::same_as<T, long long>) std::optional<bool> setVar(const std::string& name,
                                                                     T value) {
        return setVar(name, std::to_string(value));
    }

    // True when getVar(name) is exactly "ON".
    bool isOn(const std::string& name) const { return getVar(name) == "ON"; }

    // getVar() read as a whole number (fractions rounded); 0 when empty or
    // not a number. What a window does with its stored position.
    long long getNumber(const std::string& name) const;

    // As getNumber(), for the main window's position at start-up, where a
    // value that is not a number is an error: shows the system's "invalid
    // argument" text titled "Error" and returns nullopt. Empty is still 0
    // (after getVar()'s own message).
    std::optional<long long> checkedNumber(const std::string& name) const;

    // Exit write: rewrites the file (CR LF line ends) when iniModified, through
    // a temporary file in the same directory that then replaces it, so a
    // failure never truncates the file. A symbolic link is followed and the
    // file it names replaced. On failure shows "Cannot write the settings
    // file PATH: " and the system's text, titled "Tarsel.ini Error", removes
    // the temporary file and returns false. Returns true when nothing needed writing; the file is
    // then untouched.
    bool writeIfModified();

    const std::vector<std::string>& iniLines() const { return m_lines; }
    // Set by the first setVar() that changes a line; never cleared.
    bool iniModified() const { return m_modified; }
    const std::filesystem::path& path() const { return m_path; }

private:
    // Index of the key's line and its value; nullopt after a message.
    struct Found {
        std::size_t index;
        std::string value;
    };
    std::optional<Found> find(const std::string& name) const;

    std::filesystem::path m_path;
    SettingsMessages& m_msgs;
    std::vector<std::string> m_lines;
    bool m_modified = false;
};

// True when text, without leading and trailing spaces, is a plain decimal
// number: an optional "+" or "-", digits, optionally "." and more digits (at
// least one digit in all). No exponents, no thousands separators.
bool isNumber(const std::string& text);

// A number text (isNumber) as a whole number, fractions rounded, clamped to
// the range of long long; 0 when it is not a number.
long long toNumber(const std::string& text);

// The settings path. args are the command-line arguments without the program
// name; when they hold any text, that whole text (arguments joined with
// single spaces) is the path, relative to the current directory. Otherwise
// $XDG_CONFIG_HOME/tarsel/tarsel.ini, or ~/.config/tarsel/tarsel.ini when
// XDG_CONFIG_HOME is unset, empty or relative. The result is absolute.
std::filesystem::path settingsPath(const std::vector<std::string>& args);

// When path does not exist, creates its directory and installs the delivered
// settings file there, replacing its placeholders: "@TARSEL_DATA_DIR@" by
// dataDir (absolute, no trailing separator; the help file, cursors and, in
// "keys", the sample keys live there) and "@HOME@" by $HOME ("/" when unset).
// Everything else, line ends included, is copied byte for byte. Returns true
// when path exists afterwards; false (and nothing half-written) when the
// install fails, and the start-up read then reports the missing file.
bool installDefaultSettings(const std::filesystem::path& path,
                            const std::filesystem::path& delivered,
                            const std::filesystem::path& dataDir);

}  // namespace tarsel::settings
