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
};

enum class Kind { Unordered, Ordered, Numeric };

struct Question {
    int character = 0;
    Kind kind = Kind::Unordered;
    std::string text;         // the cleaned feature
    std::string lastComment;  // to tell apart features of the same text
    std::vector<std::string> examples;
    std::vector<Interval> keyStates;  // numeric questions: one per example
    std::int64_t recno = 0;
    std::vector<std::int64_t> exampleRecnos;
};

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
    Importer(const DeltaDataset& data, KeyDatabase& db, const DeltaProgress& progress)
        : m_data(data), m_db(db), m_progress(progress) {}

    DeltaImportReport run() {
        planQuestions();
        keydb::KeyLoader loader(m_db);
        writeQuestions(loader);
        writeItems(loader);
        if (m_progress) m_progress(DeltaStep::Indexes, m_report.links, m_report.links);
        loader.finish();
        m_report.skipped = m_log.entries();
        return m_report;
    }

private:
    std::string fit(const std::string& text, std::size_t limit, const char* what) {
        return fitText(m_log, text, limit, what);
    }

    void planQuestions() {
        std::map<std::string, CharacterRanges> byReason;
        std::vector<std::string> reasonOrder;
        auto skipRun = [&](const std::string& reason, int lo, int hi) {
            if (!byReason.count(reason)) reasonOrder.push_back(reason);
            byReason[reason].add(lo, hi);
        };
        auto skip = [&](const std::string& reason, int c) { skipRun(reason, c, c); };
        const std::string kMissing = "missing from the character list";
        CharacterRanges multistateKeyStates;
        // The characters listed, in order; the declared ones between and
        // after them that the list lacks are skipped as whole runs.
        int next = 1;
        for (const auto& [c, ch] : m_data.characters) {
            if (c > next) skipRun(kMissing, next, c - 1);
            next = std::max(next, c + 1);
            auto typeIt = m_data.typeCodes.find(c);
            std::string type = typeIt == m_data.typeCodes.end() ? "UM" : typeIt->second;
            Question q;
            q.character = c;
            auto split = splitComments(stripRtf(ch.text));
            q.text = cleanDeltaText(ch.text);
            if (q.text.empty()) q.text = "character " + std::to_string(c);
            if (!split.comments.empty()) q.lastComment = collapseSpaces(split.comments.back());
            if (type == "UM" || type == "OM") {
                q.kind = type == "OM" ? Kind::Ordered : Kind::Unordered;
                auto countIt = m_data.stateCounts.find(c);
                std::size_t n = countIt != m_data.stateCounts.end()
                                    ? static_cast<std::size_t>(countIt->second)
                                    : std::max<std::size_t>(2, ch.states.size());
                if (ch.states.size() > n) {
                    m_log.add("skipped",
                              "states beyond the number of states the character declares",
                              "character " + std::to_string(c));
                }
                for (std::size_t s = 0; s < n; ++s) {
                    std::string text = s < ch.states.size() ? cleanDeltaText(ch.states[s]) : "";
                    if (text.empty()) text = "state " + std::to_string(s + 1);
                    q.examples.push_back(text);
                }
                if (m_data.keyStates.count(c)) multistateKeyStates.add(c);
            } else if (type == "IN" || type == "RN") {
                auto ks = m_data.keyStates.find(c);
                if (ks == m_data.keyStates.end()) {
                    skip(type == "IN" ? "integer characters (IN) without key states"
                                      : "real characters (RN) without key states",
                         c);
                    continue;
                }
                q.kind = Kind::Numeric;
                std::string units = cleanDeltaText(ch.units);
                bool ok = true;
                for (const auto& s : ks->second) {
                    auto interval = parseKeyState(s);
                    if (!interval) {
                        ok = false;
                        break;
                    }
                    q.keyStates.push_back(*interval);
                    q.examples.push_back(keyStateLabel(s, units));
                }
                if (!ok) {
                    skip("numeric characters whose key states cannot be read", c);
                    continue;
                }
            } else if (type == "TE") {
                skip("text characters (TE)", c);
                continue;
            } else {
                skip("characters of type " + type + ", which the key cannot ask", c);
                continue;
            }
            m_questions.push_back(std::move(q));
        }
        if (m_data.declaredCharacters >= next) skipRun(kMissing, next, m_data.declaredCharacters);
        for (const auto& r : reasonOrder) addCharacters(m_log, r, byReason[r]);
        addCharacters(m_log,
                      "key states of multistate characters (their own states are the examples)",
                      multistateKeyStates);
        std::set<int> multistate;
        for (const auto& q : m_questions)
            if (q.kind != Kind::Numeric) multistate.insert(q.character);
        for (const auto& [c, v] : m_data.implicitValues)
            if (!multistate.count(c))
                m_log.add("skipped",
                          "implicit values of characters that are not multistate questions",
                          "character " + std::to_string(c));
        for (const auto& d : m_data.unusedDirectives)
            m_log.add("skipped", "directives not used", d);
        for (const auto& p : m_data.problems) m_log.add("skipped", "text not understood", p);
        if (m_data.declaredItems > 0 &&
            m_data.items.size() > static_cast<std::size_t>(m_data.declaredItems))
            m_log.add("note", "more items than *MAXIMUM NUMBER OF ITEMS says; all were imported",
                      std::to_string(m_data.items.size()) + " items");
        titleQuestions();
    }

    // Features that read alike are told apart by their last comment, less
    // the words all those comments begin with: "ligule (presence)" and
    // "ligule (form)"; "glumes <of female-fertile spikelets, number>" and
    // "glumes <of female-fertile spikelets, present or absent>" become
    // "glumes (number)" and "glumes (present or absent)".
    void titleQuestions() {
        auto fold = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::map<std::string, std::vector<Question*>> groups;
        for (auto& q : m_questions) groups[fold(q.text)].push_back(&q);
        for (auto& [text, group] : groups) {
            if (group.size() < 2) continue;
            std::vector<std::vector<std::string>> words;
            for (Question* q : group)
                if (!q->lastComment.empty()) words.push_back(splitText(q->lastComment, " "));
            std::size_t common = 0;
            if (words.size() > 1) {
                auto shortest =
                    std::min_element(words.begin(), words.end(), [](const auto& a, const auto& b) {
                        return a.size() < b.size();
                    })->size();
                while (common + 1 < shortest &&
                       std::all_of(words.begin(), words.end(),
                                   [&](const auto& w) { return w[common] == words[0][common]; }))
                    ++common;
            }
            for (Question* q : group) {
                if (q->lastComment.empty()) continue;
                auto w = splitText(q->lastComment, " ");
                std::string tail;
                for (std::size_t i = common; i < w.size(); ++i)
                    tail += (tail.empty() ? "" : " ") + w[i];
                q->text += " (" + tail + ")";
            }
        }
    }

    void writeQuestions(keydb::KeyLoader& loader) {
        for (auto& q : m_questions) {
            q.recno = loader.addQuestion(fit(q.text, kTitleLimit, "titles"));
            ++m_report.questions;
            for (const auto& text : q.examples) {
                // Examples carry the blank picture, as every example without a drawing does.
                q.exampleRecnos.push_back(
                    loader.addExample(q.recno, fit(text, kTextLimit, "example texts"), {}));
                ++m_report.examples;
            }
            m_byCharacter[q.character] = &q;
        }
    }

    // The examples (0-based) an item's value gives; nullopt when unreadable.
    std::optional<std::set<std::size_t>> statesOf(const Question& q, const std::string& value,
                                                  std::string& problem) {
        std::set<std::size_t> out;
        std::size_t n = q.examples.size();
        for (const auto& alt : splitText(value, "/&")) {
            if (alt == "U" || alt == "-") continue;  // unknown or inapplicable: no link
            if (alt == "V") {
                for (std::size_t i = 0; i < n; ++i) out.insert(i);
                continue;
            }
            problem = q.kind == Kind::Numeric ? addKeyStates(q, alt, out) : addStates(q, alt, out);
            if (!problem.empty()) return std::nullopt;
        }
        return out;
    }

    // Adds the key states a numeric value meets; the problem, or "".
    std::string addKeyStates(const Question& q, const std::string& alt,
                             std::set<std::size_t>& out) {
        auto r = numericRange(alt, m_data.normalValues.count(q.character) > 0);
        if (!r) return "values not understood";
        for (std::size_t i = 0; i < q.keyStates.size(); ++i)
            if (q.keyStates[i].lo <= r->hi && r->lo <= q.keyStates[i].hi) out.insert(i);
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
        if (lo < 1 || hi > q.examples.size()) return "states the character does not have";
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
        for (const auto& [c, value] : m_data.implicitValues) {
            auto qIt = m_byCharacter.find(c);
            if (qIt == m_byCharacter.end() || qIt->second->kind == Kind::Numeric) continue;
            std::string problem;
            if (auto states = statesOf(*qIt->second, value, problem))
                out[c] = std::move(*states);
            else
                m_log.add("skipped", "implicit values: " + problem,
                          "character " + std::to_string(c) + "," + value);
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
        int done = 0;
        for (const DeltaItem& item : m_data.items) {
            std::string name = cleanDeltaText(item.name);
            if (name.empty()) name = "item " + std::to_string(done + 1);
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
            std::map<int, std::string> coded;
            for (const auto& a : item.attributes) {
                if (coded.count(a.character))
                    m_log.add("note",
                              "characters coded twice in one item (the later value is used)",
                              inQuotes(name) + " character " + std::to_string(a.character));
                coded[a.character] = a.value;
            }
            for (const auto& [c, value] : coded) {
                auto qIt = m_byCharacter.find(c);
                if (qIt == m_byCharacter.end()) {
                    bool known = m_data.characters.count(c) > 0 ||
                                 (c >= 1 && c <= m_data.declaredCharacters);
                    if (!known)
                        m_log.add("skipped", "values of characters the data do not define",
                                  inQuotes(name) + " character " + std::to_string(c));
                    continue;
                }
                // A coded value, even one that is only a comment or cannot be
                // read, replaces the implicit or inherited one.
                states.erase(c);
                if (value.empty()) continue;  // a comment only
                std::string problem;
                auto given = statesOf(*qIt->second, value, problem);
                if (!given) {
                    m_log.add("skipped", problem,
                              inQuotes(name) + " " + std::to_string(c) + "," + value);
                    continue;
                }
                states[c] = std::move(*given);
            }
            if (!item.variant || !haveMain) {
                haveMain = true;
                mainStates = states;
            }

            std::int64_t sol = loader.addSolution(fit(name, kTitleLimit, "titles"));
            ++m_report.solutions;

            for (const auto& [c, examples] : states) {
                const Question& q = *m_byCharacter.at(c);
                for (std::size_t s : examples) {
                    loader.addLink(q.recno, q.exampleRecnos[s], sol);
                    ++m_report.links;
                }
            }
            ++done;
            if (m_progress) m_progress(DeltaStep::Items, done, total);
        }
    }

    const DeltaDataset& m_data;
    KeyDatabase& m_db;
    const DeltaProgress& m_progress;
    std::vector<Question> m_questions;
    std::map<int, Question*> m_byCharacter;
    ImportLog m_log;
    DeltaImportReport m_report;
};

void requireLists(const DeltaDataset& data) {
    if (!data.hasCharacterList) throw std::runtime_error("The chars file has no *CHARACTER LIST");
    if (!data.hasItemDescriptions)
        throw std::runtime_error("The items file has no *ITEM DESCRIPTIONS");
}

}  // namespace

DeltaImportReport writeDeltaKey(const DeltaDataset& data, KeyDatabase& db,
                                const DeltaProgress& progress) {
    requireLists(data);
    return Importer(data, db, progress).run();
}

DeltaImportReport importDelta(const fs::path& dir, const fs::path& keyPath,
                              const DeltaProgress& progress) {
    DeltaDataset data = readDeltaDirectory(dir);
    requireLists(data);
    DeltaImportReport report;
    keydb::buildNewKey(keyPath,
                       [&](KeyDatabase& db) { report = writeDeltaKey(data, db, progress); });
    return report;
}

}  // namespace tarsel::formats
