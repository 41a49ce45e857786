/*
 * Turns the bytes of DELTA files into UTF-8 and the raw texts found there into plain or readable
 * strings. A file's bytes go through decodeDeltaText, which picks the encoding and leaves "\n" as
 * the line end; markLooseBrackets can then replace each "<" that nothing closes. Single texts
 * later pass through cleanDeltaText, which drops comments where other text exists, or
 * readableDeltaText, which keeps them in parentheses. Both strip RTF, then separate comments, then
 * collapse blanks, and put the loose brackets back last, since a restored "<" would open a
 * comment. The functions share no state beyond the kLooseBracket mark inside the strings.
 */
#include "formats/delta_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace tarsel::formats {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 0x80..0x9F; the five unassigned bytes become U+FFFD.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Writes c as one to four bytes, chosen by its size. U+20AC falls in the three-byte range and
// becomes E2 82 AC. Surrogates are not checked here, so callers replace them first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Outside 0x80..0x9F a Windows-1252 byte equals its code point, so 0xE9 is U+00E9 and needs no
// table.
char32_t cp1252ToUnicode(unsigned char b) {
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
    return b;
}

// Checks the whole text, since decodeDeltaText chooses one encoding for all of it. Empty text and
// plain ASCII are valid.
bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; this test also keeps the loop
        // below from reading past the end.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Gives -1 for anything but a hex digit; stripRtf tests for that before it combines two digits
// into a byte.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character of an RTF \uN: N is a signed 16-bit number, negative for
// U+8000 and above. Anything else, or a lone surrogate, is U+FFFD.
char32_t rtfUnicode(std::string_view number) {
    bool negative = number.starts_with('-');
    if (negative) number.remove_prefix(1);
    long v = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // An empty number, a number with trailing characters and one too large for long all end here,
    // as does any above 65535.
    if (ec != std::errc() || end != number.data() + number.size() || v > 65535) return kReplacement;
    if (negative) {
        // The lowest signed 16-bit value is -32768, which maps to 0x8000. For -4096 the result is
        // 65536 - 4096 = 0xF000.
        if (v == 0 || v > 32768) return kReplacement;
        v = 65536 - v;
    }
    if (v >= 0xD800 && v <= 0xDFFF) return kReplacement;
    return static_cast<char32_t>(v);
}

}  // namespace

bool hasUtf16Mark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// Judges by the zero bytes among the first 64. ASCII stored as UTF-16 has a zero in every second
// byte: "A\0B\0" gives two odd zeros, no even ones and two pairs, so it matches. One character
// above U+00FF in that stretch is enough to make the answer false.
bool looksLikeUnmarkedUtf16(std::string_view bytes) {
    // Rounded down to an even count so that each byte belongs to a pair.
    const std::size_t n = std::min<std::size_t>(bytes.size(), 64) & ~std::size_t{1};
    if (n < 4) return false;
    int evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < n; ++i) (i % 2 ? oddZeros : evenZeros) += bytes[i] == '\0';
    const int pairs = static_cast<int>(n / 2);
    return (oddZeros == pairs && evenZeros == 0) || (evenZeros == pairs && oddZeros == 0);
}

namespace {

// UTF-16 text after its byte-order mark as UTF-8; a lone surrogate or an odd
// last byte becomes U+FFFD.
std::string utf16ToUtf8(std::string_view bytes) {
    // The mark must be present: it decides the byte order, and two bytes are then removed without
    // a further check.
    const bool little = bytes.starts_with("\xFF\xFE");
    bytes.remove_prefix(2);
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? (b << 8 | a) : (a << 8 | b);
    };
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // Needs four bytes from i, so that the low half can be read whole. D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600. If the second unit is no low surrogate, only the first
        // is replaced and the second is read again on its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, c >= 0xD800 && c < 0xE000 ? char32_t{0xFFFD} : c);
    }
    if (i < bytes.size()) appendUtf8(out, 0xFFFD);
    return out;
}

}  // namespace

