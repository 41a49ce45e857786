/*
 * Writes a key as a folder holding a web page, a script with the key's data and one PNG file per
 * picture. exportWeb reads the records and links, walks the examples into display order, and
 * builds everything in a temporary folder beside the target, which takes the target's name only
 * once it is complete. An exception before that removes the temporary folder. The list of shown
 * examples is shared: it gives the rows of the data, the names of the picture files and the counts
 * of the report, so these agree with each other.
 */
#include "formats/web_export.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "formats/file_bytes.h"
#include "formats/key_matrix.h"
#include "keydb/example_ranges.h"
#include "keydb/key_build.h"
#include "keydb/key_readers.h"

namespace tarsel::formats {

namespace fs = std::filesystem;

namespace {

// A JSON string: quotes, backslashes and control characters escaped, and the
// two line separators JavaScript once refused in strings.
void appendString(std::string& out, const std::string& s) {
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that the bytes of UTF-8 sequences compare as 128 and above and are not
        // taken for control characters; they pass through unchanged.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9. The first byte stands
            // for all three, so the other two are skipped.
            out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Writes one field of all rows as a named array. Tables are stored by column: the arrays of one
// table must be made from the same rows in the same order, since position i in each describes row
// i. `value` must append exactly one JSON value, and `name` is written without escaping. No rows
// give an empty array.
template <typename T, typename F>
void appendArray(std::string& out, const char* name, const std::vector<T>& rows, F value) {
    out += '"';
    out += name;
    out += "\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        value(out, rows[i]);
    }
    out += ']';
}

void appendInt(std::string& out, std::int64_t v) { out += std::to_string(v); }

// The examples the page shows: each question's and each solution's
// top-level examples in the example list's order, each followed by its
// branch in the Branch window's order, at any depth. An example met again
// (a branch that loops back) is shown once and counted in `repeated`.
struct ShownExamples {
    std::vector<keydb::ExampleRow> rows;
    int repeated = 0;
};

ShownExamples shownExamples(keydb::KeyDatabase& db, const keydb::KeyContent& content) {
    ShownExamples out;
    // Shared by the walks of all records, so an example reached from two places is listed once in
    // the whole key, where it was first met.
    std::set<std::int64_t> seen;
    // Depth first, each example before its branch. The lambda receives itself as an argument
    // because it cannot name itself, and takes the rows by value because it moves them into the
    // result.
    auto walk = [&](auto& self, std::vector<keydb::ExampleRow> rows) -> void {
        for (keydb::ExampleRow& e : rows) {
            // Marked before its branch is entered, which is what ends a loop: if 5 branches to 8
            // and 8 back to 5, the rows are 5 and 8 and `repeated` becomes 1.
            if (!seen.insert(e.recno).second) {
                ++out.repeated;
                continue;
            }
            // Both values are read before the row is moved away.
            const std::int64_t recno = e.recno;
            const bool branch = e.lnkgo > 0;
            out.rows.push_back(std::move(e));
            if (branch) self(self, keydb::branchExamples(db, recno));
        }
    };
    for (const keydb::ContentRecord& r : content.records)
        walk(walk, keydb::examplesOf(db, r.recno));
    return out;
}

// The width and height a PNG's header gives; 0, 0 for anything else.
std::pair<std::uint32_t, std::uint32_t> pngSize(const keydb::Blob& png) {
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes, the first chunk's length and type 8 more, then width and height
    // 4 each: 24 in all. Testing the size first keeps the reads below inside the data.
    if (png.size() < 24 || !std::equal(std::begin(signature), std::end(signature), png.begin()))
        return {0, 0};
    auto word = [&](std::size_t at) {
        // PNG stores numbers with the highest byte first: 00 00 01 2C is 300. Each byte is widened
        // before its shift, so that a high bit does not land in the sign of an int.
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | std::uint32_t(png[at + 3]);
    };
    return {word(16), word(20)};
}

// Writes the examples as columns in the order of the walk, which is the order the page is given to
// show them in. Parent and branch carry the tree: the rows themselves are a flat list.
void appendExamples(std::string& out, const std::vector<keydb::ExampleRow>& examples) {
    out += "\"examples\":{";
    appendArray(out, "recno", examples,
                [](std::string& o, const auto& e) { appendInt(o, e.recno); });
    out += ",\n";
    appendArray(out, "owner", examples,
                [](std::string& o, const auto& e) { appendInt(o, e.subno); });
    out += ",\n";
    appendArray(out, "parent", examples,
                [](std::string& o, const auto& e) { appendInt(o, e.lnkno); });
    out += ",\n";
    appendArray(out, "branch", examples,
                [](std::string& o, const auto& e) { o += e.lnkgo > 0 ? '1' : '0'; });
    out += ",\n";
    // The same test decides in exportWeb whether a picture file is written, so a 1 here means that
    // the file named after this recno exists. Change both together.
    appendArray(out, "picture", examples,
                [](std::string& o, const auto& e) { o += isBlankPicture(e.picture) ? '0' : '1'; });
    out += ",\n";
    // The pictures' stored sizes, which the page draws them at or above.
    appendArray(out, "picW", examples, [](std::string& o, const auto& e) {
        // A picture that is present but has no PNG header also gets 0, while its flag above stays
        // 1.
        appendInt(o, isBlankPicture(e.picture) ? 0 : pngSize(e.picture).first);
    });
    out += ",\n";
    appendArray(out, "picH", examples, [](std::string& o, const auto& e) {
        appendInt(o, isBlankPicture(e.picture) ? 0 : pngSize(e.picture).second);
    });
    out += ",\n";
    appendArray(out, "text", examples,
                [](std::string& o, const auto& e) { appendString(o, e.text); });
    out += "}";
}

// A range's bound as a number the page reads exactly; null for none.
void appendBound(std::string& out, const std::optional<double>& bound) {
    if (!bound) {
        out += "null";
        return;
    }
    std::ostringstream text;
    // Seventeen significant digits are enough to bring back the same double: 0.1 is written as
    // 0.10000000000000001. The stream's default of six would move bounds, and a value measured
    // close to one could fall into the neighbouring range.
    text.precision(17);
    text << *bound;
    out += text.str();
}

// The ranges of numeric questions' examples (example, question and bounds,
// the lower included, the upper excluded), so that the page can take a
// measured value; only in keys that have numeric questions.
void appendRanges(std::string& out, const std::vector<keydb::ExampleRange>& ranges) {
    // The comma before this member is written here and not by the caller, so a key without ranges
    // leaves no stray comma behind.
    if (ranges.empty()) return;
    out += ",\n\"ranges\":{";
    appendArray(out, "sub", ranges, [](std::string& o, const auto& r) { appendInt(o, r.example); });
    out += ",\n";
    appendArray(out, "qst", ranges,
                [](std::string& o, const auto& r) { appendInt(o, r.question); });
    out += ",\n";
    appendArray(out, "lo", ranges, [](std::string& o, const auto& r) { appendBound(o, r.lo); });
    out += ",\n";
    appendArray(out, "hi", ranges, [](std::string& o, const auto& r) { appendBound(o, r.hi); });
    out += "}";
}

// The texts are written even when empty, so the page finds all three members.
void appendAbout(std::string& out, const WebOptions& options) {
    out += "\"about\":{\"credits\":";
    appendString(out, options.credits);
    out += ",\"licence\":";
    appendString(out, options.licence);
    out += ",\"lang\":";
    appendString(out, options.lang);
    out += "}";
}

// Puts the whole data script together in memory. `examples` must be in display order, as
// shownExamples gives them, because their position is the only record of that order.
std::string keyData(const keydb::KeyContent& content,
                    const std::vector<keydb::ExampleRow>& examples,
                    const std::vector<keydb::ExampleRange>& ranges, const WebOptions& options) {
    std::string out;
    // Only a first guess at the size, led by the links, which give three numbers each; the string
    // grows beyond it as needed.
    out.reserve(64 + content.links.size() * 16);
    out += "// The key, for the page: records, examples in display order, links in record order.\n";
    // The data is a script that sets a global variable, not bare JSON, so a page can load it with
    // a plain script element.
    out += "window.TARSEL_KEY = {\"format\":1,\"title\":";
    appendString(out, options.title);
    out += ",\n";
    appendAbout(out, options);
    out += ",\n\"info\":{";
    const auto& recs = content.records;
    appendArray(out, "recno", recs, [](std::string& o, const auto& r) { appendInt(o, r.recno); });
    out += ",\n";
    appendArray(out, "question", recs,
                [](std::string& o, const auto& r) { o += r.question ? '1' : '0'; });
    out += ",\n";
    appendArray(out, "title", recs,
                [](std::string& o, const auto& r) { appendString(o, r.title); });
    out += "},\n";
    appendExamples(out, examples);
    out += ",\n\"links\":{";
    const auto& links = content.links;
    // The three arrays together make one link: an example of a question and the solution it leads
    // to, as record numbers and not as positions in the arrays above.
    appendArray(out, "qst", links, [](std::string& o, const auto& l) { appendInt(o, l.question); });
    out += ",\n";
    appendArray(out, "sub", links, [](std::string& o, const auto& l) { appendInt(o, l.example); });
    out += ",\n";
    appendArray(out, "sol", links, [](std::string& o, const auto& l) { appendInt(o, l.solution); });
    out += "}";
    // Must come after the links are closed and before the outer brace, as it adds a further member
    // of the same object.
    appendRanges(out, ranges);
    out += "};\n";
    return out;
}

// A language tag as BCP 47 spells one: letters, digits and hyphens, a
// letter first.
bool isLanguageTag(const std::string& s) {
    // The first test guards s[0] against an empty string. "pt-BR" passes; "pt_BR" fails at the
    // underscore. indexPage puts the tag into a quoted attribute without escaping, so the
    // characters allowed here must not include a quote or an angle bracket.
    if (s.empty() || s.size() > 35 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// index.html with the language of the key's texts.
std::string indexPage(const std::string& html, const std::string& lang) {
    std::string out = html;
    const std::string open = "<html lang=\"en\">";
    // The opening tag must stand in the page exactly as spelled above. If it does not, or if no
    // language is given, the page is returned unchanged.
    const auto at = out.find(open);
    if (at != std::string::npos && !lang.empty())
        out.replace(at, open.size(), "<html lang=\"" + lang + "\">");
    return out;
}

// A new folder beside the target, removed with all it holds unless kept.
class TempFolder {
public:
    // Creates the folder at once or throws, in which case nothing has been made. It stands in the
    // target's own parent folder because a rename cannot cross file systems.
    explicit TempFolder(const fs::path& target) {
        std::random_device rd;
        // A bare name such as "mykey" has no parent path; the current folder is meant.
        const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path p = parent / ("." + target.filename().string() + ".part-" +
                                   std::to_string(rd() % 1000000));
            std::error_code ec;
            // False without an error means that the name is taken by a folder, so another number
            // is tried. A real error, such as a missing parent or no permission, would repeat each
            // time and ends the attempts at once.
            if (fs::create_directory(p, ec)) {
                m_path = p;
                return;
            }
            if (ec)
                throw FormatError("Cannot make a folder in " + parent.string() + ": " +
                                  ec.message());
        }
        throw FormatError("Cannot make a folder in " + parent.string());
    }
    // An empty path means that the folder was renamed and now belongs to the user. Otherwise this
    // runs on the way out of a failed export; the error code form keeps a failed removal from
    // throwing while another exception is under way.
    ~TempFolder() {
        if (m_path.empty()) return;
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    void renameTo(const fs::path& target) {
        // Not onto a folder or file that appeared meanwhile.
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
            0) {
            if (errno == EEXIST) throw FormatError("File already exists: " + target.string());
            throw FormatError("Cannot make the folder " + target.string() + ": " +
                              std::strerror(errno));
        }
        // Gives up ownership, so the destructor leaves the finished export alone.
        m_path.clear();
    }

private:
    fs::path m_path;
};

// What of the key the page does not show, for the report.
void reportUnshown(ImportReport& report, const keydb::KeyContent& content,
                   const ShownExamples& shown) {
    if (shown.repeated)
        report.skipped.push_back(
            reportEntry("skipped", shown.repeated,
                        "examples met again inside a branch that leads back into "
                        "itself, shown once where first met"));
    // Sets, because each link is looked up in both below.
    std::set<std::int64_t> exampleSet, questions;
    for (const keydb::ExampleRow& e : shown.rows) exampleSet.insert(e.recno);
    for (const keydb::ContentRecord& r : content.records)
        if (r.question) questions.insert(r.recno);
    int unshown = 0;
    // A link counts when its question is among the records but its example was not reached by the
    // walk. Such links are still written to the data.
    for (const keydb::ContentLink& l : content.links)
        if (questions.count(l.question) && !exampleSet.count(l.example)) ++unshown;
    if (unshown)
        report.skipped.push_back(
            reportEntry("note", unshown,
                        "links to examples the key does not list under their "
                        "question: they count in the run, but no answer can name them"));
    int empty = 0;
    // Any shown row that names the question as its owner is enough, whether it stands at the top
    // level or inside a branch.
    for (const keydb::ContentRecord& r : content.records)
        if (r.question && std::none_of(shown.rows.begin(), shown.rows.end(),
                                       [&](const auto& e) { return e.subno == r.recno; }))
            ++empty;
    if (empty)
        report.skipped.push_back(
            reportEntry("note", empty, "questions without examples, listed but never asked"));
}

}  // namespace

// Exports the key to the new folder `dir`, which must not exist yet. The target and the language
// tag are checked before anything is written, and the report is made only after the folder is in
// place.
ImportReport exportWeb(keydb::KeyDatabase& db, const fs::path& dir, const WebOptions& options) {
    // An early refusal that saves the work; renameTo tests again at the end, since the target may
    // appear in the meantime.
    refuseExisting(dir);
    if (!options.lang.empty() && !isLanguageTag(options.lang))
        throw FormatError("Not a language tag: " + inQuotes(options.lang) +
                          " (for example en, de or pt-BR)");
    const keydb::KeyContent content = keydb::readKeyContent(db);
    const ShownExamples shown = shownExamples(db, content);

    // From here on an exception removes what has been written so far, through the destructor.
    TempFolder temp(dir);
    for (const WebFile& f : webPlayerFiles())
        writeNewFile(temp.path() / f.name, std::string(f.name) == "index.html"
                                               ? indexPage(f.text, options.lang)
                                               : f.text);
    // Takes the same rows as the picture loop below, which ties each picture flag to its file.
    writeNewFile(temp.path() / "key-data.js",
                 keyData(content, shown.rows, keydb::readExampleRanges(db), options));
    const fs::path pictures = temp.path() / "pictures";
    std::error_code ec;
    if (!fs::create_directory(pictures, ec))
        throw FormatError("Cannot make the folder " + pictures.string() + ": " + ec.message());
    int pictureCount = 0, tooLarge = 0;
    for (const keydb::ExampleRow& e : shown.rows) {
        // Counted before the blank test, so a picture that is too large is reported even if its
        // row carries no picture bytes.
        tooLarge += e.pictureTooLarge();
        if (isBlankPicture(e.picture)) continue;
        // The walk lists each recno once, so no two pictures claim the same file name. The view
        // only looks at the row's bytes and copies nothing.
        writeNewFile(
            pictures / (std::to_string(e.recno) + ".png"),
            std::string_view(reinterpret_cast<const char*>(e.picture.data()), e.picture.size()));
        ++pictureCount;
    }
    // The last step of the writing: the target name appears only when the page, the data and the
    // pictures are all there.
    temp.renameTo(dir);

    ImportReport report;
    // Each record is either a question or a solution, and the flag picks the counter to raise.
    for (const keydb::ContentRecord& r : content.records)
        (r.question ? report.questions : report.solutions)++;
    // Examples are counted as shown, without repeats, while links are counted as stored, including
    // those to examples not shown; reportUnshown explains the difference.
    report.examples = static_cast<int>(shown.rows.size());
    report.links = static_cast<int>(content.links.size());
    if (pictureCount)
        report.skipped.push_back(
            reportEntry("note", pictureCount, "pictures written as PNG files"));
    if (tooLarge)
        report.skipped.push_back(reportEntry(
            "skipped", tooLarge, "pictures larger than 64 MB (no picture this program stores)"));
    reportUnshown(report, content, shown);
    return report;
}

}  // namespace tarsel::formats
