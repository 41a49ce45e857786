/*
 * Titles pass through three stages that share one vector, in which entry i belongs to text i and
 * tag i. Each text is first shortened by itself; where the results read alike, the shortened ones
 * are rebuilt from their whole texts around the words that differ; what still reads alike gets its
 * tag. The later two stages group the titles afresh, so each sees what the stage before it left.
 * The order matters: tagging first would make titles differ by number before their own words had a
 * chance to.
 */
#include "formats/title_fit.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "formats/delta_text.h"

namespace tarsel::formats {

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> out;
    // Repeated spaces give empty pieces; dropping them lets openParenthesis call front() on each
    // word.
    for (auto& w : splitText(text, " "))
        if (!w.empty()) out.push_back(std::move(w));
    return out;
}

std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < words.size(); ++i)
        out += (out.empty() ? "" : " ") + words[i];
    return out;
}

// How many words every member of `group` begins with.
std::size_t commonHead(const std::vector<std::vector<std::string>>& group) {
    std::size_t n = 0;
    // The group must not be empty, or the loop would never end. Its first member is tested first,
    // so group[0][n] exists by the time it is read. Texts that are the same throughout give their
    // full word count.
    for (;; ++n) {
        for (const auto& w : group)
            if (n >= w.size() || foldCase(w[n]) != foldCase(group[0][n])) return n;
    }
}

// The title that keeps the words after the common head: the head shortened,
// then the member's own end.
// The word at which the parenthesis still open after the first `head`
// words opens; nullopt when none is open.
std::optional<std::size_t> openParenthesis(const std::vector<std::string>& words,
                                           std::size_t head) {
    // A stack of word indexes, one for each parenthesis still open. In "glumes (of spikelets,
    // number)" with a head of 3, word 1 remains on it.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < head && i < words.size(); ++i)
        for (char c : words[i]) {
            if (c == '(') open.push_back(i);
            if (c == ')' && !open.empty()) open.pop_back();
        }
    // The innermost open parenthesis counts only if it begins its word, because keepEnd cuts
    // between words: "leaf(s" gives nullopt.
    if (open.empty() || words[open.back()].front() != '(') return std::nullopt;
    return open.back();
}

std::string keepEnd(const std::vector<std::string>& words, std::size_t head, std::size_t limit) {
    if (words.empty()) return {};
    const std::size_t room = limit * 2 / 3;
    // A text that is wholly common head still keeps its last word.
    std::size_t from = std::min(head, words.size() - 1);
    // Inside a parenthesis the words alike go with it: "glumes (of
    // spikelets, number)" and "glumes (of spikelets, presence)" become
    // "glumes (number)" and "glumes (presence)".
    if (auto paren = openParenthesis(words, from); paren && *paren > 0) {
        std::string start = joinWords(words, 0, *paren);
        // The word that opened the parenthesis lies in the part dropped, so the sign is put back
        // here.
        std::string end = "(" + joinWords(words, from, words.size());
        if (utf8Length(start) + 1 + utf8Length(end) <= limit) return start + " " + end;
        // The start may claim up to a third of the limit, and the end gets the rest less the
        // space. With a limit of 30 and a start of 20, the end has 30 - 10 - 1 = 19.
        end = shortenText(
            end, std::max(limit - std::min(utf8Length(start), limit / 3) - 1, std::size_t{1}));
        return shortenText(start, limit - utf8Length(end) - 1) + " " + end;
    }
    // One word of context before the first that differs, where it fits.
    if (from > 0 && utf8Length(joinWords(words, from - 1, words.size())) <= room) --from;
    std::string end = shortenText(joinWords(words, from, words.size()), room);
    std::size_t endLength = utf8Length(end);
    std::string start = joinWords(words, 0, from);
    if (start.empty()) return shortenText(end, limit);
    if (utf8Length(start) + 1 + endLength <= limit) return start + " " + end;
    // The end holds at most two thirds, so the head keeps about a third: with a limit of 60 and an
    // end of 40, it gets 19.
    return shortenText(start, limit - endLength - 1) + " " + end;
}

// Groups of the indexes whose titles read alike.
std::vector<std::vector<std::size_t>> alikeGroups(const std::vector<FittedTitle>& titles) {
    // The groups are built as a copy of indexes, so callers may rewrite the titles while they go
    // through them.
    std::map<std::string, std::vector<std::size_t>> byTitle;
    for (std::size_t i = 0; i < titles.size(); ++i) byTitle[foldCase(titles[i].title)].push_back(i);
    std::vector<std::vector<std::size_t>> out;
    for (auto& [title, group] : byTitle)
        if (group.size() > 1) out.push_back(std::move(group));
    return out;
}

void keepDistinguishingWords(const std::vector<std::string>& texts, std::vector<FittedTitle>& out,
                             std::size_t limit) {
    for (const auto& group : alikeGroups(out)) {
        std::vector<std::vector<std::string>> words;
        for (std::size_t i : group) words.push_back(wordsOf(texts[i]));
        // The head is measured on the whole texts, since the shortened titles may have lost the
        // words that differ.
        std::size_t head = commonHead(words);
        for (std::size_t k = 0; k < group.size(); ++k) {
            // An unshortened title is already its whole text and stays, though its words still
            // count towards the common head.
            if (!out[group[k]].shortened) continue;
            out[group[k]].title = keepEnd(words[k], head, limit);
        }
    }
}

void tagAlike(const std::vector<std::string>& texts, const std::vector<std::string>& tags,
              std::vector<FittedTitle>& out, std::size_t limit) {
    // Every member of a group gets its tag, the first included.
    for (const auto& group : alikeGroups(out))
        for (std::size_t i : group) {
            const std::string& tag = tags.at(i);
            std::size_t room = limit > utf8Length(tag) ? limit - utf8Length(tag) : 0;
            // A title too long for the tag is cut anew from the whole text, so the tag itself is
            // never cut. With a limit of 20 and the tag " #12", the base has 16 characters.
            std::string base =
                utf8Length(out[i].title) <= room ? out[i].title : shortenText(texts[i], room);
            out[i].shortened = out[i].shortened || base != texts[i];
            out[i].title = base + tag;
            out[i].tagged = true;
        }
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string s(text);
    // The cast matters because tolower is undefined for negative values, which bytes above 127 can
    // be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<FittedTitle> fitTitles(const std::vector<std::string>& texts,
                                   const std::vector<std::string>& tags, std::size_t limit) {
    std::vector<FittedTitle> out;
    out.reserve(texts.size());
    for (const auto& t : texts) {
        std::string title = shortenText(t, limit);
        // Compared before the title is moved into the result; keepDistinguishingWords relies on
        // this flag.
        bool cut = title != t;
        out.push_back({std::move(title), cut, false});
    }
    keepDistinguishingWords(texts, out, limit);
    tagAlike(texts, tags, out, limit);
    return out;
}

}  // namespace tarsel::formats
