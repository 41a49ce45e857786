// Titles that fit the key and tell their neighbours apart. Importers give
// every question (or every solution) its whole readable text; fitTitles
// shortens each to the key's limit and, where titles come out alike, keeps
// the words that tell them apart, and numbers those still alike.
//
// The rule, for each group of texts whose shortened titles read alike
// (ignoring case): the words all of them begin with are the common head; each
// title keeps its own end from the first word that differs (its last word
// when it has none of its own; with the word before it where that fits),
// shortened to two thirds of the limit, and the head shortened to the room
// left; where the first word that differs stands inside a parenthesis, the
// words alike inside it go instead ("glumes (of spikelets, number)" and
// "glumes (of spikelets, presence)" give "glumes (number)" and "glumes
// (presence)"): "Head: shape of cuticular
// process… area" and "Head: shape of cuticular process… area 2". Titles
// still alike then end with their tag (" #12").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::formats {

struct FittedTitle {
    std::string title;
    bool shortened = false;  // the title is not the whole text
    bool tagged = false;     // the title ends with its tag to tell it apart
};

// One title per text; `tags` (one per text, " #12") end the titles still
// alike after their distinguishing words were kept.
std::vector<FittedTitle> fitTitles(const std::vector<std::string>& texts,
                                   const std::vector<std::string>& tags, std::size_t limit);

// `text` folded to lower case (ASCII letters), to compare titles as the key
// orders them.
std::string foldCase(std::string_view text);

}  // namespace tarsel::formats
