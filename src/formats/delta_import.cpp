#include "formats/delta_import.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "formats/delta_text.h"
#include "formats/format_error.h"
#include "formats/numeric_ranges.h"
#include "formats/title_fit.h"
#include "keydb/example_ranges.h"
#include "keydb/key_build.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/record_maintenance.h"

namespace tarsel::formats {

namespace fs = std::filesystem;
using keydb::KeyDatabase;

namespace {

constexpr std::size_t kTitleLimit = keydb::kMaxTitleLength;
constexpr std::size_t kTextLimit = keydb::kMaxTextLength;
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Interval {
    double lo = 0;
    double hi = 0;
    bool openAbove = false;  // hi itself lies outside (the ranges cut from the data)
    bool meets(const Interval& r) const {
        return lo <= r.hi && (openAbove ? r.lo < hi : r.lo <= hi);
    }
};

enum class Kind { Unordered, Ordered, Numeric };

struct Question {
    int character = 0;
    Kind kind = Kind::Unordered;
    std::string text;   // the whole readable feature
    std::string title;  // the text as the key holds it
    // The examples: exampleCount of them, the texts by 0-based number; an
    // example without one is "state N". A character may declare far more
    // states than it names, so unnamed ones cost nothing here.
    std::size_t exampleCount = 0;
    std::map<std::size_t, std::string> exampleTexts;
    std::vector<Interval> keyStates;  // numeric questions: one per example
    // Numeric characters without key states: the examples are ranges cut
    // from the items' values once they are read (see cutNumericQuestions).
    bool cutFromData = false;
    bool integer = false;
    std::string units;
    std::vector<NumericRange> ranges;
    std::int64_t recno = 0;
    std::int64_t firstExample = 0;  // the examples' record numbers follow on from it

    std::string exampleText(std::size_t i) const {
        auto it = exampleTexts.find(i);
        return it != exampleTexts.end() ? it->second : "state " + std::to_string(i + 1);
    }
};

// Record numbers are Long: what one table of a key can number.
constexpr std::int64_t kMaxRecords = std::numeric_limits<std::int32_t>::max();

// Character numbers added in ascending order, kept as runs ("2-5, 8"), so
// that a declared count of millions costs no more than one run.
class CharacterRanges {
public:
    void add(int lo, int hi) {
        if (!m_runs.empty() && m_runs.back().second + 1 == lo)
            m_runs.back().second = hi;
        else
            m_runs.emplace_back(lo, hi);
        m_count += hi - lo + 1;
    }
    void add(int c) { add(c, c); }
    int count() const { return m_count; }
    std::string text() const {
        std::string out;
        for (const auto& [lo, hi] : m_runs) {
            if (!out.empty()) out += ", ";
            out += std::to_string(lo);
            if (hi > lo) out += "-" + std::to_string(hi);
        }
        return out;
    }

private:
    std::vector<std::pair<int, int>> m_runs;
    int m_count = 0;
};

void addCharacters(ImportLog& log, const std::string& reason, const CharacterRanges& chars) {
    log.addGroup("skipped", reason, chars.count(), "characters " + chars.text());
}

// A decimal number ("12", "-0.5", "+3."); nullopt for anything else,
// including a number too large for a double.
std::optional<double> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    if (s[0] == '-' || s[0] == '+') ++i;
    bool digits = false, point = false;
    for (std::size_t k = i; k < s.size(); ++k) {
        if (std::isdigit(static_cast<unsigned char>(s[k]))) {
            digits = true;
        } else if (s[k] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return s[0] == '-' ? -v : v;
}

// A state number: digits only. One too large for std::size_t reads as the
// largest, which no character has.
std::optional<std::size_t> parseStateNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::size_t>::max();
    return v;
}

// A key state of a numeric character: "~2" up to 2, "2-5", "1000~" 1000 or
// more, "3" exactly 3.
std::optional<Interval> parseKeyState(std::string_view s) {
    if (s.starts_with('~')) {
        auto hi = parseNumber(s.substr(1));
        if (!hi) return std::nullopt;
        return Interval{-kInf, *hi};
    }
    if (s.ends_with('~')) {
        auto lo = parseNumber(s.substr(0, s.size() - 1));
        if (!lo) return std::nullopt;
        return Interval{*lo, kInf};
    }
    auto dash = s.find('-', 1);
    if (dash == std::string_view::npos) {
        auto v = parseNumber(s);
        if (!v) return std::nullopt;
        return Interval{*v, *v};
    }
    auto lo = parseNumber(s.substr(0, dash));
    auto hi = parseNumber(s.substr(dash + 1));
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    return Interval{*lo, *hi};
}

std::string keyStateLabel(std::string_view s, const std::string& units) {
    std::string label;
    if (s.starts_with('~'))
        label = "up to " + std::string(s.substr(1));
    else if (s.ends_with('~'))
        label = std::string(s.substr(0, s.size() - 1)) + " or more";
    else
        label = std::string(s);
    if (!units.empty()) label += " " + units;
    return label;
}

// The range one alternative of a numeric value covers: "40-360",
// "(200-)500-3500", "4-60(-100)", "2.5". Extreme values in parentheses count
// unless the character uses normal values only.
std::optional<Interval> numericRange(std::string_view alt, bool normalOnly) {
    std::string plain;
    int paren = 0;
    for (char c : alt) {
        if (c == '(') {
            ++paren;
            plain += ' ';
        } else if (c == ')') {
            --paren;
            plain += ' ';
        } else if (paren > 0 && normalOnly) {
            continue;
        } else {
            plain += c;
        }
    }
    // "-" separates the numbers; only a minus that opens the value is a sign.
    bool negative =
        alt.size() > 1 && alt[0] == '-' && std::isdigit(static_cast<unsigned char>(alt[1]));
    std::vector<double> numbers;
    std::size_t i = 0;
    while (i < plain.size()) {
        if (plain[i] == ' ' || plain[i] == '-') {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < plain.size() && plain[i] != ' ' && plain[i] != '-') ++i;
        auto v = parseNumber(std::string_view(plain).substr(start, i - start));
        if (!v) return std::nullopt;
        numbers.push_back(numbers.empty() && negative ? -*v : *v);
    }
    if (numbers.empty()) return std::nullopt;
    auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end());
    return Interval{*lo, *hi};
}
class Importer {
public:
    Importer(const DeltaDataset& data, KeyDatabase& db, const ImportProgress& progress,
             std::size_t maxRanges)
        : m_data(data), m_db(db), m_progress(progress), m_maxRanges(maxRanges) {}

