/*
 * Turns the XML text of an SDD document into a KeyMatrix of questions, solutions and links, which
 * importSdd passes on to be written as a key. SddReader works in a fixed order: lookups shared
 * across data sets, then each data set's taxa, characters and descriptions, then the numeric cuts,
 * the links and the titles. Ids met on the way go into maps, through which later steps turn
 * references into indexes. What cannot be taken is logged and passed over; a FormatError is thrown
 * when the document as a whole gives nothing to import.
 */
#include "formats/sdd_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "formats/delta_text.h"
#include "formats/file_bytes.h"
#include "formats/numeric_ranges.h"
#include "formats/picture_fit.h"
#include "formats/title_fit.h"
#include "keydb/record_maintenance.h"

namespace tarsel::formats {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSddNamespace = "http://rs.tdwg.org/UBIF/2006/";

// pugixml knows no namespaces and leaves the prefix in the name, so "sdd:Label" is cut to "Label"
// before names are compared. The view points into the document's own text and is valid only as
// long as that is.
std::string_view localName(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace of element `n`: the nearest declaration of its prefix.
std::string_view namespaceOf(const pugi::xml_node& n) {
    std::string_view name = n.name();
    auto colon = name.find(':');
    // "sdd:Label" is looked up as "xmlns:sdd", an unprefixed "Label" as "xmlns".
    std::string attr =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    // The search starts at the element itself, since it may declare its own prefix. With no
    // declaration up to the root the result is empty and the element does not count as SDD.
    for (pugi::xml_node p = n; p; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(attr.c_str())) return a.value();
    return {};
}

// The name is compared before the namespace because the namespace costs a walk up the ancestors.
// The type test keeps out text and comments.
bool isSdd(const pugi::xml_node& n, std::string_view local) {
    return n.type() == pugi::node_element && localName(n) == local &&
           namespaceOf(n) == kSddNamespace;
}

// The SDD children of `n` named `local`.
std::vector<pugi::xml_node> children(const pugi::xml_node& n, std::string_view local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : n.children())
        if (isSdd(c, local)) out.push_back(c);
    return out;
}

// A missing child comes back as a null node, which pugixml lets callers query: child(child(d,
// "Scope"), "TaxonName") needs no test at each step and ends in an empty attribute text.
pugi::xml_node child(const pugi::xml_node& n, std::string_view local) {
    for (pugi::xml_node c : n.children())
        if (isSdd(c, local)) return c;
    return {};
}

// The language of `n`: its own xml:lang or the nearest ancestor's.
std::string languageOf(const pugi::xml_node& n) {
    for (pugi::xml_node p = n; p; p = p.parent())
        if (pugi::xml_attribute a = p.attribute("xml:lang")) {
            std::string lang = a.value();
            // Lower case makes "EN-us" and "en-US" equal for label(). The cast to unsigned char is
            // needed because tolower is undefined for negative values.
            for (char& c : lang) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lang;
        }
    return {};
}

// "en-us" gives "en"; without a hyphen find returns npos and the whole tag is kept.
std::string primaryTag(const std::string& lang) { return lang.substr(0, lang.find('-')); }

// A label's text: markup such as <i>...</i> and &nbsp; removed, blanks
// collapsed. `marked` tells whether there was markup.
std::string plainText(std::string_view raw, bool& marked) {
    // The parser has already decoded the file's own escapes, so a '<' met here was written as an
    // escape or in a CDATA section.
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '<') {
            auto end = raw.find('>', i);
            std::string_view tag =
                raw.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1);
            // A '<' opens a tag only if a '>' follows, a letter or slash comes next and no second
            // '<' lies between. "< 5 mm" fails on the blank and stays text.
            bool isTag = end != std::string_view::npos && !tag.empty() &&
                         (std::isalpha(static_cast<unsigned char>(tag[0])) || tag[0] == '/') &&
                         tag.find('<') == std::string_view::npos;
            if (isTag) {
                marked = true;
                // A break becomes a blank so that words stay apart: "leaf<br>blade" gives "leaf
                // blade". Other tags vanish without one, so "<i>a</i>b" gives "ab".
                if (tag == "br" || tag == "br/" || tag == "br /" || tag == "p" || tag == "/p")
                    out += ' ';
                i = end;
                continue;
            }
        }
        if (c == '&') {
            static const std::pair<std::string_view, std::string_view> kEntities[] = {
                {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
            bool done = false;
            // An entity is decoded once and then stepped over, the loop's own ++i taking its last
            // character: "&amp;lt;" gives "&lt;" and not "<". An '&' that begins none of the five
            // is kept as it is.
            for (const auto& [entity, text] : kEntities)
                if (raw.substr(i, entity.size()) == entity) {
                    out += text;
                    i += entity.size() - 1;
                    marked = true;
                    done = true;
                    break;
                }
            // The break above leaves only the inner loop, so the flag is what keeps the '&' itself
            // from being added as well.
            if (done) continue;
        }
        out += c;
    }
    return collapseSpaces(out);
}