// Decodes in a fixed order: UTF-16 to UTF-8, removal of a UTF-8 mark, the choice between UTF-8 and
// Windows-1252, then line ends.
std::string decodeDeltaText(std::string_view bytes) {
    std::string converted;
    if (hasUtf16Mark(bytes)) {
        converted = utf16ToUtf8(bytes);
        // From here bytes views converted, which therefore has to outlive the decoding below.
        bytes = converted;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string text;
    // One invalid sequence makes the whole text Windows-1252, so a valid two-byte character
    // elsewhere in it then comes out as two characters. Converted UTF-16 passes the check, because
    // its lone surrogates have already been replaced.
    if (isValidUtf8(bytes)) {
        text.assign(bytes);
    } else {
        text.reserve(bytes.size() + bytes.size() / 8);
        for (char c : bytes) appendUtf8(text, cp1252ToUnicode(static_cast<unsigned char>(c)));
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // CR LF counts as one line end and a CR alone as one too, so later code needs to look
            // for "\n" only.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Removes RTF marks but keeps the text they format: "{\i Aus bus}" becomes "Aus bus". Braces
// vanish, control words vanish with their number and one following blank, and escapes turn into
// the characters they stand for.
std::string stripRtf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        // A backslash that ends the text escapes nothing and is kept as it is.
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        char n = s[i + 1];
        if (std::isalpha(static_cast<unsigned char>(n))) {
            std::size_t j = i + 1;
            while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
            std::string_view word = s.substr(i + 1, j - i - 1);
            std::size_t numStart = j;
            if (j < s.size() && s[j] == '-') ++j;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            std::string_view number = s.substr(numStart, j - numStart);
            if (j < s.size() && s[j] == ' ') ++j;  // the control word's delimiter
            if (word == "u" && !number.empty() && number != "-") {
                appendUtf8(out, rtfUnicode(number));
                if (j < s.size() && s[j] == '?') ++j;  // the fallback character
            } else if (word == "par" || word == "line" || word == "tab") {
                // A blank keeps the words on both sides apart: "a\par b" becomes "a b", the
                // control word's own delimiter having been skipped.
                out += ' ';
            }
            i = j;
        } else if (n == '\'' && i + 3 < s.size() && hexValue(s[i + 2]) >= 0 &&
                   hexValue(s[i + 3]) >= 0) {
            // "\'e9" is byte 0xE9 in Windows-1252. When two hex digits do not follow, the last
            // branch keeps the apostrophe and the rest stays as text.
            auto b = static_cast<unsigned char>(hexValue(s[i + 2]) * 16 + hexValue(s[i + 3]));
            appendUtf8(out, cp1252ToUnicode(b));
            i += 4;
        } else if (n == '~') {
            out += ' ';
            i += 2;
        } else if (n == '_') {
            out += '-';
            i += 2;
        } else if (n == '-' || n == '*') {
            i += 2;  // optional hyphen; destination mark
        } else {
            out += n;  // \\, \{, \} and any other escaped character
            i += 2;
        }
    }
    return out;
}

// Separates the text outside comments from the top-level comments. Nested brackets are dropped but
// their text stays in the enclosing comment: "a<b<c>d>e" gives the text "ae" and one comment
// "bcd".
CommentSplit splitComments(std::string_view s) {
    CommentSplit result;
    CommentDepth comments;
    std::string comment;
    for (char c : s) {
        // The depth before and after the character tells a bracket from comment text: only a
        // bracket changes it.
        int before = comments.depth();
        if (comments.outside(c)) {
            result.text += c;
            continue;
        }
        int after = comments.depth();
        if (after == before)
            comment += c;  // inside a comment
        else if (before == 0)
            comment.clear();  // a top-level comment opens
        else if (after == 0)
            result.comments.push_back(comment);  // and closes
    }
    // A comment still open at the end is kept with what it has so far, so its text is not lost.
    if (comments.depth() > 0) result.comments.push_back(comment);
    return result;
}

// Returns one piece more than there are separators, empty ones included: "a,,b" split at "," gives
// "a", "" and "b". Empty text gives one empty piece, never an empty vector.
std::vector<std::string> splitText(std::string_view text, std::string_view separators) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Reduces each run of blanks, line ends included, to one space. A blank is written only once a
// further character follows, so none remains at the end.
std::string collapseSpaces(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pendingBlank = false;
    for (char c : s) {
        if (isBlank(c)) {
            // Stays false while nothing has been written, which drops leading blanks.
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        out += c;
    }
    return out;
}

// Replaces each "<" left unclosed in its entry by kLooseBracket and appends its byte offset in the
// original text to offsets. An entry ends where a line starts with "#" or "*", blanks before it
// allowed. In "#1. a <b/\n#2. c <d>/" the bracket at offset 6 is loose and the second is not.
std::string markLooseBrackets(std::string_view text, std::vector<std::size_t>& offsets) {
    std::string out;
    out.reserve(text.size());
    std::vector<std::size_t> open;  // the "<" of the current entry not closed yet
    auto endEntry = [&] {
        for (std::size_t at : open) offsets.push_back(at);
        open.clear();
    };
    // Ends the entry at `to` and copies what is left of the text before it,
    // the entry's loose brackets marked.
    std::size_t copied = 0;
    auto copyUpTo = [&](std::size_t to) {
        // The caller's vector may already hold offsets, so only those added by endEntry are used
        // for the copy.
        std::size_t next = offsets.size();
        endEntry();  // in ascending order, as the stack holds them
        for (std::size_t k = next; k < offsets.size(); ++k) {
            out.append(text.substr(copied, offsets[k] - copied));
            out.append(kLooseBracket);
            // One past the "<", because the mark has taken its place.
            copied = offsets[k] + 1;
        }
        out.append(text.substr(copied, to - copied));
        copied = to;
    };
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            lineStart = true;
            continue;
        }
        // Applies even while a "<" is open, so an unclosed bracket cannot take the following
        // entries into its comment.
        if (lineStart && (c == '#' || c == '*')) copyUpTo(i);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f') lineStart = false;
        if (c == '<') {
            open.push_back(i);
        } else if (c == '>' && !open.empty()) {
            // A ">" closes the nearest open "<", so in "a < b <c>" the first bracket is the loose
            // one. A ">" with nothing open stays as text.
            open.pop_back();
        }
    }
    copyUpTo(text.size());
    return out;
}

