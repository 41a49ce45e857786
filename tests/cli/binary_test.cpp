// The built tarsel-key program itself: exit statuses, the streams, and an
// identification read from a file on standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/temp_dir.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

class BinaryTest : public ::testing::Test {
protected:
    ProgramRun run(const std::string& args, const std::string& input = "") {
        std::ofstream(m_tmp / "in") << input;
        std::string cmd = std::string("'") + TARSEL_KEY_BINARY + "' " + args + " <'" +
                          (m_tmp / "in").string() + "' >'" + (m_tmp / "out").string() + "' 2>'" +
                          (m_tmp / "err").string() + "'";
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(m_tmp / "out"), slurp(m_tmp / "err")};
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string key() const { return "'" + (m_tmp / "trees.mdb").string() + "'"; }
    std::string emptyKey() const { return "'" + (m_tmp / "empty.mdb").string() + "'"; }

    tarsel::testing::TempDir m_tmp;
};

TEST_F(BinaryTest, ExitStatusesAndStreams) {
    fs::copy_file(TARSEL_SAMPLE_KEY, m_tmp / "trees.mdb");
    struct Case {
        std::string args;
        int status;
        std::string out;  // start of standard output
        std::string err;  // start of standard error
    };
    const std::vector<Case> cases = {
        {"--help", 0, "tarsel-key: build keys", ""},
        {"best --help", 0, "the best next question", ""},
        {"best " + key(), 0, "recno\ttitle\n6\tFruit\n", ""},
        {"answer " + key() + " 6 21", 0, "solutions\tquestions\n1\t6\n", ""},
        {"new " + emptyKey(), 0, "", ""},
        {"best " + emptyKey(), 3, "", "tarsel-key: No more questions\n"},
        {"info " + key() + " --json", 0, "{\"questions\": 7", ""},
        {"new " + key(), 1, "", "tarsel-key: "},
        {"frobnicate", 2, "", ""},
    };
    for (const auto& c : cases) {
        ProgramRun r = run(c.args);
        EXPECT_EQ(c.status, r.status) << c.args << "\n" << r.err;
        EXPECT_EQ(c.out, r.out.substr(0, c.out.size())) << c.args;
        EXPECT_EQ(c.err, r.err.substr(0, c.err.size())) << c.args;
    }
}

TEST_F(BinaryTest, IdentifiesFromAScriptOnStandardInput) {
    fs::copy_file(TARSEL_SAMPLE_KEY, m_tmp / "trees.mdb");
    ProgramRun r = run("identify " + key(), "h\na\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_NE(std::string::npos, r.out.find("Answer (letter, ? clear, s skip, q stop): h\n"));
    EXPECT_TRUE(r.out.ends_with("Identified: Sycamore\n")) << r.out;
}

}  // namespace
}  // namespace tarsel::cli