    ImportReport run() {
        planQuestions();
        reportData();
        requireRoom();
        cutNumericQuestions();
        titleQuestions();
        nameItems();
        keydb::KeyLoader loader(m_db);
        writeQuestions(loader);
        writeItems(loader);
        writeRanges();
        noteThinSolutions(m_log, m_report.questions, m_questionsOfSolution);
        if (m_progress) m_progress(ImportStep::Indexes, m_report.links, m_report.links);
        loader.finish();
        m_report.skipped = m_log.entries();
        // Texts name a loose "<" (see markLooseBrackets) as written.
        for (auto& e : m_report.skipped) {
            e.reason = restoreLooseBrackets(std::move(e.reason));
            for (auto& w : e.which) w = restoreLooseBrackets(std::move(w));
        }
        return m_report;
    }

private:
    std::string fit(const std::string& text, std::size_t limit, const char* what) {
        return fitText(m_log, text, limit, what);
    }

    // Characters left out, gathered by reason as runs of character numbers.
    void skip(const std::string& reason, int lo, int hi) {
        if (!m_skippedByReason.count(reason)) m_skipReasons.push_back(reason);
        m_skippedByReason[reason].add(lo, hi);
    }
    void skip(const std::string& reason, int c) { skip(reason, c, c); }

    // The characters listed, in order; the declared ones between and after
    // them that the list lacks are skipped as whole runs.
    void planQuestions() {
        const std::string kMissing = "missing from the character list";
        int next = 1;
        for (const auto& [c, ch] : m_data.characters) {
            if (c > next) skip(kMissing, next, c - 1);
            next = std::max(next, c + 1);
            if (auto q = planCharacter(c, ch)) m_questions.push_back(std::move(*q));
        }
        if (m_data.declaredCharacters >= next) skip(kMissing, next, m_data.declaredCharacters);
        for (const auto& r : m_skipReasons) addCharacters(m_log, r, m_skippedByReason[r]);
        addCharacters(m_log,
                      "key states of multistate characters (their own states are the examples)",
                      m_multistateKeyStates);
    }

