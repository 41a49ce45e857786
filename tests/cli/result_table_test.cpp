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
        {std::string("bell\x07", 5), std::string("bell\x07", 5), "\"bell\\u0007\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tsv, tsvField(c.text)) << c.text;
        EXPECT_EQ(c.json, jsonString(c.text)) << c.text;
    }
}

}  // namespace
}  // namespace tarsel::cli