// Reads a whole attribute as one finite number with a decimal point, whatever the locale. An
// absent attribute arrives as "" and gives nullopt.
std::optional<double> number(const char* text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // from_chars does not accept a leading plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text left over refuses "5 mm" and "1,5"; the finite test refuses "inf" and "nan", which
    // from_chars reads as numbers.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Whether the relative path `rel` leads out of `folder`: empty or absolute,
// a ".." step, or a symbolic link (the file's own or a folder's on the way)
// whose target lies outside `folder`. A file that does not exist leads
// nowhere and is left to the caller to report as missing.
bool leadsOutside(const fs::path& folder, const fs::path& rel) {
    // A root name is tested apart from an absolute path because on Windows "C:x.jpg" has a drive
    // and still counts as relative.
    if (rel.empty() || rel.is_absolute() || rel.has_root_name()) return true;
    // This is decided on the text alone, before the disk is asked, so "a/../x.jpg" is refused
    // although it would end up in the folder.
    for (const auto& part : rel)
        if (part == "..") return true;
    // The parent path of a bare file name is empty, and canonical needs something to resolve.
    const fs::path base = folder.empty() ? fs::path(".") : folder;
    std::error_code ec;
    const fs::path real = fs::canonical(base / rel, ec);
    if (ec) return false;
    const fs::path realBase = fs::canonical(base, ec);
    if (ec) return true;
    // Both paths have their links resolved by now. With the folder /data, /data/pics/x.jpg becomes
    // "pics/x.jpg", while a link's target /other/x.jpg becomes "../other/x.jpg" and is caught by
    // its first step.
    const fs::path inside = real.lexically_relative(realBase);
    return inside.empty() || *inside.begin() == "..";
}

// "%20" and the like in an href.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as written, which also means stoi below
        // gets nothing it would throw on. Each escape gives one byte, so "%C3%A4" gives the two
        // bytes of one UTF-8 letter.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The values of one mapping, both ends included, unlike a NumericRange, whose upper end is
// excluded. An end the file leaves out is infinite.
struct Range {
    double lo = 0;
    double hi = 0;
};

// What the descriptions need to know of a character that became a question. It holds indexes and
// not pointers, as the vectors of the matrix still grow. Entry i of `ranges` belongs to example i
// of the question, so the two must be filled together.
struct Character {
    std::size_t question = 0;                       // index in the matrix
    std::map<std::string, std::size_t> stateIndex;  // categorical: state id -> example
    std::vector<Range> ranges;                      // quantitative: one per example
    bool quantitative = false;
    // Quantitative without mappings: the ranges are cut from the
    // descriptions' values once all are read.
    bool cutFromData = false;
    std::string unit;
};

// The values one description gives a quantitative character.
struct DescribedSpan {
    std::size_t solution = 0;
    ValueSpan span;
};

// Reads one document and is then used up: read() moves the matrix out and the maps are not
// cleared. The nodes in m_media and m_states point into m_doc, so they must not outlive it, and
// the log is held by reference.
class SddReader {
public:
    SddReader(const fs::path& file, ImportLog& log, std::size_t maxRanges)
        : m_file(file), m_log(log), m_maxRanges(maxRanges) {}

    KeyMatrix read(std::string_view xml) {
        pugi::xml_parse_result r =
            m_doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
        if (!r) {
            int line = 1 + static_cast<int>(std::count(
                               xml.begin(),
                               xml.begin() + std::min<std::ptrdiff_t>(
                                                 r.offset, static_cast<std::ptrdiff_t>(xml.size())),
                               '\n'));
            throw FormatError(m_file.string() + " is not an XML file: " + r.description() +
                              " at line " + std::to_string(line));
        }
        pugi::xml_node root = m_doc.document_element();
        if (!isSdd(root, "Datasets"))
            throw FormatError(m_file.string() + " is not an SDD file: its root element is <" +
                              std::string(root.name()) +
                              ">, not the Datasets element of SDD 1.1 (namespace " +
                              std::string(kSddNamespace) + ")");
        auto datasets = children(root, "Dataset");
        // Modifiers and media objects are looked up across the document: a
        // set of modifiers may have a data set of its own.
        for (const auto& ds : datasets) collectShared(ds);
        // Taxon names alone do not count as data. One data set with characters or descriptions is
        // enough, even if others hold only keys; anyKeys serves to choose the message.
        bool anyData = false, anyKeys = false;
        for (const auto& ds : datasets) {
            anyData = anyData || child(ds, "Characters") || child(ds, "CodedDescriptions");
            anyKeys = anyKeys || child(ds, "IdentificationKeys");
        }
        if (!anyData)
            throw FormatError(
                m_file.string() +
                (anyKeys ? " holds only identification keys (dichotomous or polytomous), no "
                           "characters or coded descriptions: there is no character matrix to "
                           "import"
                         : " holds no characters and no coded descriptions: there is nothing "
                           "to import"));
        // The maps of taxa and characters are kept from one data set to the next, so a description
        // may refer to a taxon or character of an earlier data set, but not of a later one.
        for (const auto& ds : datasets) readDataset(ds);
        // The cut points depend on the values of all taxa, so this has to wait until the last
        // description of the last data set is read.
        cutQuantitative();
        // Done after the cut, which still adds links. m_links has one set for each solution, at
        // the same index.
        for (std::size_t i = 0; i < m_matrix.solutions.size(); ++i)
            m_matrix.solutions[i].links.assign(m_links[i].begin(), m_links[i].end());
        // Whether two titles read alike shows only when all are known. Log entries made before
        // this point therefore carry the titles as the file gives them.
        fitMatrixTitles();
        reportPictures();
        if (m_matrix.questions.empty() && m_matrix.solutions.empty())
            throw FormatError(m_file.string() +
                              " holds no character or taxon this program can import");
        // A member is not moved on return by itself; without the move the whole matrix, pictures
        // included, would be copied.
        return std::move(m_matrix);
    }

private:
    // Runs over all data sets before any is read in full, so that a reference may point forward or
    // into another data set. When an id occurs twice, the later element replaces the earlier.
    void collectShared(const pugi::xml_node& ds) {
        for (const auto& chars : children(ds, "Characters"))
            for (const auto& c : children(chars, "CategoricalCharacter"))
                for (const auto& states : children(c, "States"))
                    for (const auto& s : children(states, "StateDefinition"))
                        m_states[s.attribute("id").value()] = s;
        // m_language is still empty here, so modifier labels are chosen without a preferred
        // language.
        for (const auto& concepts : children(ds, "DescriptiveConcepts"))
            for (const auto& dc : children(concepts, "DescriptiveConcept"))
                for (const auto& mods : children(dc, "Modifiers"))
                    for (const auto& m : children(mods, "Modifier"))
                        m_modifiers[m.attribute("id").value()] = label(m, false);
        for (const auto& media : children(ds, "MediaObjects"))
            for (const auto& m : children(media, "MediaObject"))
                m_media[m.attribute("id").value()] = m;
    }

    // The one label taken of element `owner` (its Representation); "" for none.
    std::string label(const pugi::xml_node& owner, bool taxon) {
        pugi::xml_node rep = child(owner, "Representation");
        auto labels = children(rep, "Label");
        if (labels.empty()) return {};
        std::string want = m_language;
        // With "en-us" wanted, "en-us" scores 4, "en-gb" 3, "de" 2 and a label with a role 1. For
        // a taxon, a label tagged zxx-x-taxon beats them all, role or not; the tag is written in
        // lower case to match languageOf.
        auto score = [&](const pugi::xml_node& l) {
            std::string lang = languageOf(l);
            bool plain = !l.attribute("role");
            if (taxon && lang == "zxx-x-taxon") return 5;
            if (plain && lang == want) return 4;
            if (plain && primaryTag(lang) == primaryTag(want)) return 3;
            if (plain) return 2;
            return 1;
        };
        // Among equal scores max_element returns the first, so the order in the file decides.
        auto best =
            std::max_element(labels.begin(), labels.end(),
                             [&](const auto& a, const auto& b) { return score(a) < score(b); });
        if (labels.size() > 1)
            m_log.add(
                "note",
                "labels in other languages or roles left out (one label is taken of each element)");
        bool marked = false;
        std::string text = plainText(best->child_value(), marked);
        if (marked) m_log.add("note", "markup removed from labels", inQuotes(text));
        return text;
    }

    void readDataset(const pugi::xml_node& ds) {
        // Must be set before the first label of the data set is read, since label() ranks by it.
        m_language = languageOf(ds);
        for (const auto& names : children(ds, "TaxonNames"))
            for (const auto& t : children(names, "TaxonName")) {
                std::string id = t.attribute("id").value();
                std::string title = label(t, true);
                // A taxon without a label goes by its id, and without that by the word "taxon";
                // titles that end up alike are told apart in fitMatrixTitles.
                if (title.empty()) title = id.empty() ? "taxon" : id;
                // The index is taken before the push, when the size is still the place the taxon
                // will get. A taxon without an id remains a solution, but no description can refer
                // to it.
                if (!id.empty()) m_taxa[id] = m_matrix.solutions.size();
                m_matrix.solutions.push_back({title, {}, {}});
                // Each new solution needs its set of links at once, to keep both vectors the same
                // length.
                m_links.emplace_back();
                addOwnExamples(t, m_matrix.solutions.size() - 1);
            }
        for (const auto& chars : children(ds, "Characters"))
            for (pugi::xml_node c : chars.children()) {
                // All children are walked here, and not one kind at a time, so that questions
                // follow the order of the file and unknown kinds are reported.
                if (c.type() != pugi::node_element || namespaceOf(c) != kSddNamespace) continue;
                std::string_view kind = localName(c);
                std::string title = label(c, false);
                if (title.empty()) title = c.attribute("id").value();
                if (kind == "CategoricalCharacter")
                    addCategorical(c, title);
                else if (kind == "QuantitativeCharacter")
                    addQuantitative(c, title);
                else if (kind == "TextCharacter")
                    m_log.add("skipped", "text characters", inQuotes(title));
                else if (kind == "SequenceCharacter")
                    m_log.add("skipped", "sequence characters", inQuotes(title));
                else
                    m_log.add("skipped", "characters of a kind the key cannot ask",
                              std::string(kind));
            }
        if (child(ds, "IdentificationKeys"))
            m_log.add("skipped", "identification keys (only the character matrix is imported)");
        if (child(ds, "NaturalLanguageDescriptions"))
            m_log.add("skipped", "natural language descriptions");
        // Descriptions come last in a data set because they are resolved through the taxon and
        // character maps filled above.
        for (const auto& descs : children(ds, "CodedDescriptions"))
            for (const auto& d : children(descs, "CodedDescription")) readDescription(d);
    }

    // A taxon's (or its description's) own examples, in the order its
    // Representation gives them: each Detail a text (shortened to the key's
    // limit when written), each image media object a picture whose text is
    // the media object's label (or the taxon's name).
    void addOwnExamples(const pugi::xml_node& owner, std::size_t sol) {
        // The reference stays valid through the loop, as nothing called in it adds a solution.
        MatrixSolution& s = m_matrix.solutions[sol];
        for (pugi::xml_node part : child(owner, "Representation").children()) {
            if (isSdd(part, "Detail")) {
                bool marked = false;
                std::string text = plainText(part.child_value(), marked);
                if (!text.empty()) s.examples.push_back({text, {}});
            } else if (isSdd(part, "MediaObject")) {
                auto it = m_media.find(part.attribute("ref").value());
                if (it == m_media.end()) {
                    m_log.add("skipped", "references to media objects the file does not define",
                              std::string(part.attribute("ref").value()));
                    continue;
                }
                std::string type = child(it->second, "Type").child_value();
                // A media object without a Type is taken for an image; if it is none, the decoding
                // refuses it.
                if (!type.empty() && type != "Image") {
                    m_log.add("skipped", "media objects that are no image", inQuotes(s.title));
                    continue;
                }
                std::string href = child(it->second, "Source").attribute("href").value();
                auto picture = loadPicture(href, s.title);
                // loadPicture has logged the reason already.
                if (!picture) continue;
                std::string text = label(it->second, false);
                m_matrix.solutions[sol].examples.push_back(
                    {text.empty() ? m_matrix.solutions[sol].title : text, std::move(*picture)});
            }
        }
    }

    // The picture of `owner`'s first image media object; empty for none.
    keydb::Blob pictureOf(const pugi::xml_node& owner, const std::string& title) {
        auto refs = children(child(owner, "Representation"), "MediaObject");
        keydb::Blob out;
        // Set only once a picture has loaded, so if the first reference fails the next is tried,
        // and references after a success are logged as further pictures.
        bool taken = false;
        for (const auto& ref : refs) {
            auto it = m_media.find(ref.attribute("ref").value());
            if (it == m_media.end()) {
                m_log.add("skipped", "references to media objects the file does not define",
                          std::string(ref.attribute("ref").value()));
                continue;
            }
            std::string type = child(it->second, "Type").child_value();
            if (!type.empty() && type != "Image") {
                m_log.add("skipped", "media objects that are no image", inQuotes(title));
                continue;
            }
            if (taken) {
                m_log.add("skipped", "further pictures of one state (the first is taken)",
                          inQuotes(title));
                continue;
            }
            std::string href = child(it->second, "Source").attribute("href").value();
            if (auto picture = loadPicture(href, title)) {
                out = std::move(*picture);
                taken = true;
            }
        }
        return out;
    }

    std::optional<keydb::Blob> loadPicture(const std::string& href, const std::string& title) {
        (void)title;
        std::optional<fs::path> rel = pictureFile(href);
        if (!rel) return std::nullopt;
        fs::path full = m_file.parent_path() / *rel;
        std::string bytes;
        // One unreadable file costs only its picture: the exception ends here as a log entry and
        // the import goes on.
        try {
            bytes = readWholeFile(full, kMaxPictureBytes);
        } catch (const std::exception& e) {
            m_log.add("skipped", "pictures that cannot be read", e.what());
            return std::nullopt;
        }
        std::string problem;
        auto png = fitPicture(
            std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), problem);
        if (!png) {
            m_log.add("skipped", "pictures that cannot be read", href + ": " + problem);
            return std::nullopt;
        }
        // Counts pictures loaded, not files: an image that two states refer to counts twice.
        ++m_picturesRead;
        return png;
    }

    // The file below the SDD file's folder that `href` names, relative to
    // that folder; nullopt (reported) when there is none.
    std::optional<fs::path> pictureFile(const std::string& href) {
        std::string path = percentDecoded(href);
        if (path.starts_with("file://")) path = path.substr(7);
        if (path.find("://") != std::string::npos) return webPictureFile(href, path);
        // Only files in the SDD file's folder or below it are read.
        const fs::path folder = m_file.parent_path();
        const fs::path rel(path);
        // Tested before the file's existence, so that a path leading out is reported as outside
        // and not as missing.
        if (leadsOutside(folder, rel)) {
            m_log.add("skipped", "pictures outside the SDD file's folder", href);
            return std::nullopt;
        }
        std::error_code ec;
        if (!fs::is_regular_file(folder / rel, ec)) {
            m_log.add("skipped", "pictures whose file is missing", href);
            return std::nullopt;
        }
        return rel;
    }

    // A picture named by a web address is looked for beside the SDD file:
    // the longest tail of the address's path that names a file below the
    // SDD file's folder ("https://host/owner/repo/main/pics/x.jpg" finds
    // "main/pics/x.jpg" or "pics/x.jpg" or "x.jpg" there).
    std::optional<fs::path> webPictureFile(const std::string& href, const std::string& path) {
        std::string rest = path.substr(path.find("://") + 3);
        // A query or fragment is no part of the file's name: "x.jpg?raw=1" is looked for as
        // "x.jpg".
        rest = rest.substr(0, rest.find_first_of("?#"));
        auto slash = rest.find('/');
        std::vector<std::string> parts;
        // The part before the first slash is the host and is never tried as a folder. An address
        // with nothing after the host gives no parts and ends up among the missing.
        if (slash != std::string::npos)
            for (auto& p : splitText(rest.substr(slash + 1), "/"))
                if (!p.empty()) parts.push_back(std::move(p));
        const fs::path folder = m_file.parent_path();
        // The longest tail goes first because it is the most exact: with both "pics/x.jpg" and
        // "x.jpg" on disk, the first is taken. A tail with a ".." step is refused, but a shorter
        // one after that step may still match.
        for (std::size_t from = 0; from < parts.size(); ++from) {
            fs::path rel;
            for (std::size_t i = from; i < parts.size(); ++i) rel /= parts[i];
            std::error_code ec;
            if (leadsOutside(folder, rel) || !fs::is_regular_file(folder / rel, ec)) continue;
            ++m_webPicturesFound;
            return rel;
        }
        // Grouping by folder lets a whole folder of absent pictures be reported in one entry.
        auto lastSlash = href.rfind('/');
        m_webPicturesMissing[href.substr(0, lastSlash)].push_back(href.substr(lastSlash + 1));
        return std::nullopt;
    }

    // How many pictures were read, and the web addresses that name no file
    // beside the SDD file, by folder.
    void reportPictures() {
        // With 5 pictures read, 2 of them by web address, the text is "5 (2 found by the tail of
        // their web address)"; without web pictures it is the number alone.
        m_log.addGroup("note", "pictures read from files beside the SDD file", m_picturesRead,
                       std::to_string(m_picturesRead) +
                           (m_webPicturesFound ? " (" + std::to_string(m_webPicturesFound) +
                                                     " found by the tail of their web address)"
                                               : std::string()));
        for (const auto& [folder, names] : m_webPicturesMissing) {
            std::string which = folder + "/: " + std::to_string(names.size()) + " (";
            for (std::size_t i = 0; i < names.size(); ++i) which += (i ? ", " : "") + names[i];
            m_log.addGroup("skipped",
                           "pictures on the web that name no file beside the SDD file, by folder",
                           static_cast<int>(names.size()), which + ")");
        }
    }

    void addCategorical(const pugi::xml_node& c, const std::string& title) {
        Character ch;
        // The question is pushed only at the end of this method, so the current size is the index
        // it will have.
        ch.question = m_matrix.questions.size();
        MatrixQuestion q{title, {}};
        // The character's own picture stands in for each state that has none.
        keydb::Blob characterPicture = pictureOf(c, title);
        for (const auto& states : children(c, "States")) {
            for (pugi::xml_node s : states.children()) {
                if (isSdd(s, "StateReference")) {
                    m_log.add("skipped", "states given by reference to concept states",
                              inQuotes(title));
                    continue;
                }
                if (!isSdd(s, "StateDefinition")) continue;
                std::string text = label(s, false);
                // Numbered by the examples taken so far, so a state reference that was skipped
                // leaves no gap: the third definition taken is "state 3".
                if (text.empty()) text = "state " + std::to_string(q.examples.size() + 1);
                keydb::Blob picture = pictureOf(s, text);
                if (picture.empty()) picture = characterPicture;
                // Recorded before the push, while the size is still this state's index. The
                // numbering runs on across several States elements.
                ch.stateIndex[s.attribute("id").value()] = q.examples.size();
                q.examples.push_back({text, std::move(picture)});
            }
        }
        if (child(c, "Mappings"))
            m_log.add("skipped", "mappings of states onto other states", inQuotes(title));
        // Without examples the character is not registered either, so values that descriptions
        // give it are later logged as values of no question.
        if (q.examples.empty()) {
            m_log.add("skipped", "categorical characters without states", inQuotes(title));
            return;
        }
        m_characters[c.attribute("id").value()] = std::move(ch);
        m_matrix.questions.push_back(std::move(q));
    }

    void addQuantitative(const pugi::xml_node& c, const std::string& title) {
        Character ch;
        ch.quantitative = true;
        ch.question = m_matrix.questions.size();
        ch.unit = measurementUnit(c);
        MatrixQuestion q{title, {}};
        // Such a question enters the matrix without examples, which holds its place in the file's
        // order until cutQuantitative fills it.
        if (!child(c, "Mappings")) {
            // Asked as ranges cut from the descriptions' values (cutQuantitative).
            ch.cutFromData = true;
        } else {
            readMappings(c, title, ch, q);
            if (q.examples.empty()) {
                m_log.add("skipped", "quantitative characters whose mappings give no range",
                          inQuotes(title));
                return;
            }
        }
        m_characters[c.attribute("id").value()] = std::move(ch);
        m_matrix.questions.push_back(std::move(q));
    }

    // The unit of a quantitative character, its prefix included ("mm").
    static std::string measurementUnit(const pugi::xml_node& c) {
        std::string unit = child(child(c, "MeasurementUnit"), "Label").child_value();
        std::string prefix = child(child(c, "Default"), "MeasurementUnitPrefix").child_value();
        static const std::map<std::string, std::string> kPrefixes = {
            {"kilo", "k"},  {"hecto", "h"}, {"deca", "da"}, {"deci", "d"}, {"centi", "c"},
            {"milli", "m"}, {"micro", "µ"}, {"nano", "n"},  {"mega", "M"}};
        // "milli" and "m" give "mm". A prefix without a unit gives no text, and one not in the
        // table leaves the unit bare.
        if (!unit.empty() && kPrefixes.count(prefix)) unit = kPrefixes.at(prefix) + unit;
        return unit;
    }

    // Each mapping of a range of values to a state is an example.
    void readMappings(const pugi::xml_node& c, const std::string& title, Character& ch,
                      MatrixQuestion& q) {
        for (const auto& mappings : children(c, "Mappings"))
            for (const auto& m : children(mappings, "Mapping")) {
                pugi::xml_node from = child(m, "From");
                auto lo = number(from.attribute("lower").value());
                auto hi = number(from.attribute("upper").value());
                // One end is enough, and the wording below relies on at least one being there.
                if (!lo && !hi) {
                    m_log.add("skipped", "mappings without a range", inQuotes(title));
                    continue;
                }
                Range r{lo ? *lo : -INFINITY, hi ? *hi : INFINITY};
                // Ends given the wrong way round are exchanged, so 5 to 2 is read as 2 to 5; an
                // infinite end already lies on its proper side.
                if (r.lo > r.hi) std::swap(r.lo, r.hi);
                std::string text;
                std::string toState = child(m, "ToState").attribute("ref").value();
                // The label of the state mapped to is used as it stands, without a unit; only a
                // text built from the numbers gets one.
                if (!toState.empty()) text = stateLabel(toState);
                if (text.empty()) {
                    // In mm, an upper end of 5 alone reads "up to 5 mm", a lower end of 2 alone "2
                    // or more mm", and both "2 to 5 mm".
                    text = !lo   ? "up to " + numberText(r.hi)
                           : !hi ? numberText(r.lo) + " or more"
                                 : numberText(r.lo) + " to " + numberText(r.hi);
                    if (!ch.unit.empty()) text += " " + ch.unit;
                }
                // Range and example are pushed together, as readQuantitative uses the index of one
                // for the other.
                ch.ranges.push_back(r);
                q.examples.push_back({text, {}});
            }
    }

    // Each quantitative character without mappings is cut into ranges that
    // tell its taxa apart; each description is linked to the ranges its
    // values meet.
    void cutQuantitative() {
        // The map is ordered by id, not by question; examples and links go by ch.question, so only
        // the order of the log entries depends on it.
        for (auto& [id, ch] : m_characters) {
            if (!ch.cutFromData) continue;
            const auto& described = m_spans[ch.question];
            std::vector<ValueSpan> spans;
            for (const auto& d : described) spans.push_back(d.span);
            // Values are cut as real numbers, even whole ones. Spans of 1 to 2 and 4 to 6 are told
            // apart by a cut at 4: in mm, the examples are "below 4 mm" and "4 mm or more", and
            // each taxon is linked to one of them.
            std::vector<NumericRange> ranges = cutIntoRanges(spans, false, m_maxRanges);
            MatrixQuestion& q = m_matrix.questions[ch.question];
            for (const auto& r : ranges) q.examples.push_back({rangeLabel(r, false, ch.unit), {}});
            // A span reaching over a cut point is linked to the ranges on both sides, so the taxon
            // remains possible whichever of them is answered.
            for (const auto& d : described)
                for (std::size_t i : rangesMeeting(ranges, d.span))
                    m_links[d.solution].insert({ch.question, i});
            m_log.add("note",
                      "quantitative characters without mappings, asked as ranges cut from the "
                      "descriptions' values",
                      inQuotes(q.title) + ": " + describeCut(ranges, ch.unit));
            m_ranges[ch.question] = std::move(ranges);
        }
    }

    // Titles of questions and names of solutions fit the key and tell
    // their neighbours apart; those still alike end with their number.
    void fitMatrixTitles() {
        // The tags count from 1 over the whole matrix, so the third question gets " #3" if its
        // title needs one. Questions and solutions are fitted apart, so a question and a taxon may
        // share a title.
        std::vector<std::string> texts, tags;
        for (std::size_t i = 0; i < m_matrix.questions.size(); ++i) {
            texts.push_back(m_matrix.questions[i].title);
            tags.push_back(" #" + std::to_string(i + 1));
        }
        auto titles = fitTitles(texts, tags, keydb::kMaxTitleLength);
        for (std::size_t i = 0; i < titles.size(); ++i)
            m_matrix.questions[i].title = logFitted(titles[i], "questions");
        texts.clear();
        tags.clear();
        for (std::size_t i = 0; i < m_matrix.solutions.size(); ++i) {
            texts.push_back(m_matrix.solutions[i].title);
            tags.push_back(" #" + std::to_string(i + 1));
        }
        titles = fitTitles(texts, tags, keydb::kMaxTitleLength);
        for (std::size_t i = 0; i < titles.size(); ++i)
            m_matrix.solutions[i].title = logFitted(titles[i], "solutions");
    }

    // Writes down what fitting did to a title and passes the title on. One title may be both
    // shortened and tagged, and then gives two entries.
    std::string logFitted(const FittedTitle& t, const std::string& what) {
        if (t.shortened)
            m_log.add(
                "shortened",
                "titles longer than " + std::to_string(keydb::kMaxTitleLength) + " characters",
                inQuotes(t.title));
        if (t.tagged)
            m_log.add("note", what + " whose titles read alike, told apart by their number",
                      inQuotes(t.title));
        return t.title;
    }

    // The label of state `id` of any categorical character of the document.
    std::string stateLabel(const std::string& id) {
        // An unknown id gives "", on which readMappings falls back to a text made from the
        // numbers.
        auto it = m_states.find(id);
        return it == m_states.end() ? std::string() : label(it->second, false);
    }

    void readDescription(const pugi::xml_node& d) {
        std::string taxonRef = child(child(d, "Scope"), "TaxonName").attribute("ref").value();
        std::size_t sol = 0;
        auto it = m_taxa.find(taxonRef);
        // An empty reference is not found either, since taxa without an id were not entered.
        if (it != m_taxa.end()) {
            sol = it->second;
        } else {
            std::string title = label(d, false);
            if (title.empty()) title = d.attribute("id").value();
            if (!taxonRef.empty())
                m_log.add(
                    "note",
                    "descriptions of taxa the file does not name, taken as solutions of their own",
                    inQuotes(title));
            sol = m_matrix.solutions.size();
            // The new solution is not entered in m_taxa, so another description with the same
            // unknown reference makes a solution of its own.
            m_matrix.solutions.push_back({title, {}, {}});
            m_links.emplace_back();
        }
        addOwnExamples(d, sol);
        // Taken after the push above, which may move the vector; no solution is added below, so
        // the reference holds.
        const std::string& who = m_matrix.solutions[sol].title;
        std::set<std::string> coded;
        for (pugi::xml_node v : child(d, "SummaryData").children()) {
            if (v.type() != pugi::node_element || namespaceOf(v) != kSddNamespace) continue;
            std::string ref = v.attribute("ref").value();
            auto cIt = m_characters.find(ref);
            if (cIt == m_characters.end()) {
                m_log.add("skipped", "values of characters that are not questions",
                          inQuotes(who) + " " + ref);
                continue;
            }
            // The values are still read: links are kept in a set, so repeated states count once
            // and new ones are added.
            if (!coded.insert(ref).second)
                m_log.add("note",
                          "characters coded more than once in one description (the values are "
                          "taken together)",
                          inQuotes(who) + " " + ref);
            if (pugi::xml_node status = child(v, "Status"))
                m_log.add("note",
                          "values given only as a status (" +
                              std::string(status.attribute("code").value()) + "), left unknown",
                          inQuotes(who) + " " + ref);
            // The kind of the value must agree with the kind of the character, because
            // `stateIndex` is filled only for categorical characters and `ranges` only for
            // quantitative ones.
            if (localName(v) == "Categorical" && !cIt->second.quantitative)
                readCategorical(v, cIt->second, sol, who);
            else if (localName(v) == "Quantitative" && cIt->second.quantitative)
                readQuantitative(v, cIt->second, sol, who);
            else
                m_log.add("skipped", "values of a kind their character does not take",
                          inQuotes(who) + " " + ref);
        }
    }

    void readCategorical(const pugi::xml_node& v, const Character& ch, std::size_t sol,
                         const std::string& who) {
        for (const auto& s : children(v, "State")) {
            std::string ref = s.attribute("ref").value();
            auto it = ch.stateIndex.find(ref);
            // States are looked up within this character, so a state of another character is not
            // linked by mistake.
            if (it == ch.stateIndex.end()) {
                m_log.add("skipped", "states their character does not have",
                          inQuotes(who) + " " + ref);
                continue;
            }
            // A modifier does not change the link; it is only logged, by its label or, if unknown,
            // by its id.
            for (const auto& mod : children(s, "Modifier")) {
                auto m = m_modifiers.find(mod.attribute("ref").value());
                std::string name =
                    m == m_modifiers.end() ? mod.attribute("ref").value() : m->second;
                m_log.add("note", "states with a modifier, linked as plain states",
                          inQuotes(who) + " " + ref + " (" + name + ")");
            }
            m_links[sol].insert({ch.question, it->second});
        }
    }

    void readQuantitative(const pugi::xml_node& v, const Character& ch, std::size_t sol,
                          const std::string& who) {
        std::optional<ValueSpan> span = spanOf(v);
        if (!span) {
            m_log.add("skipped", "quantitative values without a minimum, maximum or mean",
                      inQuotes(who) + " " + std::string(v.attribute("ref").value()));
            return;
        }
        // There are no ranges to compare with yet, so the span is put aside for cutQuantitative.
        if (ch.cutFromData) {
            m_spans[ch.question].push_back({sol, *span});
            return;
        }
        // Two closed intervals meet when each begins no later than the other ends. With the
        // mappings 2 to 5 and 5 to 8, a value of 5 is linked to both.
        for (std::size_t i = 0; i < ch.ranges.size(); ++i)
            if (ch.ranges[i].lo <= span->hi && span->lo <= ch.ranges[i].hi)
                m_links[sol].insert({ch.question, i});
    }

    // The values a quantitative value gives: from its minimum to its
    // maximum; with neither, its mean (or median) give or take two standard
    // deviations, or the mean alone.
    static std::optional<ValueSpan> spanOf(const pugi::xml_node& v) {
        std::optional<double> lo, hi, mean, sd;
        for (const auto& m : children(v, "Measure")) {
            std::string type = m.attribute("type").value();
            auto value = number(m.attribute("value").value());
            if (!value) continue;
            // An outright Min or Max wins over the UMeth bounds in either order: it overwrites one
            // read before it, and one read after it finds the end already set.
            if (type == "Min" || (type == "UMethLower" && !lo)) lo = value;
            if (type == "Max" || (type == "UMethUpper" && !hi)) hi = value;
            if (type == "Mean" || type == "Median") mean = value;
            if (type == "SD") sd = value;
            // A measure of no stated type is a single value and sets both ends, replacing what was
            // read before.
            if (!m.attribute("type") || type == "Value") lo = hi = value;
        }
        // Used only when both ends are missing: a mean of 10 with a deviation of 1.5 gives 7 to
        // 13. fabs keeps the ends in order if the deviation is negative.
        if (!lo && !hi && mean && sd) {
            lo = *mean - 2 * std::fabs(*sd);
            hi = *mean + 2 * std::fabs(*sd);
        }
        // A lone end stands for both, so only a maximum of 8 gives 8 to 8; the mean steps in only
        // when neither end is known.
        if (!lo) lo = hi ? hi : mean;
        if (!hi) hi = lo;
        if (!lo) return std::nullopt;
        // Puts a minimum and maximum given the wrong way round in order, as ValueSpan requires lo
        // <= hi.
        return ValueSpan{std::min(*lo, *hi), std::max(*lo, *hi)};
    }

    fs::path m_file;
    ImportLog& m_log;
    const std::size_t m_maxRanges;
    pugi::xml_document m_doc;
    std::string m_language;
    std::map<std::string, std::string> m_modifiers;
    std::map<std::string, pugi::xml_node> m_media;
    std::map<std::string, pugi::xml_node> m_states;  // every categorical state by id
    // Taxon id to index in m_matrix.solutions.
    std::map<std::string, std::size_t> m_taxa;
    std::map<std::string, Character> m_characters;
    // A set, because several values or descriptions may give a solution the same link.
    std::vector<std::set<MatrixLink>> m_links;                  // by solution
    std::map<std::size_t, std::vector<DescribedSpan>> m_spans;  // by question cut from data
    std::map<std::size_t, std::vector<NumericRange>> m_ranges;  // by question cut from data
    int m_picturesRead = 0;
    int m_webPicturesFound = 0;
    std::map<std::string, std::vector<std::string>> m_webPicturesMissing;  // by folder
    KeyMatrix m_matrix;
};

}  // namespace

// The document is taken from `xml`, not read from `file`; the path serves for the error messages
// and for finding pictures beside it.
KeyMatrix readSdd(std::string_view xml, const fs::path& file, ImportLog& log,
                  std::size_t maxRanges) {
    return SddReader(file, log, maxRanges).read(xml);
}

ImportReport importSdd(const fs::path& file, const fs::path& keyPath,
                       const ImportProgress& progress, std::size_t maxRanges) {
    std::string xml = readSourceFile(file, "an SDD file");
    ImportLog log;
    // The whole matrix is read before the key's path is used, so a document refused with a
    // FormatError never gets as far as importMatrix. The same log is handed on, so entries of the
    // reading and the writing come together.
    KeyMatrix matrix = readSdd(xml, file, log, maxRanges);
    return importMatrix(matrix, keyPath, log, progress);
}

}  // namespace tarsel::formats