std::string restoreLooseBrackets(std::string text) {
    // One pass, copying forward: replacing in place would move the rest of
    // the text once for each mark.
    std::size_t at = text.find(kLooseBracket);
    if (at == std::string::npos) return text;
    // The write position never passes the read position, as a mark shrinks to one byte or keeps
    // its length; no unread byte is overwritten.
    std::size_t to = at;
    while (at < text.size()) {
        if (text.compare(at, kLooseBracket.size(), kLooseBracket) == 0) {
            text[to++] = '<';
            at += kLooseBracket.size();
        } else {
            text[to++] = text[at++];
        }
    }
    text.resize(to);
    return text;
}

// Gives the text without comments, or the comments' own text when nothing else is there: "red
// <dark>" becomes "red", while "<dark>" becomes "dark".
std::string cleanDeltaText(std::string_view raw) {
    CommentSplit split = splitComments(stripRtf(raw));
    std::string text = collapseSpaces(split.text);
    if (!text.empty()) return restoreLooseBrackets(std::move(text));
    std::string joined;
    for (const auto& c : split.comments) {
        if (!joined.empty()) joined += ' ';
        joined += c;
    }
    return restoreLooseBrackets(collapseSpaces(joined));
}

namespace {

// Whether a comment's text holds only codes: words that each have a digit.
bool onlyCodes(const std::string& text) {
    // "12 3a" holds only codes, "12 long" does not. Empty text arrives as one empty word and
    // counts as codes, so an empty nested comment adds no "()".
    auto words = splitText(collapseSpaces(text), " ");
    if (words.size() == 1 && words[0].empty()) return true;
    return std::all_of(words.begin(), words.end(), [](const std::string& w) {
        return std::any_of(w.begin(), w.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    });
}

// The text outside comments and the readable text of each top-level
// comment, its nested comments in parentheses unless they hold only codes.
struct ReadablePieces {
    // The outside text serves to decide whether anything stands beside the comments; whole has the
    // comments in place, in parentheses, and comments has them without.
    std::string outside;
    std::string whole;
    std::vector<std::string> comments;
};

ReadablePieces readablePieces(std::string_view text) {
    ReadablePieces out;
    // Each comment open, outermost first: its text, and whether that is no
    // more than one comment inside it (which then is not bracketed twice).
    struct Open {
        std::string text;
        bool ownText = false;
        int inner = 0;
        std::string innerBody;
    };
    std::vector<Open> open;
    auto closeComment = [&] {
        // Moved out before the pop, which destroys the element; afterwards back() is the enclosing
        // comment.
        Open done = std::move(open.back());
        open.pop_back();
        // For "<<x>>" the outer comment holds just "(x)", equal to its single inner body in
        // parentheses, so the body is "x" and the result "(x)", not "((x))".
        std::string body =
            collapseSpaces(!done.ownText && done.inner == 1 &&
                                   collapseSpaces(done.text) == "(" + done.innerBody + ")"
                               ? done.innerBody
                               : done.text);
        if (open.empty()) {
            if (body.empty()) return;
            out.comments.push_back(body);
            // Sets the parenthesis off from the word before it: "leaf<big>" reads "leaf (big)".
            if (!out.whole.empty() && out.whole.back() != ' ') out.whole += ' ';
            out.whole += "(" + body + ")";
        } else if (!onlyCodes(body)) {
            open.back().text += "(" + body + ")";
            ++open.back().inner;
            open.back().innerBody = body;
        }
    };
    for (char c : text) {
        if (c == '<') {
            open.emplace_back();
        } else if (c == '>' && !open.empty()) {
            closeComment();
        } else if (open.empty()) {
            out.outside += c;
            out.whole += c;
        } else {
            open.back().text += c;
            // Blanks do not count as text of its own, so "< <x> >" is treated like "<<x>>".
            if (!isBlank(c)) open.back().ownText = true;
        }
    }
    while (!open.empty()) closeComment();
    return out;
}

}  // namespace

// Keeps comments in parentheses beside other text, so "a <b>" becomes "a (b)"; a text of comments
// alone is joined without them, so "<b>" becomes "b".
std::string readableDeltaText(std::string_view raw) {
    ReadablePieces pieces = readablePieces(stripRtf(raw));
    if (!collapseSpaces(pieces.outside).empty())
        return restoreLooseBrackets(collapseSpaces(pieces.whole));
    std::string joined;
    for (const auto& c : pieces.comments) joined += (joined.empty() ? "" : " ") + c;
    return restoreLooseBrackets(collapseSpaces(joined));
}

// Counts code points by skipping continuation bytes (10xxxxxx); a combining mark counts as a
// character.
std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Returns at most maxChars characters, the ellipsis included. "red leaves, green" with 12 has room
// for 11, "red leaves,", and the comma is trimmed to give "red leaves…".
std::string shortenText(std::string_view text, std::size_t maxChars) {
    if (utf8Length(text) <= maxChars) return std::string(text);
    // With no room even for the ellipsis the result is empty; this also keeps maxChars - 1 from
    // wrapping around.
    if (maxChars == 0) return {};
    // Byte offset where the (maxChars - 1)th character ends: the room left
    // for the text before the ellipsis.
    std::size_t room = maxChars - 1;
    std::size_t cut = 0;
    for (std::size_t chars = 0; cut < text.size(); ++cut) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) {
            // Stops at the first byte of the next character, so no multi-byte character is split.
            if (chars == room) break;
            ++chars;
        }
    }
    std::string_view head = text.substr(0, cut);
    // A word boundary: the blank at the cut, or the last blank before it
    // (when it keeps at least half the room, so one long word is cut instead).
    if (cut < text.size() && text[cut] != ' ') {
        // "red leaves, green" with 8 is cut to "red lea"; the blank at 3 keeps at least 7 / 2 = 3
        // characters, so the result is "red…".
        std::size_t blank = head.rfind(' ');
        if (blank != std::string_view::npos && utf8Length(head.substr(0, blank)) >= room / 2)
            head = head.substr(0, blank);
    }
    while (!head.empty() && (head.back() == ' ' || head.back() == ',' || head.back() == ';' ||
                             head.back() == ':' || head.back() == '-' || head.back() == '('))
        head.remove_suffix(1);
    return std::string(head) + "\xE2\x80\xA6";
}

}  // namespace tarsel::formats
