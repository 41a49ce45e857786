/*
 * Exports a key as a DELTA folder, an SDD file with a picture folder, or a CSV matrix. exportKey
 * reads the key into a KeyMatrix and hands it, with one shared log, to the writer of the chosen
 * format. Each writer first drops the questions without examples, refuses targets that exist,
 * builds its text in memory and writes it through NewFiles, whose done() must come after the last
 * write, or everything written is removed again. The report joins the counts of the reduced matrix
 * with the log's entries, which are taken last so that nothing logged on the way is lost.
 */
#include "formats/key_export.h"

#include <algorithm>
#include <ctime>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "formats/delta_text.h"
#include "formats/file_bytes.h"

namespace tarsel::formats {

namespace fs = std::filesystem;

namespace {

// Files written so far, removed unless the export completes.
class NewFiles {
public:
    // Runs on a normal return and on a throw alike. Paths go in reverse order, so the files in a
    // new folder are gone before the folder itself, which fs::remove deletes only when empty.
    // Errors are swallowed, since a destructor must not throw during unwinding.
    ~NewFiles() {
        if (m_done) return;
        std::error_code ec;
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) fs::remove(*it, ec);
    }
    void makeDirectory(const fs::path& dir) {
        std::error_code ec;
        // A folder that was there before is used but not recorded, so a failed export does not try
        // to remove it.
        if (fs::is_directory(dir, ec)) return;
        if (!fs::create_directory(dir, ec))
            throw FormatError("Cannot make the folder " + dir.string() + ": " + ec.message());
        m_paths.push_back(dir);
    }
    void write(const fs::path& path, std::string_view bytes) {
        writeNewFile(path, bytes);
        // Recorded only after the write succeeded: when writeNewFile refuses a path because a file
        // exists there, that file is not ours and must not be removed by the destructor.
        m_paths.push_back(path);
    }
    void done() { m_done = true; }

private:
    std::vector<fs::path> m_paths;
    bool m_done = false;
};

// The writers pass the reduced matrix, so dropped questions are not counted. `examples` covers the
// questions' examples alone, not the solutions' own.
ImportReport counts(const KeyMatrix& m) {
    ImportReport r;
    r.questions = static_cast<int>(m.questions.size());
    r.solutions = static_cast<int>(m.solutions.size());
    for (const auto& q : m.questions) r.examples += static_cast<int>(q.examples.size());
    for (const auto& s : m.solutions) r.links += static_cast<int>(s.links.size());
    return r;
}

// The matrix less its questions without examples (which no format can
// hold as a character with states), logged.
KeyMatrix withoutEmptyQuestions(const KeyMatrix& m, ImportLog& log) {
    KeyMatrix out;
    // Maps old question positions to new ones. With questions A, B and C, where B has no examples,
    // it ends as 0, 0, 1, and a link to C changes from question 2 to 1. B's entry is a mere
    // filler: a link names an example, so none can point to B. Example indexes stay as they are.
    std::vector<std::size_t> newIndex(m.questions.size(), 0);
    for (std::size_t i = 0; i < m.questions.size(); ++i) {
        if (m.questions[i].examples.empty()) {
            log.add("skipped", "questions without examples", inQuotes(m.questions[i].title));
            continue;
        }
        newIndex[i] = out.questions.size();
        out.questions.push_back(m.questions[i]);
    }
    for (const auto& s : m.solutions) {
        MatrixSolution copy{s.title, {}, s.examples};
        for (const auto& l : s.links) copy.links.push_back({newIndex[l.question], l.example});
        out.solutions.push_back(std::move(copy));
    }
    return out;
}

int countPictures(const KeyMatrix& m) {
    int n = 0;
    for (const auto& q : m.questions)
        for (const auto& e : q.examples) n += e.picture.empty() ? 0 : 1;
    for (const auto& s : m.solutions)
        for (const auto& e : s.examples) n += e.picture.empty() ? 0 : 1;
    return n;
}

// --- DELTA ---------------------------------------------------------------

// A text as a DELTA text piece that reads back as itself: RTF's own marks
// escaped, "#" and a "/" that would end the piece written as RTF escapes,
// line ends as blanks. Angle brackets open comments in DELTA and have no
// escape: they become the single guillemets ‹ ›, which is logged.
std::string deltaText(const std::string& text, ImportLog& log, bool itemName) {
    // Bytes of multi-byte UTF-8 characters match no case below and pass through one by one, so
    // such characters stay whole.
    std::string out;
    bool changed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '{':
                out += "\\{";
                break;
            case '}':
                out += "\\}";
                break;
            // "#" and "*" as the first non-blank character of a line begin a new entry when read.
            // Their hex codes keep them from being seen as such; stripRtf turns them back.
            case '#':
                out += "\\'23";
                break;
            case '*':
                out += "\\'2a";
                break;
            // Logged once per text after the loop, however many brackets it holds.
            case '<':
                out += "\u2039";
                changed = true;
                break;
            case '>':
                out += "\u203A";
                changed = true;
                break;
            case '\n':
            case '\r':
            case '\t':
                out += ' ';
                break;
            case '/':
                out += '/';
                // A slash inside a word stays plain, as in "and/or". "a/ b" becomes "a/\~b": the
                // RTF blank stands for the real one, which the next line skips. A final "/" gets a
                // "\~" too, which separates it from the "/" the caller adds; cleanDeltaText drops
                // that trailing blank on reading.
                if (i + 1 == text.size() || text[i + 1] == ' ') out += "\\~";
                if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
                break;
            case '+':
                // `out` is empty only at the first character, so "+" is escaped just where it
                // would open an item's name.
                out += itemName && out.empty() ? "\\'2b" : "+";
                break;
            default:
                out += c;
        }
    }
    if (changed)
        log.add("note", "angle brackets, which open comments in DELTA, written as ‹ ›",
                inQuotes(text));
    return out;
}

}  // namespace

