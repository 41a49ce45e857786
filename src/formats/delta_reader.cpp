/*
 * Parses the text of DELTA files into a DeltaDataset. readDeltaDirectory reads specs, chars and
 * items in that order and passes each text to readDeltaText, which marks loose brackets, cuts the
 * text into directives and hands the data of each known one to its reader. The readers add to the
 * one shared dataset, so a number of characters declared early limits the ranges of directives
 * read later. A malformed entry is noted in the dataset and reading goes on, while a missing
 * directory, a missing chars or items file, or unmarked UTF-16 throws FormatError. When the three
 * files hold no key states, the other files of the directory are searched for them.
 */
#include "formats/delta_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <sstream>

#include "formats/delta_text.h"
#include "formats/file_bytes.h"

namespace tarsel::formats {

namespace fs = std::filesystem;

namespace {

// What a directive is treated as. Unknown ones end up in the dataset's unusedDirectives, while
// Ignored ones are dropped without a word.
enum class Directive {
    NumberOfCharacters,
    MaximumNumberOfItems,
    CharacterTypes,
    NumbersOfStates,
    ImplicitValues,
    CharacterList,
    ItemDescriptions,
    KeyStates,
    UseNormalValues,
    Ignored,  // no data worth reporting (*SHOW, *COMMENT)
    Unknown,
};

// A directive name as its words, in capitals because wordMatches raises only the input to upper
// case before comparing.
struct KnownDirective {
    Directive kind;
    std::vector<std::string_view> words;
};

// The table is built on the first call and shared afterwards. Since three letters decide a word,
// two entries of equal length must differ within the first three letters of some word: "NUMBER OF
// CHARACTERS" and "NUMBERS OF STATES" are told apart by their third word alone.
const std::vector<KnownDirective>& knownDirectives() {
    static const std::vector<KnownDirective> known = {
        {Directive::NumberOfCharacters, {"NUMBER", "OF", "CHARACTERS"}},
        {Directive::MaximumNumberOfItems, {"MAXIMUM", "NUMBER", "OF", "ITEMS"}},
        {Directive::CharacterTypes, {"CHARACTER", "TYPES"}},
        {Directive::NumbersOfStates, {"NUMBERS", "OF", "STATES"}},
        {Directive::ImplicitValues, {"IMPLICIT", "VALUES"}},
        {Directive::CharacterList, {"CHARACTER", "LIST"}},
        {Directive::ItemDescriptions, {"ITEM", "DESCRIPTIONS"}},
        {Directive::KeyStates, {"KEY", "STATES"}},
        {Directive::UseNormalValues, {"USE", "NORMAL", "VALUES"}},
        {Directive::Ignored, {"SHOW"}},
        {Directive::Ignored, {"COMMENT"}},
    };
    return known;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes of UTF-8 text can be where char is signed.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A word of a directive's name matches a known word by its first three
// letters (all of a shorter known word such as "OF").
bool wordMatches(std::string_view input, std::string_view known) {
    // For "CHARACTER" n is 3, so "CHAR" and "characters" both match and "CH" is too short; for
    // "OF" n is 2.
    std::size_t n = std::min<std::size_t>(3, known.size());
    if (input.size() < n) return false;
    // Words with digits or punctuation are refused, so data such as "1,UM" is not taken for part
    // of a name.
    if (!std::all_of(input.begin(), input.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        return false;
    return upper(input.substr(0, n)) == known.substr(0, n);
}

// One directive cut from a file. It owns copies of its name and data, so it does not depend on the
// text it came from; `line` counts from 1 and is that of the "*".
struct RawDirective {
    Directive kind = Directive::Unknown;
    std::string name;  // as written (upper case), for the report
    std::string data;
    int line = 1;
};

// The words at the start of `text`, with the offset just past each.
std::vector<std::pair<std::string_view, std::size_t>> leadingWords(std::string_view text,
                                                                   std::size_t count) {
    std::vector<std::pair<std::string_view, std::size_t>> words;
    std::size_t i = 0;
    while (words.size() < count) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        // The words are views into `text`, which must outlive them.
        words.emplace_back(text.substr(start, i - start), i);
    }
    return words;
}

// Finds which known directive `body`, the text after the "*", begins with. The entry with the most
// matching words wins, and its data starts right after the last matched word: "NUMBER OF
// CHARACTERS 89" gives the data " 89". An unknown directive gets a name but no data.
RawDirective classify(std::string_view body, int line) {
    RawDirective d;
    d.line = line;
    auto words = leadingWords(body, 6);
    std::size_t best = 0;
    for (const auto& k : knownDirectives()) {
        // Skips entries longer than the words at hand and those no longer than the best match so
        // far; on a tie the earlier entry in the table stands.
        if (k.words.size() > words.size() || k.words.size() <= best) continue;
        bool all = true;
        for (std::size_t w = 0; w < k.words.size() && all; ++w)
            all = wordMatches(words[w].first, k.words[w]);
        if (!all) continue;
        best = k.words.size();
        d.kind = k.kind;
        d.data = std::string(body.substr(words[best - 1].second));
        std::string name;
        for (std::size_t w = 0; w < best; ++w) name += (w ? " " : "") + upper(words[w].first);
        d.name = name;
    }
    if (best == 0) {
        // An unknown directive's name: its leading words written in capitals.
        for (const auto& [w, end] : words) {
            bool caps = std::all_of(w.begin(), w.end(), [](char c) {
                return std::isupper(static_cast<unsigned char>(c)) || c == '-';
            });
            if (!caps) break;
            d.name += (d.name.empty() ? "" : " ") + std::string(w);
        }
        // Without leading capitals the first word as written serves as the name, or "*" when
        // nothing follows the star, so the report has something to show.
        if (d.name.empty()) d.name = words.empty() ? "*" : std::string(words[0].first);
    }
    return d;
}

// Splits a file into its directives: each begins with "*" as the first
// non-blank character of a line, outside comments.
std::vector<RawDirective> splitDirectives(std::string_view text) {
    std::vector<RawDirective> out;
    CommentDepth comments;
    int line = 1;
    bool lineStart = true;
    std::size_t start = std::string_view::npos;
    int startLine = 1;
    // Closes the directive that began at `start`. Before the first "*" there is none, so text
    // ahead of it is dropped.
    auto flush = [&](std::size_t end) {
        if (start != std::string_view::npos)
            out.push_back(classify(text.substr(start, end - start), startLine));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            continue;
        }
        // The comment test comes first because it must see the characters one by one to follow the
        // nesting; placed after the cheaper tests, short-circuiting would skip brackets.
        if (comments.outside(c) && c == '*' && lineStart) {
            flush(i);
            start = i + 1;
            startLine = line;
        }
        // Blanks keep the line start open, so an indented "*" still begins a directive, whereas
        // one after other text, as in "5*3", is data.
        if (!isBlank(c)) lineStart = false;
    }
    flush(text.size());
    return out;
}

// Marks the loose brackets of a file (see markLooseBrackets) and notes each
// with its line and the text around it.
std::string markAndNoteLooseBrackets(std::string_view text, const std::string& fileName,
                                     std::vector<std::string>& notes) {
    constexpr std::size_t kAroundChars = 60;
    std::vector<std::size_t> offsets;
    std::string marked = markLooseBrackets(text, offsets);
    int line = 1;
    std::size_t counted = 0;
    std::size_t lineBegin = 0;
    // The offsets ascend: the lines and their starts are counted once.
    for (std::size_t at : offsets) {
        // Goes on from where the previous offset stopped, so the whole text is walked at most
        // once, however many brackets there are.
        for (; counted < at; ++counted) {
            if (text[counted] != '\n') continue;
            ++line;
            lineBegin = counted + 1;
        }
        std::size_t from = lineBegin;
        // Shows at most 30 bytes before the bracket. The loop after it moves past UTF-8
        // continuation bytes, so the excerpt does not begin in the middle of a character.
        if (at - from > 30) from = at - 30;
        while (from < at && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
        // Up to the end of the line, but no further than a note shows: a
        // line of a thousand "<" must not be copied for each of them.
        std::size_t to = std::min(text.size(), at + 4 * kAroundChars);
        if (std::size_t eol = text.substr(at, to - at).find('\n'); eol != std::string_view::npos)
            to = at + eol;
        // Steps back to the first byte of a character when the limit fell inside one. At a line
        // end or the end of the text nothing moves.
        while (to < text.size() && to > at && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
            --to;
        std::string around = collapseSpaces(text.substr(from, to - from));
        notes.push_back(fileName + " line " + std::to_string(line) + ": \"" +
                        shortenText(around, kAroundChars) + "\"");
    }
    return marked;
}

// Blank-separated tokens of `text`, with comments removed first.
std::vector<std::string> tokens(std::string_view text) {
    std::string plain = splitComments(text).text;
    std::vector<std::string> out;
    std::istringstream in(plain);
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

// Reads plain digits only: a sign, a blank or an empty text gives nullopt. Nine digits are the
// limit because 999999999 still fits a 32-bit int, so the sum cannot overflow.
std::optional<int> parseInt(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A range "5" or "3-5": its first and last number; nullopt when the text
// is not such a range.
std::optional<std::pair<int, int>> parseRange(std::string_view text) {
    // Without a dash both ends are the same number. "3-" and "-5" leave one side empty and "5-3"
    // runs backwards, so these are refused.
    auto dash = text.find('-');
    auto lo = parseInt(text.substr(0, dash));
    auto hi = dash == std::string_view::npos ? lo : parseInt(text.substr(dash + 1));
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    return std::make_pair(*lo, *hi);
}

// The first and last character of a range of a specs directive, the last
// no further than the declared number of characters once that is known
// (what lies beyond is reported); nullopt when the text is no range or
// names only characters beyond.
std::optional<std::pair<int, int>> characterRange(std::string_view text, int declared,
                                                  const std::string& where,
                                                  std::vector<std::string>& problems) {
    auto range = parseRange(text);
    if (!range) return std::nullopt;
    // With 20 characters declared, "18-25" is noted and cut to 18-20, while "21-25" is noted and
    // yields nothing. A `declared` of 0 sets no limit.
    if (declared > 0 && range->second > declared) {
        problems.push_back(where + ": \"" + std::string(text) + "\" names characters beyond the " +
                           std::to_string(declared) + " declared");
        if (range->first > declared) return std::nullopt;
        range->second = declared;
    }
    return range;
}

// "range,value" tokens of specs directives, each giving its value to the
// characters of its range.
void readRangeValues(std::string_view data, int declared, const std::string& where,
                     std::vector<std::string>& problems,
                     const std::function<void(int, int, const std::string&)>& put) {
    // Comments are gone and blanks separate the tokens, so a value contains neither. "3-5,UM"
    // calls put(3, 5, "UM"); later commas stay in the value.
    for (const auto& t : tokens(data)) {
        auto comma = t.find(',');
        std::string_view range = std::string_view(t).substr(0, comma);
        // The range is parsed here as well as in characterRange, because that function returns
        // nullopt both for unreadable text and for characters beyond the declared number, and only
        // the second case is noted there.
        if (comma == std::string::npos || !parseRange(range)) {
            problems.push_back(where + ": cannot read \"" + shortenText(t, 60) + "\"");
            continue;
        }
        if (auto chars = characterRange(range, declared, where, problems))
            put(chars->first, chars->second, t.substr(comma + 1));
    }
}

// Entries of a list introduced by "#" at the start of the data or after a
// blank, outside comments. Each entry starts after its "#".
std::vector<std::string_view> splitEntries(std::string_view data) {
    // The entries are views into `data` and reach up to the next "#". Text before the first "#"
    // belongs to no entry, and a "#" inside a word, as in "a#b", starts none.
    std::vector<std::string_view> out;
    CommentDepth comments;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (comments.outside(c) && c == '#' && (i == 0 || isBlank(data[i - 1]))) {
            if (start != std::string_view::npos) out.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start != std::string_view::npos) out.push_back(data.substr(start));
    return out;
}

// The end of the text piece that starts at `from`: the offset of the "/"
// that is followed by a blank or the end, outside comments; npos if none.
std::size_t pieceEnd(std::string_view s, std::size_t from) {
    // The depth starts afresh, so `from` must lie outside comments. In "leaf/stem/ x" the first
    // slash has a letter after it and is text; the result is 9, the offset of the second.
    CommentDepth comments;
    for (std::size_t i = from; i < s.size(); ++i) {
        char c = s[i];
        if (comments.outside(c) && c == '/' && (i + 1 == s.size() || isBlank(s[i + 1]))) return i;
    }
    return std::string_view::npos;
}

// "12. text" -> 12 and the offset of the text; nullopt without a number and a period.
std::optional<std::pair<int, std::size_t>> numberedPiece(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    std::size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == digits || i >= s.size() || s[i] != '.') return std::nullopt;
    auto n = parseInt(s.substr(digits, i - digits));
    if (!n) return std::nullopt;
    // The offset is the one just past the period, so the text keeps its leading blank: "12. text"
    // gives 12 and 3.
    return std::make_pair(*n, i + 1);
}

// Reads each entry as pieces ended by "/". "#7. leaves/ 1. opposite/ 2. alternate/" becomes
// character 7 with text " leaves" and states 1 and 2; in "#5. height/ cm/" the unnumbered second
// piece becomes the units. Texts are stored raw, with blanks and comments.
void readCharacterList(DeltaDataset& data, std::string_view list, const std::string& where) {
    data.hasCharacterList = true;
    for (std::string_view entry : splitEntries(list)) {
        auto head = numberedPiece(entry);
        if (!head) {
            data.problems.push_back(where + ": a character without a number: \"#" +
                                    collapseSpaces(entry.substr(0, 40)) + "\"");
            continue;
        }
        DeltaCharacter ch;
        ch.number = head->first;
        std::size_t pos = head->second;
        bool first = true;
        while (pos < entry.size()) {
            std::size_t end = pieceEnd(entry, pos);
            std::string_view piece = entry.substr(
                pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            // A last piece without its closing "/" runs to the end of the entry and is still used.
            pos = end == std::string_view::npos ? entry.size() : end + 1;
            // The first piece is the character's text even if it begins with a number and a
            // period, so it must be taken before the test for states.
            if (first) {
                ch.text = std::string(piece);
                first = false;
                continue;
            }
            if (collapseSpaces(piece).empty()) continue;
            if (auto state = numberedPiece(piece)) {
                if (state->first < 1) {
                    data.problems.push_back(where + ": character " + std::to_string(ch.number) +
                                            " has a state numbered 0");
                    continue;
                }
                // A state number given twice keeps the later text. Of several unnumbered pieces
                // the first one becomes the units and the others are dropped.
                ch.states[state->first] = std::string(piece.substr(state->second));
            } else if (ch.units.empty()) {
                ch.units = std::string(piece);
            }
        }
        if (data.characters.count(ch.number))
            data.problems.push_back(where + ": character " + std::to_string(ch.number) +
                                    " is listed twice; the later one is used");
        data.characters[ch.number] = std::move(ch);
    }
}

// Attributes are blank-separated outside comments: "12", "12<comment>",
// "12,value" with comments anywhere in the value.
void readAttributes(DeltaItem& item, std::string_view text, const std::string& where,
                    std::vector<std::string>& problems) {
    std::vector<std::string_view> parts;
    CommentDepth comments;
    std::size_t start = std::string_view::npos;
    // Runs one step past the end with a made-up blank, so that the last attribute is closed like
    // the others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (comments.outside(c) && isBlank(c)) {
            if (start != std::string_view::npos) parts.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
            continue;
        }
        if (start == std::string_view::npos) start = i;
    }
    // Inside an unclosed comment the made-up blank does not count as a separator, so what is left
    // is added here.
    if (comments.depth() > 0 && start != std::string_view::npos)
        parts.push_back(text.substr(start));
    for (std::string_view part : parts) {
        std::size_t digits = 0;
        while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits])))
            ++digits;
        // The leading digits are the character number. The rest loses its comments and then its
        // blanks: "12,<often>1-2" gives 12 and "1-2", and "12<hairy>" gives 12 with an empty
        // value.
        auto number = parseInt(part.substr(0, digits));
        std::string rest;
        for (char c : splitComments(part.substr(digits)).text)
            if (!isBlank(c)) rest += c;
        // After the number only a comma or nothing may follow, so "12x" is noted as unreadable, as
        // is a part that starts without digits.
        if (!number || (!rest.empty() && rest[0] != ',')) {
            problems.push_back(where + ", item \"" + cleanDeltaText(item.name) +
                               "\": cannot read \"" + collapseSpaces(part.substr(0, 60)) + "\"");
            continue;
        }
        item.attributes.push_back({*number, rest.empty() ? std::string() : rest.substr(1)});
    }
}

// Reads each entry as a name up to its "/" and attributes after it. Items are kept in file order,
// which matters because a variant refers to the main item before it.
void readItemDescriptions(DeltaDataset& data, std::string_view list, const std::string& where) {
    data.hasItemDescriptions = true;
    for (std::string_view entry : splitEntries(list)) {
        DeltaItem item;
        std::size_t pos = 0;
        while (pos < entry.size() && isBlank(entry[pos])) ++pos;
        if (pos < entry.size() && entry[pos] == '+') {
            item.variant = true;
            ++pos;
        }
        std::size_t end = pieceEnd(entry, pos);
        if (end == std::string_view::npos) {
            // Without the "/" name and attributes cannot be told apart, so the whole item is left
            // out and recorded in lostItems rather than among the problems.
            data.lostItems.push_back(where + ": an item without \"/\" after its name: \"#" +
                                     shortenText(collapseSpaces(entry), 40) + "\"");
            continue;
        }
        // Must be set before readAttributes, which quotes the name in its messages.
        item.name = std::string(entry.substr(pos, end - pos));
        readAttributes(item, entry.substr(end + 1), where, data.problems);
        data.items.push_back(std::move(item));
    }
}

// A directive that occurs several times in one file is listed once, since name and file make up
// the entry compared.
void noteUnused(DeltaDataset& data, const RawDirective& d, const std::string& fileName) {
    std::string entry = "*" + d.name + " (" + fileName + ")";
    if (std::find(data.unusedDirectives.begin(), data.unusedDirectives.end(), entry) ==
        data.unusedDirectives.end())
        data.unusedDirectives.push_back(entry);
}

}  // namespace

