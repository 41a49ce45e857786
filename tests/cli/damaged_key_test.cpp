// The delivered sample key, damaged on purpose: what compact, repair and
// check make of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tool_fixture.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class DamagedSampleKey : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(TARSEL_SAMPLE_KEY)) GTEST_SKIP() << "no sample key at " TARSEL_SAMPLE_KEY;
        fs::copy_file(TARSEL_SAMPLE_KEY, f.key());
    }
    // 300 bytes of the link table's page (page 11, the root and only leaf
    // of its 70 rows) from its byte 8 on: the cell pointers are gone, the
    // rows' cells and all four link indexes are intact.
    void damageLinkPage() {
        std::string bytes = readBytes(f.key());
        bytes.replace(10 * 4096 + 8, 300, std::string(300, '\x5a'));
        writeBytes(f.key(), bytes);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(f.dir().path()))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    testing::ToolFixture f;
};

TEST_F(DamagedSampleKey, CompactRefusesTheKeyPointingToRepairAndLeavesItUntouched) {
    damageLinkPage();
    const std::string before = readBytes(f.key());
    testing::ToolResult r = f.run({"compact", "{key}"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_THAT(r.err, HasSubstr("tarsel-key: Cannot compact " + f.key() + ": the key is damaged"));
    EXPECT_THAT(r.err, HasSubstr("Repair it first"));
    EXPECT_EQ(before, readBytes(f.key()));
    EXPECT_EQ(std::vector<std::string>{"key.mdb"}, files());
}

}  // namespace
}  // namespace tarsel::cli
