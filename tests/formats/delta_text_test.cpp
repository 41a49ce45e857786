/*
 * Runs tables of small inputs through the functions that turn raw DELTA bytes into plain UTF-8
 * text: decoding, removing RTF marks and comments, marking loose brackets and shortening. Each
 * table pairs an input with the exact output, and one loop checks all its rows, printing the input
 * of a row that fails. The functions are tested one at a time, apart from RTF stripping, which is
 * compared after its spaces are collapsed, and bracket marking, which is also undone again.
 */
#include "formats/delta_text.h"

#include <gtest/gtest.h>

namespace tarsel::formats {
namespace {

// Both sides are std::string, not char pointers, so that a UTF-16 case can hold zero bytes.
struct TextCase {
    std::string input;
    std::string expected;
};

TEST(DeltaTextTest, DecodesWindows1252AndKeepsUtf8) {
    // The UTF-16 rows give their length of 14 or 6 bytes because a plain literal would end at its
    // first zero byte. In the first, 3D D8 00 DE reads as the pair D83D DE00, which is U+1F600.
    const std::vector<TextCase> cases = {
        {"Caf\xE9", "Café"},
        {"\x91genera\x92 \x96 \x80", "‘genera’ – €"},
        {"Londo\xF1o", "Londoño"},
        {"Londoño", "Londoño"},          // already UTF-8
        {"\xEF\xBB\xBFitems", "items"},  // byte-order mark dropped
        {"a\r\nb\rc\n", "a\nb\nc\n"},    // CR LF and lone CR become LF
        // UTF-16 with its mark, either byte order: é, a character beyond the
        // first plane (a surrogate pair) and CR LF.
        {std::string("\xFF\xFE*\0\xE9\0=\xD8\x00\xDE\r\0\n\0", 14), "*é😀\n"},
        {std::string("\xFE\xFF\0*\0\xE9\xD8=\xDE\x00\0\r\0\n", 14), "*é😀\n"},
        {std::string("\xFF\xFE\x00\xD8x\0", 6), "\uFFFDx"},  // a lone surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, decodeDeltaText(c.input)) << c.input;
}

// Five letters with a zero in every second byte count as UTF-16 in either byte order. Text that
// has its mark is not "unmarked", and a ZIP signature followed by two zeros shows that zero bytes
// alone do not decide.
TEST(DeltaTextTest, TellsUnmarkedUtf16FromOtherText) {
    EXPECT_TRUE(looksLikeUnmarkedUtf16(std::string("*\0C\0H\0A\0R\0", 10)));
    EXPECT_TRUE(looksLikeUnmarkedUtf16(std::string("\0*\0C\0H\0A\0R", 10)));
    EXPECT_FALSE(looksLikeUnmarkedUtf16("*CHARACTER LIST"));
    EXPECT_FALSE(looksLikeUnmarkedUtf16(std::string("\xFF\xFE*\0C\0", 6)));
    EXPECT_FALSE(looksLikeUnmarkedUtf16(std::string("PK\x03\x04\0\0", 6)));
}

TEST(DeltaTextTest, StripsRtfMarks) {
    const std::vector<TextCase> cases = {
        {"\\i{}Echinochloa\\i0{}", "Echinochloa"},
        {"G\\sub{}2\\nosupersub{} sometimes", "G2 sometimes"},
        {"\\pard\\li0\\fi340\\b{}Habit.\\b0{}", "Habit."},
        {"\\b bold\\b0  text", "bold text"},
        {"a \\{b\\} c\\\\d", "a {b} c\\d"},
        {"caf\\'e9", "café"},
        {"\\u8216?x\\u8217?", "‘x’"},
        {"non\\~breaking", "non breaking"},
        {"\\u-1280?", "ﬀ"},  // negative: U+8000 and above
        // Out of range or a lone surrogate: the replacement character.
        {"a\\u99999999999999999999?b", "a\uFFFDb"},
        {"\\u55357?x", "\uFFFDx"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, collapseSpaces(stripRtf(c.input))) << c.input;
}

TEST(DeltaTextTest, CleanTextDropsCommentsNestedAndAcrossLines) {
    // Nesting has to be counted: in "1<<10%> rarely>", stopping at the first ">" would leave "
    // rarely>" behind.
    const std::vector<TextCase> cases = {
        {"culms <whether woody or herbaceous>", "culms"},
        {"<mature> culms <maximum height>", "culms"},
        {"not pseudopetiolate <<implicit>>", "not pseudopetiolate"},
        {"1<<10%> rarely>", "1"},
        {"of spicate <spike-like> main branches <of spikes,\n   narrow racemes>",
         "of spicate main branches"},
        {"<longevity of plants>", "longevity of plants"},  // all comment: the comment
        {"<a <nested> one>", "a nested one"},              // inner brackets go, their words stay
        {"\\i{}Poa\\i0{} <L.>", "Poa"},
        {"open <unclosed comment", "open"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, cleanDeltaText(c.input)) << c.input;
}

// A "<" that nothing closes before the next entry (a line starting with "#"
// or "*") is text; shown here as "[<]", with its offset.
TEST(DeltaTextTest, MarksTheBracketsThatOpenNoComment) {
    struct Case {
        std::string input;
        std::string expected;
        // Offsets count bytes of the input: in the last row é takes two, so the final bracket is
        // at 7, not 6.
        std::vector<std::size_t> offsets;
    };
    const std::vector<Case> cases = {
        {"few (<3) families <rarely>", "few ([<]3) families <rarely>", {5}},
        {"a <x <y> z\n#2. b <c>", "a [<]x <y> z\n#2. b <c>", {2}},
        {"<comment\n  over lines>\n*NEXT 1", "<comment\n  over lines>\n*NEXT 1", {}},
        {"1<rarely, <5%>> <<x>\n  # A/ <", "1<rarely, <5%>> [<]<x>\n  # A/ [<]", {16, 28}},
        {"a > b <c> d >", "a > b <c> d >", {}},
        {"<<< é <\n#", "[<][<][<] é [<]\n#", {0, 1, 2, 7}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> offsets;
        std::string marked = markLooseBrackets(c.input, offsets);
        // The search restarts from the front after each replacement, so it ends only because "[<]"
        // does not contain the marker.
        for (auto at = marked.find(kLooseBracket); at != std::string::npos;
             at = marked.find(kLooseBracket))
            marked.replace(at, kLooseBracket.size(), "[<]");
        EXPECT_EQ(c.expected, marked) << c.input;
        EXPECT_EQ(c.offsets, offsets) << c.input;
        EXPECT_EQ(c.input, restoreLooseBrackets(markLooseBrackets(c.input, offsets))) << c.input;
    }
}

TEST(DeltaTextTest, ShortensOnWordBoundaryCountingCharacters) {
    struct Case {
        std::string input;
        std::size_t limit;
        std::string expected;
    };
    // The limit includes the ellipsis. With limit 10, "one, two, three" keeps at most nine
    // characters, "one, two,", and then loses the trailing comma.
    const std::vector<Case> cases = {
        {"short enough", 40, "short enough"},
        {std::string(40, 'x'), 40, std::string(40, 'x')},
        // 40 characters but 46 bytes: within the limit.
        {"éééééééé and thirty-four more letters ok", 40,
         "éééééééé and thirty-four more letters ok"},
        {"inflorescence whether comprising a complex of partial inflorescences", 40,
         "inflorescence whether comprising a…"},
        {"one, two, three", 10, "one, two…"},
        {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghi…"},  // one long word is cut inside
        {"ééééééééééééé", 10, "ééééééééé…"},
    };
    for (const auto& c : cases) {
        std::string out = shortenText(c.input, c.limit);
        EXPECT_EQ(c.expected, out) << c.input;
        EXPECT_LE(utf8Length(out), c.limit) << c.input;
    }
}

}  // namespace
}  // namespace tarsel::formats
