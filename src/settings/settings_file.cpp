/*
 * Holds a settings file as lines of text and edits single values in place, so the other lines keep
 * their text and order. A lookup gives the line and its value, a change rewrites that line and
 * marks the file modified, and writing puts all lines into a temporary file that then takes the
 * place of the old one. Reading must come first, for lookups see only the lines in memory. Free
 * functions parse numbers, choose the path and install a first file.
 */
#include "settings/settings_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace tarsel::settings {

namespace fs = std::filesystem;

namespace {

const char kIniTitle[] = "tarsel.ini";
const char kErrorTitle[] = "Error";
const char kWriteErrorTitle[] = "Tarsel.ini Error";

std::string trimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string systemText(int err) { return std::error_code(err, std::generic_category()).message(); }

// The plain decimal form of a number text (see isNumber), or nullopt when the
// text is not one. Works on the digits, so no precision is lost.
std::optional<std::string> plainDecimal(const std::string& text) {
    const std::string t = trimSpaces(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string whole, fraction;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') whole += t[i++];
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') fraction += t[i++];
    }
    // A leftover character, such as an exponent, a comma or a second point, makes it no number.
    // "5." and ".5" pass, a lone "." does not.
    if (i != t.size() || (whole.empty() && fraction.empty())) return std::nullopt;

    // All zeros make the search return npos; std::min turns that into the whole length, and in the
    // next line npos + 1 wraps to 0, so either part can end up empty. " +007.50" becomes "7.5" and
    // "-0.0" becomes "0".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty()) whole.push_back('0');
    std::string out;
    if (negative && (whole != "0" || !fraction.empty())) out.push_back('-');
    out.append(whole);
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    return out;
}

}  // namespace

long long toNumber(const std::string& value) {
    const auto text = plainDecimal(value);
    if (!text) return 0;
    double number = 0;
    const auto res = std::from_chars(text->data(), text->data() + text->size(), number);
    if (res.ec == std::errc::result_out_of_range)
        return text->front() == '-' ? LLONG_MIN : LLONG_MAX;
    // The limits are checked before rounding, as std::llround has no defined result for a value
    // that does not fit. LLONG_MAX becomes 2^63 as a double, hence the >=. Halves round away from
    // zero: "2.5" gives 3 and "-2.5" gives -3.
    if (number <= static_cast<double>(LLONG_MIN)) return LLONG_MIN;
    if (number >= static_cast<double>(LLONG_MAX)) return LLONG_MAX;
    return std::llround(number);
}

namespace {

std::string formatNumber(double value) {
    if (value == 0) return "0";  // also -0
    char buf[512];               // the longest fixed form of a double fits
    // Without a precision to_chars gives the shortest digits that read back as the same double,
    // and the fixed form has no exponent, which plainDecimal() would reject.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// Reads the whole file; on failure the errno value.
std::pair<std::string, int> readWhole(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {{}, errno};
    std::string content;
    char buf[8192];
    int err = 0;
    errno = 0;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        content.append(buf, n);
        // A short read means the end of the file or an error, and ferror tells which.
        if (n < sizeof buf) {
            if (std::ferror(f)) err = errno ? errno : EIO;
            break;
        }
    }
    std::fclose(f);
    return {err ? std::string() : std::move(content), err};
}

std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
        // Takes "\r\n" as one line end. "a\r\nb\n\nc\n" gives a, b, an empty line and c, with no
        // empty line after the last end.
        if (content[end] == '\r' && start < content.size() && content[start] == '\n') ++start;
    }
    return lines;
}

// Writes content to a temporary file beside target, then renames it over
// target. On failure the temporary file is removed and target is as before.
std::error_code replaceFile(const fs::path& target, const std::string& content) {
    // Beside the target, so the rename stays within one directory and puts the new content in
    // place in one step.
    fs::path tmp = target;
    tmp += ".tmp";
    std::error_code ec;
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return std::error_code(errno, std::generic_category());
    int err = 0;
    errno = 0;
    if (std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fflush(f) != 0)
        err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !err) err = errno ? errno : EIO;
    if (!err) {
        const fs::file_status st = fs::status(target, ec);
        if (!ec && fs::is_regular_file(st)) fs::permissions(tmp, st.permissions(), ec);
        // Sets ec anew, so failing to copy the permissions does not stop the replacement.
        fs::rename(tmp, target, ec);
        if (!ec) return {};
    } else {
        ec = std::error_code(err, std::generic_category());
    }
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return ec;
}

// Goes on searching behind the inserted text, so the new text may contain the old. The text
// searched for must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

}  // namespace

SettingsFile::SettingsFile(fs::path path, SettingsMessages& msgs)
    : m_path(std::move(path)), m_msgs(msgs) {}

bool SettingsFile::read() {
    m_lines.clear();
    auto [content, err] = readWhole(m_path);
    if (err) {
        // The system's text alone ("No such file or directory") does not say
        // which file: a path given on the command line may be mistyped.
        m_msgs.showMessage(
            "Cannot read the settings file " + m_path.string() + ": " + systemText(err),
            kErrorTitle);
        return false;
    }
    m_lines = splitLines(content);
    return true;
}

