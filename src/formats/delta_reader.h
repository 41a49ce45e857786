// Reading a DELTA data set (the directives files specs, chars and items of
// one directory) into plain data: the directives the importer uses, the
// character list and the item descriptions. No interpretation of coded
// values happens here; DeltaImporter does that.
//
// Directives are recognised by the first three letters of each word of
// their name ("*CHA TYP" is "*CHARACTER TYPES"); directives the importer does
// not use are listed in unusedDirectives and otherwise skipped. Texts are
// UTF-8 (see decodeDeltaText) but still carry their comments and RTF marks.
// A missing directive leaves its field empty (0 for the declared counts).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/format_error.h"

namespace tarsel::formats {

struct DeltaCharacter {
    int number = 0;
    std::string text;                   // the feature, raw
    std::map<int, std::string> states;  // state texts by state number, raw; only those listed
    std::string units;                  // numeric characters: the units text, raw
};

struct DeltaAttribute {
    int character = 0;
    std::string value;  // the coded value, comments and blanks removed; "" when only a comment
};

struct DeltaItem {
    std::string name;  // raw
    bool variant = false;
    std::vector<DeltaAttribute> attributes;  // in the order coded
};

// What a specs directive gives to runs of characters ("1-100000,TE"), kept
// as runs, so that a range costs one entry however many characters it
// names. A later run replaces what earlier ones gave to its characters.
template <class T>
class CharacterValues {
public:
    void set(int lo, int hi, const T& value) {
        // Cut the runs that overlap [lo, hi] down to their parts outside it.
        auto it = m_runs.upper_bound(lo);
        if (it != m_runs.begin()) --it;
        while (it != m_runs.end() && it->first <= hi) {
            int runLo = it->first, runHi = it->second.first;
            if (runHi < lo) {
                ++it;
                continue;
            }
            T old = std::move(it->second.second);
            it = m_runs.erase(it);
            if (runLo < lo) m_runs.emplace(runLo, std::make_pair(lo - 1, old));
            if (runHi > hi) m_runs.emplace(hi + 1, std::make_pair(runHi, std::move(old)));
        }
        m_runs.emplace(lo, std::make_pair(hi, value));
    }
    void set(int c, const T& value) { set(c, c, value); }
    // The value of character c; nullptr when no run names it.
    const T* find(int c) const {
        auto it = m_runs.upper_bound(c);
        if (it == m_runs.begin()) return nullptr;
        --it;
        return c <= it->second.first ? &it->second.second : nullptr;
    }
    bool contains(int c) const { return find(c) != nullptr; }
    bool empty() const { return m_runs.empty(); }
    // The runs in ascending order: first character -> (last character, value).
    const std::map<int, std::pair<int, T>>& runs() const { return m_runs; }

private:
    std::map<int, std::pair<int, T>> m_runs;
};

struct DeltaDataset {
    int declaredCharacters = 0;              // *NUMBER OF CHARACTERS
    int declaredItems = 0;                   // *MAXIMUM NUMBER OF ITEMS
    CharacterValues<std::string> typeCodes;  // *CHARACTER TYPES (upper case: UM, OM, IN, RN, TE...)
    CharacterValues<int> stateCounts;        // *NUMBERS OF STATES
    CharacterValues<std::string> implicitValues;          // *IMPLICIT VALUES, the coded value
    CharacterValues<std::vector<std::string>> keyStates;  // *KEY STATES, one entry per key state
    CharacterValues<bool> normalValues;                   // *USE NORMAL VALUES
    std::string keyStatesFile;  // the file the key states came from; "" when none
    std::map<int, DeltaCharacter> characters;
    std::vector<DeltaItem> items;
    bool hasCharacterList = false;
    bool hasItemDescriptions = false;
    // Directives seen but not used, as "NAME (file)", in the order seen, once each.
    std::vector<std::string> unusedDirectives;
    // Problems of form: text that could not be read as the directive expects.
    std::vector<std::string> problems;
    // Texts taken in, but not as the data literally say (a "<" that opens no
    // comment is taken as text).
    std::vector<std::string> notes;
    // Item descriptions that cannot be read as items at all: the key would
    // lack them, so the importer refuses the data set.
    std::vector<std::string> lostItems;
};

// Reads the three files of `dir`: chars and items must exist, specs may be
// absent. When none of them gives key states, the other files of the
// directory (such as tokey) are searched for *KEY STATES and *USE NORMAL
// VALUES. Throws FormatError when a file cannot be read.
DeltaDataset readDeltaDirectory(const std::filesystem::path& dir);

// Which directives of a text are taken: all, or only those that describe key states.
enum class DirectiveScope { All, KeyStatesOnly };

// Reads the directives of one file's decoded text into `data`. Ranges of
// specs directives ("3-5,TE") name no character beyond the declared number
// of characters once it is given; what lies beyond is reported.
void readDeltaText(DeltaDataset& data, std::string_view text, const std::string& fileName,
                   DirectiveScope scope = DirectiveScope::All);

}  // namespace tarsel::formats