// May be called several times on one dataset, each call adding to it. Directives take effect in
// the order of the text, so a range is checked against the number of characters known at that
// point.
void readDeltaText(DeltaDataset& data, std::string_view text, const std::string& fileName,
                   DirectiveScope scope) {
    const std::string marked = markAndNoteLooseBrackets(text, fileName, data.notes);
    for (const RawDirective& d : splitDirectives(marked)) {
        std::string where = fileName + " line " + std::to_string(d.line) + " *" + d.name;
        if (scope == DirectiveScope::KeyStatesOnly && d.kind != Directive::KeyStates &&
            d.kind != Directive::UseNormalValues)
            continue;
        switch (d.kind) {
            case Directive::NumberOfCharacters:
            case Directive::MaximumNumberOfItems: {
                auto t = tokens(d.data);
                auto n = t.empty() ? std::nullopt : parseInt(t[0]);
                if (!n) {
                    data.problems.push_back(where + ": no number");
                    break;
                }
                (d.kind == Directive::NumberOfCharacters ? data.declaredCharacters
                                                         : data.declaredItems) = *n;
                break;
            }
            case Directive::CharacterTypes:
                readRangeValues(d.data, data.declaredCharacters, where, data.problems,
                                [&](int lo, int hi, const std::string& v) {
                                    // Upper case makes the code compare alike however the file
                                    // writes it.
                                    data.typeCodes.set(lo, hi, upper(v));
                                });
                break;
            case Directive::NumbersOfStates:
                readRangeValues(d.data, data.declaredCharacters, where, data.problems,
                                [&](int lo, int hi, const std::string& v) {
                                    auto n = parseInt(v);
                                    // A state count of 0 is refused along with text that is no
                                    // number.
                                    if (n && *n > 0)
                                        data.stateCounts.set(lo, hi, *n);
                                    else
                                        data.problems.push_back(where + ": cannot read \"" +
                                                                shortenText(v, 60) + "\"");
                                });
                break;
            case Directive::ImplicitValues:
                readRangeValues(d.data, data.declaredCharacters, where, data.problems,
                                [&](int lo, int hi, const std::string& v) {
                                    // Keeps what stands before the first colon: "3:1" gives "3",
                                    // and a value without a colon is kept whole.
                                    data.implicitValues.set(lo, hi, v.substr(0, v.find(':')));
                                });
                break;
            case Directive::KeyStates:
                readRangeValues(d.data, data.declaredCharacters, where, data.problems,
                                [&](int lo, int hi, const std::string& v) {
                                    // Each part between slashes is one key state, so "4,1-2/3"
                                    // gives character 4 the two key states "1-2" and "3".
                                    data.keyStates.set(lo, hi, splitText(v, "/"));
                                });
                break;
            case Directive::UseNormalValues:
                for (const auto& t : tokens(d.data))
                    if (auto chars =
                            characterRange(t, data.declaredCharacters, where, data.problems))
                        data.normalValues.set(chars->first, chars->second, true);
                break;
            case Directive::CharacterList:
                readCharacterList(data, d.data, where);
                break;
            case Directive::ItemDescriptions:
                readItemDescriptions(data, d.data, where);
                break;
            case Directive::Ignored:
                break;
            case Directive::Unknown:
                noteUnused(data, d, fileName);
                break;
        }
    }
}