namespace {

// Keys this program added after settings files were first delivered. A file
// installed before then has no line for them; that reads as "" without a
// message, and the caller takes its default (for BestRule, the first rule;
// for Tolerance, 0).
bool addedLater(const std::string& name) { return name == "BestRule" || name == "Tolerance"; }

}  // namespace

std::optional<SettingsFile::Found> SettingsFile::find(const std::string& name) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i];
        // The name may stand anywhere in the line, also inside a longer key or a value, and the
        // first line that holds it decides, so the order of the lines matters.
        if (line.find(name) == std::string::npos) continue;
        const auto eq = line.find('=');
        std::string value =
            eq == std::string::npos ? std::string() : trimSpaces(line.substr(eq + 1));
        if (value.empty()) {
            // A line without "=" or with nothing after it ends the search; later lines are not
            // tried.
            m_msgs.showMessage("Error at line " + std::to_string(i + 1), kIniTitle);
            return std::nullopt;
        }
        return Found{i, std::move(value)};
    }
    if (!addedLater(name)) m_msgs.showMessage("Variable not found", kIniTitle);
    return std::nullopt;
}

std::string SettingsFile::getVar(const std::string& name) const {
    auto found = find(name);
    return found ? std::move(found->value) : std::string();
}

// Gives nullopt when find() has no value, so a missing key is not added; false when the value is
// already there, and true when the line was rewritten.
std::optional<bool> SettingsFile::setVar(const std::string& name, const std::string& value) {
    const auto found = find(name);
    if (!found) return std::nullopt;
    const std::string newValue = plainDecimal(value).value_or(value);
    if (newValue == found->value) return false;
    std::string& line = m_lines[found->index];
    // Keeps the text up to the first "=", trimmed at its ends: "  Key = old" set to "new" becomes
    // "Key =new". The "=" is there, since find() gave a value.
    line = trimSpaces(line.substr(0, line.find('=') + 1)) + newValue;
    m_modified = true;
    return true;
}

std::optional<bool> SettingsFile::setVar(const std::string& name, long long value) {
    return setVar(name, std::to_string(value));
}

std::optional<bool> SettingsFile::setVar(const std::string& name, double value) {
    return setVar(name, formatNumber(value));
}

long long SettingsFile::getNumber(const std::string& name) const { return toNumber(getVar(name)); }

// Unlike getNumber(), which takes text that is no number as 0, this reports it. An empty value
// still gives 0.
std::optional<long long> SettingsFile::checkedNumber(const std::string& name) const {
    const std::string value = getVar(name);
    if (!value.empty() && !isNumber(value)) {
        m_msgs.showMessage(systemText(EINVAL), kErrorTitle);
        return std::nullopt;
    }
    return toNumber(value);
}

bool SettingsFile::writeIfModified() {
    if (!m_modified) return true;
    std::string content;
    // Each line gets "\r\n", whatever line end it was read with.
    for (const std::string& line : m_lines) content += line + "\r\n";

    fs::path target = m_path;
    std::error_code ec;
    // Renaming over a link would replace the link itself, so the file it points to becomes the
    // target. If that cannot be resolved, m_path stays the target.
    if (fs::is_symlink(m_path, ec)) {
        fs::path resolved = fs::canonical(m_path, ec);
        if (!ec) target = std::move(resolved);
    }
    ec = replaceFile(target, content);
    if (ec) {
        // As at the read: the system's text alone does not say which file.
        m_msgs.showMessage(
            "Cannot write the settings file " + m_path.string() + ": " + ec.message(),
            kWriteErrorTitle);
        return false;
    }
    return true;
}

bool isNumber(const std::string& text) { return plainDecimal(text).has_value(); }

fs::path settingsPath(const std::vector<std::string>& args) {
    std::string joined;
    // The arguments are taken as one path split at spaces: "my" and "file.ini" give "my file.ini".
    for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
    std::error_code ec;
    if (joined.find_first_not_of(' ') != std::string::npos) {
        fs::path p = fs::absolute(joined, ec);
        return ec ? fs::path(joined) : p;
    }
    fs::path config = envOr("XDG_CONFIG_HOME", "");
    // A relative XDG_CONFIG_HOME is passed over in favour of .config under HOME.
    if (!config.is_absolute()) config = fs::path(envOr("HOME", "")) / ".config";
    fs::path p = config / "tarsel" / "tarsel.ini";
    fs::path abs = fs::absolute(p, ec);
    return ec ? p : abs;
}

bool installDefaultSettings(const fs::path& path, const fs::path& delivered,
                            const fs::path& dataDir) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is missing also counts as
    // existing and is left alone.
    if (fs::exists(fs::symlink_status(path, ec))) return true;
    auto [content, err] = readWhole(delivered);
    if (err) return false;

    // Closing separators are taken off below, so "/usr/share/tarsel/" goes in as
    // "/usr/share/tarsel"; a bare "/" is kept.
    std::string dir = fs::absolute(dataDir, ec).lexically_normal().string();
    if (ec) dir = dataDir.string();
    while (dir.size() > 1 && dir.back() == fs::path::preferred_separator) dir.pop_back();
    content = replaceAll(std::move(content), "@TARSEL_DATA_DIR@", dir);
    content = replaceAll(std::move(content), "@HOME@", envOr("HOME", "/"));

    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return false;
    }
    return !replaceFile(path, content);
}

}  // namespace tarsel::settings