    // The question character `c` makes; nullopt when it is skipped.
    std::optional<Question> planCharacter(int c, const DeltaCharacter& ch) {
        const std::string* typeCode = m_data.typeCodes.find(c);
        std::string type = typeCode ? *typeCode : "UM";
        Question q;
        q.character = c;
        q.text = readableDeltaText(ch.text);
        if (q.text.empty()) q.text = "character " + std::to_string(c);
        if (type == "UM" || type == "OM") {
            planMultistate(q, ch, type == "OM");
            return q;
        }
        if (type == "IN" || type == "RN") return planNumeric(std::move(q), ch, type == "IN");
        skip(type == "TE" ? "text characters (TE)"
                          : "characters of type " + type + ", which the key cannot ask",
             c);
        return std::nullopt;
    }

    void planMultistate(Question& q, const DeltaCharacter& ch, bool ordered) {
        const int c = q.character;
        q.kind = ordered ? Kind::Ordered : Kind::Unordered;
        const int* declared = m_data.stateCounts.find(c);
        int highest = ch.states.empty() ? 0 : ch.states.rbegin()->first;
        std::size_t n = static_cast<std::size_t>(declared ? *declared : std::max(2, highest));
        if (static_cast<std::size_t>(highest) > n)
            m_log.add("skipped", "states beyond the number of states the character declares",
                      "character " + std::to_string(c));
        for (const auto& [number, raw] : ch.states) {
            if (static_cast<std::size_t>(number) > n) break;
            std::string text = readableDeltaText(raw);
            if (!text.empty()) q.exampleTexts[number - 1] = std::move(text);
        }
        q.exampleCount = n;
        if (m_data.keyStates.contains(c)) m_multistateKeyStates.add(c);
    }

    // A numeric character asks its key states when the data give them, and
    // else ranges cut from the items' values.
    std::optional<Question> planNumeric(Question q, const DeltaCharacter& ch, bool integer) {
        q.kind = Kind::Numeric;
        q.integer = integer;
        q.units = readableDeltaText(ch.units);
        const std::vector<std::string>* ks = m_data.keyStates.find(q.character);
        if (!ks) {
            q.cutFromData = true;
            return q;
        }
        for (const auto& s : *ks) {
            auto interval = parseKeyState(s);
            if (!interval) {
                skip("numeric characters whose key states cannot be read", q.character);
                return std::nullopt;
            }
            q.exampleTexts[q.keyStates.size()] = keyStateLabel(s, q.units);
            q.keyStates.push_back(*interval);
        }
        q.exampleCount = q.keyStates.size();
        return q;
    }

    // What the data hold beside characters and items that the key leaves
    // out or takes otherwise.
    void reportData() {
        reportImplicitValuesElsewhere();
        for (const auto& d : m_data.unusedDirectives)
            m_log.add("skipped", "directives not used", d);
        for (const auto& p : m_data.problems) m_log.add("skipped", "text not understood", p);
        for (const auto& n : m_data.notes)
            m_log.add("note", "a \"<\" that no \">\" closes in its entry is taken as text", n);
        std::size_t items = m_data.items.size();
        if (m_data.declaredItems > 0 && items > static_cast<std::size_t>(m_data.declaredItems))
            m_log.add("note", "more items than *MAXIMUM NUMBER OF ITEMS says; all were imported",
                      std::to_string(items) + " items");
        if (m_data.declaredItems > 0 && items < static_cast<std::size_t>(m_data.declaredItems))
            m_log.add(
                "note", "fewer items than *MAXIMUM NUMBER OF ITEMS says",
                std::to_string(items) + " of " + std::to_string(m_data.declaredItems) + " items");
    }