// Reads a data set from `dir`. The specs file may be absent, but chars and items must exist.
DeltaDataset readDeltaDirectory(const fs::path& dir) {
    if (!fs::is_directory(dir)) throw FormatError("Not a directory: " + dir.string());
    DeltaDataset data;
    for (const char* name : {"specs", "chars", "items"}) {
        fs::path file = dir / name;
        if (!fs::exists(file)) {
            if (std::string_view(name) == "specs") continue;
            throw FormatError("No DELTA file \"" + std::string(name) + "\" in " + dir.string());
        }
        const std::string bytes = readWholeFile(file);
        // Checked before decoding, so such a file stops the import instead of being read as
        // garbled text.
        if (looksLikeUnmarkedUtf16(bytes))
            throw FormatError(file.string() + " is " + kUnmarkedUtf16);
        readDeltaText(data, decodeDeltaText(bytes), name);
    }
    // Key states found so far take precedence, and no other file is opened.
    if (!data.keyStates.empty()) {
        data.keyStatesFile = "specs";
        return data;
    }
    // Key states usually live in the directives file for the key program.
    std::vector<fs::path> others;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (!e.is_regular_file() || n == "specs" || n == "chars" || n == "items") continue;
        if (e.file_size() > 16 * 1024 * 1024) continue;
        others.push_back(e.path());
    }
    // A file named "tokey" comes first and the others follow by path. The order in which a
    // directory is listed is unspecified, so without the sort the chosen file could differ between
    // runs.
    std::sort(others.begin(), others.end(), [](const fs::path& a, const fs::path& b) {
        bool ak = a.filename() == "tokey", bk = b.filename() == "tokey";
        return ak != bk ? ak : a < b;
    });
    for (const auto& path : others) {
        std::string bytes = readWholeFile(path);
        // A zero byte marks a file as binary, except after a UTF-16 mark, since UTF-16 text has
        // zero bytes in its plain letters.
        if (!hasUtf16Mark(bytes) && bytes.find('\0') != std::string::npos) continue;
        // A separate dataset for each try, so whatever an unsuitable file adds is thrown away with
        // it. It needs the declared number of characters because KeyStatesOnly skips the directive
        // that would set it.
        DeltaDataset found;
        found.declaredCharacters = data.declaredCharacters;
        readDeltaText(found, decodeDeltaText(bytes), path.filename().string(),
                      DirectiveScope::KeyStatesOnly);
        // The first file with key states ends the search; normal values in a file without them are
        // not used.
        if (found.keyStates.empty()) continue;
        data.keyStates = std::move(found.keyStates);
        // A run maps its first character to its last one and the value. These normal values are
        // added to those already read from the main files.
        for (const auto& [lo, run] : found.normalValues.runs())
            data.normalValues.set(lo, run.first, true);
        data.keyStatesFile = path.filename().string();
        break;
    }
    return data;
}

}  // namespace tarsel::formats
