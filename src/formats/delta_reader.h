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
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::formats {

struct DeltaCharacter {
    int number = 0;
    std::string text;                 // the feature, raw
    std::vector<std::string> states;  // state texts by state number - 1, raw; "" if not given
    std::string units;                // numeric characters: the units text, raw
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

struct DeltaDataset {
    int declaredCharacters = 0;            // *NUMBER OF CHARACTERS
    int declaredItems = 0;                 // *MAXIMUM NUMBER OF ITEMS
    std::map<int, std::string> typeCodes;  // *CHARACTER TYPES (upper case: UM, OM, IN, RN, TE...)
    std::map<int, int> stateCounts;        // *NUMBERS OF STATES
    std::map<int, std::string> implicitValues;          // *IMPLICIT VALUES, the coded value
    std::map<int, std::vector<std::string>> keyStates;  // *KEY STATES, one entry per key state
    std::set<int> normalValues;                         // *USE NORMAL VALUES
    std::string keyStatesFile;  // the file the key states came from; "" when none
    std::map<int, DeltaCharacter> characters;
    std::vector<DeltaItem> items;
    bool hasCharacterList = false;
    bool hasItemDescriptions = false;
    // Directives seen but not used, as "NAME (file)", in the order seen, once each.
    std::vector<std::string> unusedDirectives;
    // Problems of form: text that could not be read as the directive expects.
    std::vector<std::string> problems;
};

// Reads the three files of `dir`: chars and items must exist, specs may be
// absent. When none of them gives key states, the other files of the
// directory (such as tokey) are searched for *KEY STATES and *USE NORMAL
// VALUES. Throws std::runtime_error when a file cannot be read.
DeltaDataset readDeltaDirectory(const std::filesystem::path& dir);

// Which directives of a text are taken: all, or only those that describe key states.
enum class DirectiveScope { All, KeyStatesOnly };

// Reads the directives of one file's decoded text into `data`.
void readDeltaText(DeltaDataset& data, std::string_view text, const std::string& fileName,
                   DirectiveScope scope = DirectiveScope::All);

// Expands a DELTA number list "1 3-5 8" (or the range before a comma,
// "23-24") into its numbers; empty when the text is not such a range.
std::vector<int> expandRange(std::string_view text);

}  // namespace tarsel::formats