    // Implicit values come in runs of characters; the multistate questions
    // among them are cut out of each run.
    void reportImplicitValuesElsewhere() {
        std::set<int> multistate;
        for (const auto& q : m_questions)
            if (q.kind != Kind::Numeric) multistate.insert(q.character);
        CharacterRanges implicitElsewhere;
        for (const auto& [lo, run] : m_data.implicitValues.runs()) {
            int from = lo;
            for (auto it = multistate.lower_bound(lo); it != multistate.end() && *it <= run.first;
                 ++it) {
                if (*it > from) implicitElsewhere.add(from, *it - 1);
                from = *it + 1;
            }
            if (from <= run.first) implicitElsewhere.add(from, run.first);
        }
        addCharacters(m_log, "implicit values of characters that are not multistate questions",
                      implicitElsewhere);
    }

    // Refuses, before anything is written, data that need more records than
    // the key can number.
    void requireRoom() const {
        std::int64_t examples = 0;
        for (const auto& q : m_questions)
            examples += q.cutFromData ? static_cast<std::int64_t>(m_maxRanges)
                                      : static_cast<std::int64_t>(q.exampleCount);
        std::int64_t titles = static_cast<std::int64_t>(m_questions.size() + m_data.items.size());
        if (examples > kMaxRecords || titles > kMaxRecords)
            throw FormatError("The data set needs " + std::to_string(titles) +
                              " questions and solutions and " + std::to_string(examples) +
                              " examples; a key holds at most " + std::to_string(kMaxRecords) +
                              " of each. Nothing was imported");
    }

    // The spans of the values the items give character `q` (each
    // alternative its own span; extreme values count as numericRange says).
    std::vector<ValueSpan> spansOf(const Question& q) const {
        std::vector<ValueSpan> spans;
        const bool normalOnly = m_data.normalValues.contains(q.character);
        for (const DeltaItem& item : m_data.items)
            for (const auto& a : item.attributes) {
                if (a.character != q.character) continue;
                for (const auto& alt : splitText(a.value, "/&"))
                    if (auto r = numericRange(alt, normalOnly)) spans.push_back({r->lo, r->hi});
            }
        return spans;
    }

    // Each numeric character without key states is cut into ranges that
    // tell its items apart; the report says where each was cut.
    void cutNumericQuestions() {
        for (auto& q : m_questions) {
            if (!q.cutFromData) continue;
            q.ranges = cutIntoRanges(spansOf(q), q.integer, m_maxRanges);
            for (const auto& r : q.ranges) {
                q.exampleTexts[q.keyStates.size()] = rangeLabel(r, q.integer, q.units);
                q.keyStates.push_back({r.lo, r.hi, true});
            }
            q.exampleCount = q.keyStates.size();
            m_log.add("note",
                      std::string(q.integer ? "integer (IN)" : "real (RN)") +
                          " characters without key states, asked as ranges cut from the items' "
                          "values",
                      "character " + std::to_string(q.character) + " " + inQuotes(q.text) + ": " +
                          describeCut(q.ranges, q.units));
        }
    }

    // Each question's title is its whole text, shortened to the key's limit
    // keeping the words that tell it from the questions that read alike
    // (see fitTitles); titles still alike end with their character number.
    void titleQuestions() {
        std::vector<std::string> texts, tags;
        for (const auto& q : m_questions) {
            texts.push_back(q.text);
            tags.push_back(" #" + std::to_string(q.character));
        }
        auto titles = fitTitles(texts, tags, kTitleLimit);
        for (std::size_t i = 0; i < m_questions.size(); ++i) {
            m_questions[i].title = titles[i].title;
            if (titles[i].shortened)
                m_log.add("shortened",
                          "titles longer than " + std::to_string(kTitleLimit) + " characters",
                          inQuotes(titles[i].title));
            if (titles[i].tagged)
                m_log.add("note",
                          "questions whose titles read alike, told apart by their character's "
                          "number",
                          inQuotes(titles[i].title));
        }
    }

