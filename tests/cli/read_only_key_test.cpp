// The tool on a key it cannot write (its file or its folder without write
// permission, which also holds for the superuser): every command that only
// reads the key answers as it does on a writable copy, and leaves the key's
// folder exactly as it was; the commands that change a key refuse it.
// Record numbers are the sample key's: question 6 Fruit with its example 21,
// solutions 12 English oak and 13 European beech.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "common/no_write_permission.h"
#include "common/temp_dir.h"
#include "tool_fixture.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of `dir` with a digest of its bytes.
std::map<std::string, std::size_t> contentsOf(const fs::path& dir) {
    std::map<std::string, std::size_t> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = std::hash<std::string>()(slurp(e.path()));
    return files;
}

using tarsel::testing::NoWritePermission;

testing::ToolResult runOn(const fs::path& key, std::vector<std::string> words,
                          const std::string& input = "") {
    testing::ToolFixture unused;
    for (auto& w : words)
        if (w == "{key}") w = key.string();
    return unused.run(words, input);
}

TEST(ReadOnlyKey, TheReadingCommandsAnswerAsOnAWritableCopyAndTheOthersRefuse) {
    for (const char* marked : {"file", "folder"}) {
        SCOPED_TRACE(marked);
        tarsel::testing::TempDir dir;
        fs::create_directory(dir / "writable");
        fs::create_directory(dir / "shared");
        const fs::path writable = dir / "writable" / "trees.mdb";
        const fs::path readOnly = dir / "shared" / "trees.mdb";
        fs::copy_file(TARSEL_SAMPLE_KEY, writable);
        // A run under way: Fruit answered, so why and best have something to say.
        ASSERT_EQ(0, runOn(writable, {"answer", "{key}", "6", "21"}).status);
        fs::copy_file(writable, readOnly);
        const fs::path damaged = dir / "shared" / "damaged.mdb";
        fs::copy_file(writable, damaged);
        {
            std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
            f.write(std::string(100, 'Z').data(), 100);
        }
        const auto before = contentsOf(dir / "shared");
        NoWritePermission mark(std::string(marked) == "file" ? readOnly : dir / "shared");
        NoWritePermission damagedMark(damaged);

        const std::vector<std::vector<std::string>> reading = {
            {"info", "{key}"},
            {"list", "{key}", "questions"},
            {"list", "{key}", "solutions"},
            {"list", "{key}", "examples", "1"},
            {"counts", "{key}"},
            {"best", "{key}"},
            {"best", "--rule", "fewest", "{key}"},
            {"why", "{key}", "12"},
            {"differences", "{key}", "12", "13"},
            {"check", "{key}"},
            {"--json", "info", "{key}"},
        };
        for (const auto& words : reading) {
            SCOPED_TRACE(words[0] + " " + words[1]);
            const testing::ToolResult expected = runOn(writable, words);
            const testing::ToolResult actual = runOn(readOnly, words);
            EXPECT_EQ(expected.status, actual.status) << actual.err;
            EXPECT_EQ(expected.out, actual.out);
            EXPECT_EQ(expected.err, actual.err);
        }
        // The exports read the key and write elsewhere.
        ASSERT_EQ(0, runOn(readOnly, {"export-csv", "{key}", (dir / "ro.csv").string()}).status);
        ASSERT_EQ(0, runOn(writable, {"export-csv", "{key}", (dir / "w.csv").string()}).status);
        EXPECT_EQ(slurp(dir / "w.csv"), slurp(dir / "ro.csv"));
        // A whole identification runs in memory, from Start to the one tree
        // left (the answers h, then a).
        const testing::ToolResult identified = runOn(readOnly, {"identify", "{key}"}, "h\na\n");
        EXPECT_EQ(0, identified.status) << identified.err;
        EXPECT_TRUE(identified.out.ends_with("Identified: Sycamore\n")) << identified.out;

        for (const std::vector<std::string>& words :
             std::vector<std::vector<std::string>>{{"start", "{key}"},
                                                   {"answer", "{key}", "6", "21"},
                                                   {"add-question", "{key}", "Bark"},
                                                   {"compact", "{key}"}}) {
            SCOPED_TRACE(words[0]);
            const testing::ToolResult r = runOn(readOnly, words);
            EXPECT_EQ(1, r.status);
            EXPECT_NE(std::string::npos, r.err.find(readOnly.string() + " is read-only")) << r.err;
        }
        // Repair finds nothing to mend in a sound key, and changes nothing.
        EXPECT_EQ(0, runOn(readOnly, {"repair", "{key}"}).status);
        // A damaged one is refused before anything is written beside it.
        const testing::ToolResult repair = runOn(damaged, {"repair", "{key}"});
        EXPECT_EQ(1, repair.status);
        EXPECT_NE(std::string::npos, repair.err.find("is read-only and damaged")) << repair.err;
        EXPECT_EQ(before, contentsOf(dir / "shared"));
    }
}

}  // namespace
}  // namespace tarsel::cli
