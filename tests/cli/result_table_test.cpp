// How result texts are written: tab-separated fields and JSON strings.
#include "cli/result_table.h"

#include <gtest/gtest.h>

namespace tarsel::cli {
namespace {

TEST(ResultTableTest, EscapesTextForEachFormat) {
    struct Case {
        std::string text;
        std::string tsv;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"plain café", "plain café", "\"plain café\""},
        {"a\tb\nc\rd\\e", "a\\tb\\nc\\rd\\\\e", "\"a\\tb\\nc\\rd\\\\e\""},
        {"say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {std::string("bell\x07", 5), "bell\\x07", "\"bell\\u0007\""},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J",
         "\"\\u001b]0;owned\\u0007\\u001b[2J\""},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f", "\"nul\\u0000del\\u007f\""},
        // C1 controls (here U+009B, a terminal's one-byte CSI); U+00A0 and
        // U+0080's neighbours in other sequences are text.
        {"\xc2\x9b"
         "2J \xc2\xa0 \xe2\x82\xac",
         "\\u009b2J \xc2\xa0 \xe2\x82\xac",
         "\"\xc2\x9b"
         "2J \xc2\xa0 \xe2\x82\xac\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tsv, tsvField(c.text)) << c.text;
        EXPECT_EQ(c.json, jsonString(c.text)) << c.text;
    }
}

// On a terminal only tab and line feed go through as they are.
TEST(ResultTableTest, TerminalTextEscapesEveryOtherControlCharacter) {
    EXPECT_EQ("a\tb\nc\\x1b[2J\\x0d\\u0085 \\ café",
              terminalText("a\tb\nc\x1b[2J\r\xc2\x85 \\ café"));
}

}  // namespace
}  // namespace tarsel::cli