    // Each item's solution title is its name; names alike are told apart by
    // the item's comment (its authority), and those still alike by the
    // item's number.
    void nameItems() {
        std::vector<std::string> names, comments;
        std::map<std::string, int> seen;
        for (std::size_t i = 0; i < m_data.items.size(); ++i) {
            const DeltaItem& item = m_data.items[i];
            std::string name = cleanDeltaText(item.name);
            if (name.empty()) name = "item " + std::to_string(i + 1);
            auto split = splitComments(stripRtf(item.name));
            std::string comment;
            std::vector<std::string> own;
            if (!collapseSpaces(split.text).empty()) {
                for (const auto& c : split.comments) {
                    std::string text = restoreLooseBrackets(collapseSpaces(c));
                    if (text.empty()) continue;
                    comment += (comment.empty() ? "" : " ") + text;
                    own.push_back(std::move(text));
                }
            }
            ++seen[foldCase(name)];
            names.push_back(std::move(name));
            comments.push_back(std::move(comment));
            m_itemComments.push_back(std::move(own));
        }
        std::vector<std::string> texts, tags;
        for (std::size_t i = 0; i < names.size(); ++i) {
            bool alike = seen[foldCase(names[i])] > 1;
            texts.push_back(alike && !comments[i].empty() ? names[i] + " (" + comments[i] + ")"
                                                          : names[i]);
            tags.push_back(" #" + std::to_string(i + 1));
            if (alike)
                m_log.add("note",
                          "items whose names read alike, told apart by their comment or number",
                          inQuotes(texts.back()));
        }
        for (const auto& t : fitTitles(texts, tags, kTitleLimit)) {
            if (t.shortened)
                m_log.add("shortened",
                          "titles longer than " + std::to_string(kTitleLimit) + " characters",
                          inQuotes(t.title));
            m_itemTitles.push_back(t.title);
        }
    }

    void writeQuestions(keydb::KeyLoader& loader) {
        for (auto& q : m_questions) {
            q.recno = loader.addQuestion(q.title);
            ++m_report.questions;
            for (std::size_t s = 0; s < q.exampleCount; ++s) {
                // Examples carry the blank picture, as every example without a drawing does.
                std::int64_t recno = loader.addExample(
                    q.recno, fit(q.exampleText(s), kTextLimit, "example texts"), {});
                if (s == 0) q.firstExample = recno;
                if (recno != q.firstExample + static_cast<std::int64_t>(s))
                    throw keydb::KeyError("The key numbered the examples of a question with gaps");
                ++m_report.examples;
            }
            m_byCharacter[q.character] = &q;
        }
    }
    // The key records the bounds of the ranges cut from the data, so that a
    // measured value picks its example.
    void writeRanges() {
        std::vector<keydb::ExampleRange> ranges;
        for (auto& q : m_questions) {
            if (q.ranges.empty()) q.ranges = rangesNamed(q);
            for (std::size_t i = 0; i < q.ranges.size(); ++i)
                ranges.push_back({q.firstExample + static_cast<std::int64_t>(i), q.recno,
                                  boundOrNone(q.ranges[i].lo), boundOrNone(q.ranges[i].hi)});
        }
        keydb::writeExampleRanges(m_db, ranges);
    }

    // The ranges a multistate character's states name, when they are
    // labels of ranges that follow on from each other (as a numeric
    // question of a key comes out of an export); none otherwise.
    static std::vector<NumericRange> rangesNamed(const Question& q) {
        if (q.kind == Kind::Numeric || q.exampleCount > kDefaultMaxRanges * 4) return {};
        std::vector<std::string> texts;
        for (std::size_t s = 0; s < q.exampleCount; ++s) texts.push_back(q.exampleText(s));
        auto ranges = rangesFromLabels(texts);
        return ranges ? *ranges : std::vector<NumericRange>{};
    }

    // A part of a value that gives no state, and why.
    struct BadPart {
        std::string problem;
        std::string part;
    };

    // The examples (0-based) an item's value gives; each part that cannot be
    // read is left out and listed in `bad`, and the others still count.
    std::set<std::size_t> statesOf(const Question& q, const std::string& value,
                                   std::vector<BadPart>& bad) {
        std::set<std::size_t> out;
        std::size_t n = q.exampleCount;
        for (const auto& alt : splitText(value, "/&")) {
            if (alt == "U" || alt == "-") continue;  // unknown or inapplicable: no link
            if (alt == "V") {
                for (std::size_t i = 0; i < n; ++i) out.insert(i);
                continue;
            }
            std::string problem =
                q.kind == Kind::Numeric ? addKeyStates(q, alt, out) : addStates(q, alt, out);
            if (!problem.empty()) bad.push_back({problem, alt});
        }
        return out;
    }