// Writes the three files specs, chars and items into `dir`, which is made if needed. Characters,
// states and items are numbered from 1 in matrix order, and the items file refers to the other two
// by these numbers alone, so all three must come from the same reduced matrix.
ImportReport writeDelta(const KeyMatrix& full, const fs::path& dir, ImportLog& log) {
    KeyMatrix m = withoutEmptyQuestions(full, log);
    if (int n = countPictures(m))
        log.addGroup("skipped", "pictures (a DELTA data set holds none)", n, "");
    NewFiles files;
    // All three names are checked before anything is made, so a refusal leaves the folder as it
    // was.
    for (const char* name : {"specs", "chars", "items"}) refuseExisting(dir / name);
    files.makeDirectory(dir);

    std::ostringstream specs;
    specs << "*SHOW ~ Exported by Tarsel\n\n";
    specs << "*NUMBER OF CHARACTERS " << m.questions.size() << "\n";
    specs << "*MAXIMUM NUMBER OF ITEMS " << m.solutions.size() << "\n";
    // Without questions the range would read "1-0", so both directives are left out.
    if (!m.questions.empty()) {
        // UM is DELTA's type for unordered multistate characters, given here to the whole range.
        // The state counts follow as pairs: two questions with 2 and 3 examples give " 1,2 2,3".
        specs << "*CHARACTER TYPES 1-" << m.questions.size() << ",UM\n";
        specs << "*NUMBERS OF STATES";
        for (std::size_t i = 0; i < m.questions.size(); ++i)
            specs << " " << i + 1 << "," << m.questions[i].examples.size();
        specs << "\n";
    }
    std::ostringstream chars;
    chars << "*CHARACTER LIST\n";
    for (std::size_t i = 0; i < m.questions.size(); ++i) {
        const auto& q = m.questions[i];
        chars << "\n#" << i + 1 << ". " << deltaText(q.title, log, false) << "/\n";
        for (std::size_t s = 0; s < q.examples.size(); ++s)
            chars << "    " << s + 1 << ". " << deltaText(q.examples[s].text, log, false) << "/\n";
    }
    std::ostringstream items;
    items << "*ITEM DESCRIPTIONS\n";
    for (const auto& s : m.solutions) {
        // The solution's own examples are the item's comments.
        items << "\n# " << deltaText(s.title, log, true);
        // An example that is only a picture has no text and gives no comment. deltaText has
        // already replaced inner angle brackets, so the ">" written here is the one that closes
        // the comment.
        for (const auto& e : s.examples)
            if (!e.text.empty()) items << " <" << deltaText(e.text, log, false) << ">";
        items << "/\n";
        std::string line;
        // The outer loop has no step of its own: the inner one moves `k` past all neighbouring
        // links of one question and joins them into one value. Links to question 1, examples 0 and
        // 2, give "2,1/3". This relies on a question's links standing together; separated ones
        // would give two values for the same character.
        for (std::size_t k = 0; k < s.links.size();) {
            std::size_t q = s.links[k].question;
            std::string value = std::to_string(q + 1) + ",";
            bool first = true;
            for (; k < s.links.size() && s.links[k].question == q; ++k) {
                value += (first ? "" : "/") + std::to_string(s.links[k].example + 1);
                first = false;
            }
            // Breaks lines between values, never inside one. The blank added below is not in the
            // sum, so a line of several values reaches at most 79 characters.
            if (line.size() + value.size() > 78) {
                items << line << "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + value;
        }
        if (!line.empty()) items << line << "\n";
    }
    files.write(dir / "specs", specs.str());
    files.write(dir / "chars", chars.str());
    files.write(dir / "items", items.str());
    files.done();
    ImportReport r = counts(m);
    r.skipped = log.entries();
    return r;
}

// --- SDD -----------------------------------------------------------------

namespace {

void addLabel(pugi::xml_node owner, const std::string& text) {
    owner.append_child("Representation").append_child("Label").text().set(text.c_str());
}

// A picture to write beside the SDD file: its file name in the picture
// folder, and its bytes.
struct MediaFile {
    std::string name;
    // Points into the matrix held by writeSdd, which must therefore stay alive and unchanged until
    // the pictures are written.
    const keydb::Blob* png = nullptr;
    std::string label;  // the media object's label: its file name, or a solution example's text
};

// The document's root and technical metadata; returns its one Dataset.
pugi::xml_node addDataset(pugi::xml_document& doc, const std::string& title) {
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    auto root = doc.append_child("Datasets");
    root.append_attribute("xmlns") = "http://rs.tdwg.org/UBIF/2006/";
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_attribute("xsi:schemaLocation") = "http://rs.tdwg.org/UBIF/2006/ SDD.xsd";
    auto tech = root.append_child("TechnicalMetadata");
    std::time_t now = std::time(nullptr);
    char stamp[32];
    // The time is UTC, but the stamp carries no zone mark. It takes 19 characters, so the buffer
    // has room to spare.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", std::gmtime(&now));
    tech.append_attribute("created") = stamp;
    auto gen = tech.append_child("Generator");
    gen.append_attribute("name") = "Tarsel";
    gen.append_attribute("version") = "1";
    auto ds = root.append_child("Dataset");
    // "und" is the standard language code for an undetermined language: the export does not know
    // what language the key is in.
    ds.append_attribute("xml:lang") = "und";
    addLabel(ds, title);
    return ds;
}

// One TaxonName a solution, "t1", "t2", ...; its own examples follow its
// label in order: a text as a Detail, a picture as a media object whose
// label is the example's text.
void addTaxonNames(pugi::xml_node ds, const KeyMatrix& m, std::vector<MediaFile>& media) {
    if (m.solutions.empty()) return;
    auto taxa = ds.append_child("TaxonNames");
    for (std::size_t i = 0; i < m.solutions.size(); ++i) {
        auto t = taxa.append_child("TaxonName");
        const std::string tid = "t" + std::to_string(i + 1);
        t.append_attribute("id") = tid.c_str();
        auto rep = t.append_child("Representation");
        rep.append_child("Label").text().set(m.solutions[i].title.c_str());
        const auto& examples = m.solutions[i].examples;
        for (std::size_t k = 0; k < examples.size(); ++k) {
            if (examples[k].picture.empty()) {
                rep.append_child("Detail").text().set(examples[k].text.c_str());
                continue;
            }
            // The id is the position this picture is about to take in `media`, counted from 1.
            // addMediaObjects derives the same ids from the finished list, so each id must be
            // followed by its push_back and the list must not be reordered.
            std::string mid = "m" + std::to_string(media.size() + 1);
            rep.append_child("MediaObject").append_attribute("ref") = mid.c_str();
            // `k` counts the text examples too: a text followed by a picture on the first solution
            // gives "t1e2.png". The "t" keeps these names apart from the "c1s1.png" of the
            // questions' pictures.
            media.push_back({tid + "e" + std::to_string(k + 1) + ".png", &examples[k].picture,
                             examples[k].text});
        }
    }
}

// One CategoricalCharacter a question ("c1"), its examples its states
// ("c1s1"); each example's picture is referred to as a media object and
// added to `media`.
void addCharacters(pugi::xml_node ds, const KeyMatrix& m, std::vector<MediaFile>& media) {
    if (m.questions.empty()) return;
    auto chars = ds.append_child("Characters");
    for (std::size_t i = 0; i < m.questions.size(); ++i) {
        const auto& q = m.questions[i];
        auto c = chars.append_child("CategoricalCharacter");
        std::string cid = "c" + std::to_string(i + 1);
        c.append_attribute("id") = cid.c_str();
        addLabel(c, q.title);
        auto states = c.append_child("States");
        for (std::size_t s = 0; s < q.examples.size(); ++s) {
            auto st = states.append_child("StateDefinition");
            st.append_attribute("id") = (cid + "s" + std::to_string(s + 1)).c_str();
            auto rep = st.append_child("Representation");
            rep.append_child("Label").text().set(q.examples[s].text.c_str());
            if (!q.examples[s].picture.empty()) {
                // Numbering goes on from the solutions' pictures already in `media`: after three
                // of them, the first one here is "m4".
                std::string mid = "m" + std::to_string(media.size() + 1);
                rep.append_child("MediaObject").append_attribute("ref") = mid.c_str();
                const std::string name = cid + "s" + std::to_string(s + 1) + ".png";
                media.push_back({name, &q.examples[s].picture, name});
            }
        }
    }
}

// One CodedDescription a solution, its links the states of its Categorical
// data.
void addCodedDescriptions(pugi::xml_node ds, const KeyMatrix& m) {
    if (m.solutions.empty()) return;
    auto descs = ds.append_child("CodedDescriptions");
    for (std::size_t i = 0; i < m.solutions.size(); ++i) {
        const auto& s = m.solutions[i];
        auto d = descs.append_child("CodedDescription");
        d.append_attribute("id") = ("d" + std::to_string(i + 1)).c_str();
        addLabel(d, s.title);
        d.append_child("Scope").append_child("TaxonName").append_attribute("ref") =
            ("t" + std::to_string(i + 1)).c_str();
        auto data = d.append_child("SummaryData");
        pugi::xml_node cat;
        // No question has this index, so the first link always opens a Categorical element.
        std::size_t current = SIZE_MAX;
        for (const auto& l : s.links) {
            // A new element starts whenever the question changes. Links (0,1), (0,2) and (3,0)
            // give one for "c1" with "c1s2" and "c1s3", and one for "c4" with "c4s1". As in
            // writeDelta, a question's links must stand together.
            if (l.question != current) {
                current = l.question;
                cat = data.append_child("Categorical");
                cat.append_attribute("ref") = ("c" + std::to_string(l.question + 1)).c_str();
            }
            cat.append_child("State").append_attribute("ref") =
                ("c" + std::to_string(l.question + 1) + "s" + std::to_string(l.example + 1))
                    .c_str();
        }
    }
}

// The MediaObjects ("m1", ...), each an image file in `pictureFolder`.
void addMediaObjects(pugi::xml_node ds, const std::vector<MediaFile>& media,
                     const std::string& pictureFolder) {
    // Must run after the functions that fill `media`, since the ids they referred to are defined
    // here.
    if (media.empty()) return;
    auto objects = ds.append_child("MediaObjects");
    for (std::size_t i = 0; i < media.size(); ++i) {
        auto o = objects.append_child("MediaObject");
        o.append_attribute("id") = ("m" + std::to_string(i + 1)).c_str();
        addLabel(o, media[i].label);
        o.append_child("Type").text().set("Image");
        o.append_child("Source").append_attribute("href") =
            (pictureFolder + "/" + media[i].name).c_str();
    }
}

}  // namespace

ImportReport writeSdd(const KeyMatrix& full, const fs::path& file, const std::string& title,
                      ImportLog& log) {
    KeyMatrix m = withoutEmptyQuestions(full, log);
    NewFiles files;
    refuseExisting(file);
    // The folder is named after the file and lies beside it: "birds.xml" gets "birds_pictures".
    // Only this name goes into the links, so they are relative and hold when file and folder are
    // moved together.
    const std::string pictureFolder = file.stem().string() + "_pictures";
    const fs::path pictureDir = file.parent_path() / pictureFolder;
    const bool pictures = countPictures(m) > 0;
    // Checked before the XML is written, because makeDirectory would accept a folder that is
    // already there.
    if (pictures) refuseExisting(pictureDir);

    pugi::xml_document doc;
    const pugi::xml_node ds = addDataset(doc, title);
    std::vector<MediaFile> media;
    addTaxonNames(ds, m, media);
    addCharacters(ds, m, media);
    addCodedDescriptions(ds, m);
    addMediaObjects(ds, media, pictureFolder);

    std::ostringstream xml;
    doc.save(xml, "  ", pugi::format_default, pugi::encoding_utf8);
    files.write(file, xml.str());
    if (pictures) {
        // A failure at any picture throws, and NewFiles then removes the earlier pictures, the
        // folder and the XML file, so no document with dangling picture links remains.
        files.makeDirectory(pictureDir);
        for (const auto& f : media)
            files.write(
                pictureDir / f.name,
                std::string_view(reinterpret_cast<const char*>(f.png->data()), f.png->size()));
    }
    files.done();
    ImportReport r = counts(m);
    r.skipped = log.entries();
    return r;
}

// --- CSV -----------------------------------------------------------------

namespace {

// A solution's own examples as the cell of the last column: their texts.
std::string ownExamplesCell(const MatrixSolution& s, char sep, ImportLog& log) {
    std::string cell;
    for (const auto& e : s.examples) {
        // A separator inside a text would split it in two on reading. Here the example is left out
        // and logged, while writeCsv stops the export when a question's example holds one.
        if (e.text.empty() || e.text.find(sep) != std::string::npos) {
            log.add("skipped",
                    "examples of solutions without a text or with the cell separator in it",
                    inQuotes(s.title));
            continue;
        }
        cell += (cell.empty() ? "" : std::string(1, sep)) + e.text;
    }
    return cell;
}

std::string csvField(const std::string& text) {
    // Semicolons and tabs are quoted although the fields here are parted by commas, as are blanks
    // at either end, which a reader might trim.
    bool quote = text.find_first_of(",;\t\"\r\n") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    // Inner quotes are doubled: say "hi" becomes "say ""hi""" with the outer quotes.
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

ImportReport writeCsv(const KeyMatrix& full, const fs::path& file, const CsvOptions& options,
                      ImportLog& log) {
    KeyMatrix m = withoutEmptyQuestions(full, log);
    if (int n = countPictures(m))
        log.addGroup("skipped", "pictures (a CSV matrix holds none)", n, "");
    const char sep = options.cellSeparator;
    // Examples are named by their text in the header and in the cells, so a separator or bracket
    // in one would make both ambiguous. The check comes before any output, so a refusal leaves no
    // file.
    for (const auto& q : m.questions)
        for (const auto& e : q.examples)
            if (e.text.find(sep) != std::string::npos || e.text.find(" [") != std::string::npos ||
                e.text.find(']') != std::string::npos)
                throw FormatError("The example " + inQuotes(e.text) + " of " + inQuotes(q.title) +
                                  " holds the cell separator \"" + std::string(1, sep) +
                                  "\" or a bracket; choose another separator");
    NewFiles files;
    refuseExisting(file);
    // The UTF-8 byte-order mark, by which spreadsheet programs recognise the encoding.
    std::string out = "\xEF\xBB\xBF";
    out += csvField("Solution");
    for (const auto& q : m.questions) {
        std::string header = q.title + " [";
        // With the separator "/", the question Colour with the examples red and blue gives "Colour
        // [red/blue]".
        for (std::size_t i = 0; i < q.examples.size(); ++i)
            header += (i ? std::string(1, sep) : "") + q.examples[i].text;
        out += "," + csvField(header + "]");
    }
    // One solution with examples of its own is enough for the extra column. Every row then gets
    // the field, empty or not, so that all rows have the same number of fields.
    const bool own = std::any_of(m.solutions.begin(), m.solutions.end(),
                                 [](const auto& s) { return !s.examples.empty(); });
    if (own) out += "," + csvField(kSolutionExamplesColumn);
    out += "\r\n";
    for (const auto& s : m.solutions) {
        // One cell for each question, in header order; a question the solution has no link to
        // keeps an empty cell, which holds the later columns in place. Several links to one
        // question are joined in link order, as in "red/blue".
        std::vector<std::string> cells(m.questions.size());
        for (const auto& l : s.links) {
            auto& cell = cells[l.question];
            cell += (cell.empty() ? "" : std::string(1, sep)) +
                    m.questions[l.question].examples[l.example].text;
        }
        out += csvField(s.title);
        for (const auto& c : cells) out += "," + csvField(c);
        if (own) out += "," + csvField(ownExamplesCell(s, sep, log));
        out += "\r\n";
    }
    files.write(file, out);
    files.done();
    ImportReport r = counts(m);
    r.skipped = log.entries();
    return r;
}

// `target` is a folder for DELTA and a file for the other two formats. The log is handed to
// readKeyMatrix as well, so what it notes there appears in the same report, ahead of the writer's
// entries.
ImportReport exportKey(keydb::KeyDatabase& db, ExportFormat format, const fs::path& target,
                       const CsvOptions& options) {
    ImportLog log;
    KeyMatrix m = readKeyMatrix(db, log);
    switch (format) {
        case ExportFormat::Delta:
            return writeDelta(m, target, log);
        case ExportFormat::Sdd:
            // The data set is titled after the key's file name without its extension.
            return writeSdd(m, target, db.path().stem().string(), log);
        case ExportFormat::Csv:
            return writeCsv(m, target, options, log);
    }
    // Reached only by a value that is none of the three formats; nothing is written then.
    return {};
}

}  // namespace tarsel::formats
