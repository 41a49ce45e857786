// Text helpers of the DELTA importer: decoding the files' bytes to UTF-8,
// stripping RTF marks, separating angle-bracket comments from the text, and
// shortening a text to a field's limit in characters.
//
// All functions are pure; an empty result means the input held no text of
// that kind (for example a state text that is all comment).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::formats {

// The file's text as UTF-8 with line ends "\n": a file that is valid UTF-8
// (with or without a byte-order mark) is kept, UTF-16 with a byte-order mark
// (either byte order) is converted, any other is read as Windows-1252. CR LF
// and lone CR become LF.
std::string decodeDeltaText(std::string_view bytes);

// What a reader says of such a file, after its name.
inline constexpr const char* kUnmarkedUtf16 =
    "UTF-16 text without a byte-order mark: save it as UTF-8, or as UTF-16 with the mark";

// Whether `bytes` begin with a UTF-16 byte-order mark.
bool hasUtf16Mark(std::string_view bytes);
// Whether `bytes` look like UTF-16 without a byte-order mark: a zero byte at
// every other place of their start, as Latin text in UTF-16 has.
bool looksLikeUnmarkedUtf16(std::string_view bytes);

// Removes RTF control words (\i, \i0, \b0, \sub, \nosupersub, \pard, \fi340
// ...) and braces; keeps escaped characters (\\, \{, \}), decodes \'hh
// (Windows-1252) and \uN, and turns \~ into a blank and \_ into "-".
std::string stripRtf(std::string_view text);

// Follows the nesting of angle-bracket comments through a text, one
// character at a time. A ">" outside every comment is plain text.
class CommentDepth {
public:
    // Takes the next character; true when it stands outside every comment
    // and is no bracket of one.
    bool outside(char c) {
        if (c == '<') {
            ++m_depth;
            return false;
        }
        if (c == '>' && m_depth > 0) {
            --m_depth;
            return false;
        }
        return m_depth == 0;
    }
    // How many comments are open after the characters taken so far.
    int depth() const { return m_depth; }

private:
    int m_depth = 0;
};

// A "<" that no ">" closes within its entry is text, not a comment: the
// entries of a file (the lines whose first non-blank character is "#" or
// "*" begin one) are where a comment must close. markLooseBrackets
// returns the text with each such "<" replaced by kLooseBracket (a
// character of the private use area), so that the comment handling below
// passes it by as text, and gives the offset of each in `text`;
// cleanDeltaText turns the marks back into "<".
inline constexpr std::string_view kLooseBracket = "\xEE\x80\x80";  // U+E000
std::string markLooseBrackets(std::string_view text, std::vector<std::size_t>& offsets);
std::string restoreLooseBrackets(std::string text);

// The text outside angle-bracket comments (nested comments count as one),
// and the contents of the top-level comments with their inner brackets
// removed. An unclosed comment runs to the end of the text.
struct CommentSplit {
    std::string text;
    std::vector<std::string> comments;
};
CommentSplit splitComments(std::string_view text);

// The pieces of `text` between any of the characters `separators` ("a/b&c"
// on "/&" gives "a", "b", "c"); one empty piece for an empty text.
std::vector<std::string> splitText(std::string_view text, std::string_view separators);

// Every run of white space becomes one blank; leading and trailing blanks go.
std::string collapseSpaces(std::string_view text);

// The display text of a DELTA text piece: RTF stripped, comments removed,
// blanks collapsed. When nothing is left outside the comments, the comments'
// text is used instead ("<longevity of plants>" gives "longevity of plants").
// Loose brackets (see markLooseBrackets) come out as "<".
std::string cleanDeltaText(std::string_view raw);

// The whole readable text of a DELTA text piece: RTF stripped, blanks
// collapsed, and each comment kept as text in parentheses ("<viral family>
// :" gives "(viral family) :"), except comments inside comments that hold
// only codes (every word has a digit: "<<af2>>", "<<se94 ag110~>>"), which
// are left out, and comments left empty by that. When nothing is left
// outside the comments, their text stands without parentheses, as in
// cleanDeltaText.
std::string readableDeltaText(std::string_view raw);

// Number of characters (code points) of a UTF-8 text.
std::size_t utf8Length(std::string_view text);

// The text itself when it has at most maxChars characters; otherwise it is
// cut on a word boundary (or inside a word longer than the room) and ended
// with "…", so that the result has at most maxChars characters.
std::string shortenText(std::string_view text, std::size_t maxChars);

}  // namespace tarsel::formats