    // Logs the bad parts of a value: the whole value when it has one part,
    // else each part after it ("1,2/9: 9").
    void logBadParts(const std::vector<BadPart>& bad, const std::string& prefix,
                     const std::string& where, const std::string& value) {
        bool whole = splitText(value, "/&").size() == 1;
        for (const auto& b : bad)
            m_log.add("skipped", prefix + b.problem, where + value + (whole ? "" : ": " + b.part));
    }

    // Adds the key states a numeric value meets; the problem, or "".
    std::string addKeyStates(const Question& q, const std::string& alt,
                             std::set<std::size_t>& out) {
        auto r = numericRange(alt, m_data.normalValues.contains(q.character));
        if (!r) return "values not understood";
        for (std::size_t i = 0; i < q.keyStates.size(); ++i)
            if (q.keyStates[i].meets(*r)) out.insert(i);
        return {};
    }

    // Adds the states "a" or "a-b" names; the problem, or "".
    static std::string addStates(const Question& q, const std::string& alt,
                                 std::set<std::size_t>& out) {
        auto dash = alt.find('-');
        auto a = parseStateNumber(std::string_view(alt).substr(0, dash));
        auto b = dash == std::string::npos ? a : parseStateNumber(alt.substr(dash + 1));
        if (!a || !b) return "values not understood";
        auto [lo, hi] = std::minmax(*a, *b);
        if (lo < 1 || hi > q.exampleCount) return "states the character does not have";
        if (q.kind == Kind::Ordered) {
            for (std::size_t s = lo; s <= hi; ++s) out.insert(s - 1);
        } else {
            out.insert(lo - 1);
            out.insert(hi - 1);
        }
        return {};
    }

    using ItemStates = std::map<int, std::set<std::size_t>>;  // question's character -> examples

    // The examples each implicit value gives, for the multistate questions
    // only (the others were reported as skipped when the questions were
    // planned); a value the character cannot take is reported once.
    ItemStates implicitStates() {
        ItemStates out;
        for (const auto& q : m_questions) {
            if (q.kind == Kind::Numeric) continue;
            const std::string* value = m_data.implicitValues.find(q.character);
            if (!value) continue;
            std::vector<BadPart> bad;
            out[q.character] = statesOf(q, *value, bad);
            logBadParts(bad, "implicit values: ", "character " + std::to_string(q.character) + ",",
                        *value);
        }
        return out;
    }

    void writeItems(keydb::KeyLoader& loader) {
        const ItemStates implicit = implicitStates();
        // What a variant inherits: all the main item's states, those of its
        // implicit values included.
        bool haveMain = false;
        ItemStates mainStates;
        int total = static_cast<int>(m_data.items.size());
        for (std::size_t i = 0; i < m_data.items.size(); ++i) {
            const DeltaItem& item = m_data.items[i];
            const std::string& name = m_itemTitles[i];
            // A character not coded takes the main item's value (variants)
            // or else its implicit value.
            ItemStates states = implicit;
            if (item.variant && haveMain) {
                states = mainStates;
            } else if (item.variant) {
                m_log.add("note",
                          "variant items with no main item before them, taken as main items",
                          inQuotes(name));
            }
            addCodedStates(item, name, states);
            if (!item.variant || !haveMain) {
                haveMain = true;
                mainStates = states;
            }
            writeSolution(loader, name, states, m_itemComments[i]);
            if (m_progress) m_progress(ImportStep::Items, static_cast<int>(i) + 1, total);
        }
    }

    // Replaces in `states` what the item codes.
    void addCodedStates(const DeltaItem& item, const std::string& name, ItemStates& states) {
        std::map<int, std::string> coded;
        for (const auto& a : item.attributes) {
            if (coded.count(a.character))
                m_log.add("note", "characters coded twice in one item (the later value is used)",
                          inQuotes(name) + " character " + std::to_string(a.character));
            coded[a.character] = a.value;
        }
        for (const auto& [c, value] : coded) {
            auto qIt = m_byCharacter.find(c);
            if (qIt == m_byCharacter.end()) {
                bool known =
                    m_data.characters.count(c) > 0 || (c >= 1 && c <= m_data.declaredCharacters);
                if (!known)
                    m_log.add("skipped", "values of characters the data do not define",
                              inQuotes(name) + " character " + std::to_string(c));
                continue;
            }
            // A coded value, even one that is only a comment or cannot be
            // read, replaces the implicit or inherited one.
            states.erase(c);
            if (value.empty()) continue;  // a comment only
            std::vector<BadPart> bad;
            std::set<std::size_t> given = statesOf(*qIt->second, value, bad);
            logBadParts(bad, "", inQuotes(name) + " " + std::to_string(c) + ",", value);
            if (!given.empty()) states[c] = std::move(given);
        }
    }

    // The item's solution, its links, and its comments as its own examples.
    void writeSolution(keydb::KeyLoader& loader, const std::string& name, const ItemStates& states,
                       const std::vector<std::string>& comments) {
        std::int64_t sol = loader.addSolution(name);
        ++m_report.solutions;
        for (const auto& c : comments) {
            loader.addExample(sol, fit(c, kTextLimit, "example texts"), {});
            ++m_report.examples;
        }
        int described = 0;
        for (const auto& [c, examples] : states) described += examples.empty() ? 0 : 1;
        m_questionsOfSolution.emplace_back(name, described);
        for (const auto& [c, examples] : states) {
            const Question& q = *m_byCharacter.at(c);
            for (std::size_t s : examples) {
                loader.addLink(q.recno, q.firstExample + static_cast<std::int64_t>(s), sol);
                ++m_report.links;
            }
        }
    }

    const DeltaDataset& m_data;
    KeyDatabase& m_db;
    const ImportProgress& m_progress;
    const std::size_t m_maxRanges;
    std::vector<Question> m_questions;
    std::map<int, Question*> m_byCharacter;
    std::map<std::string, CharacterRanges> m_skippedByReason;
    std::vector<std::string> m_skipReasons;  // in the order first seen
    CharacterRanges m_multistateKeyStates;
    std::vector<std::string> m_itemTitles;                           // by item
    std::vector<std::pair<std::string, int>> m_questionsOfSolution;  // title, questions linked
    std::vector<std::vector<std::string>> m_itemComments;            // by item: its comments
    ImportLog m_log;
    ImportReport m_report;
};

// Refuses data that would make no key worth having: without the lists, with
// no item (a key without solutions), or with items that cannot be read (a
// key that silently lacks them).
void requireLists(const DeltaDataset& data) {
    if (!data.hasCharacterList) throw FormatError("The chars file has no *CHARACTER LIST");
    if (!data.hasItemDescriptions) throw FormatError("The items file has no *ITEM DESCRIPTIONS");
    if (!data.lostItems.empty()) {
        std::size_t n = data.lostItems.size();
        std::string message = std::to_string(n) + (n == 1 ? " item" : " items") +
                              " of the data set cannot be read, so the key would lack " +
                              (n == 1 ? "it" : "them") + "; nothing was imported. ";
        constexpr std::size_t kShown = 8;
        for (std::size_t i = 0; i < n && i < kShown; ++i)
            message += (i ? "; " : "") + data.lostItems[i];
        if (n > kShown) message += "; and " + std::to_string(n - kShown) + " more";
        throw FormatError(message);
    }
    if (data.items.empty())
        throw FormatError(
            "The *ITEM DESCRIPTIONS describe no item, so the key would have no solutions; "
            "nothing was imported");
}

}  // namespace

ImportReport writeDeltaKey(const DeltaDataset& data, KeyDatabase& db,
                           const ImportProgress& progress, std::size_t maxRanges) {
    requireLists(data);
    return Importer(data, db, progress, maxRanges).run();
}

ImportReport importDelta(const fs::path& dir, const fs::path& keyPath,
                         const ImportProgress& progress, std::size_t maxRanges) {
    DeltaDataset data = readDeltaDirectory(dir);
    requireLists(data);
    ImportReport report;
    keydb::buildNewKey(
        keyPath, [&](KeyDatabase& db) { report = writeDeltaKey(data, db, progress, maxRanges); });
    return report;
}

}  // namespace tarsel::formats
