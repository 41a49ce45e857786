// The built tarsel-key program itself: exit statuses, the streams, an
// identification read from a file on standard input, and an import stopped
// by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/temp_dir.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

// The outcome of one run; status is -1 when the command did not end by a normal exit.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

class BinaryTest : public ::testing::Test {
protected:
    // Runs the program through the shell with its three streams redirected to files in m_tmp,
    // which the next call overwrites. The arguments reach the shell as they are, so paths in them
    // must already be quoted.
    ProgramRun run(const std::string& args, const std::string& input = "") {
        // The temporary stream closes at the end of this statement, so the input is on disk before
        // the program starts.
        std::ofstream(m_tmp / "in") << input;
        std::string cmd = std::string("'") + TARSEL_KEY_BINARY + "' " + args + " <'" +
                          (m_tmp / "in").string() + "' >'" + (m_tmp / "out").string() + "' 2>'" +
                          (m_tmp / "err").string() + "'";
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(m_tmp / "out"), slurp(m_tmp / "err")};
    }
    // A file that does not exist yet reads as empty, which lets a caller poll for output still to
    // come.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Only names the path, quoted for the shell; a test must copy the sample key there first.
    std::string key() const { return quoted(m_tmp / "trees.mdb"); }
    std::string emptyKey() const { return quoted(m_tmp / "empty.mdb"); }
    static std::string quoted(const fs::path& p) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on "'" + std::string.
        std::string out = "'";
        out += p.string();
        out += "'";
        return out;
    }

    tarsel::testing::TempDir m_tmp;
};

// The cases share one directory and run in order: "new" makes the empty key that the "best" after
// it finds without questions, and "new" on the copied sample key must fail because that file
// exists.
TEST_F(BinaryTest, ExitStatusesAndStreams) {
    fs::copy_file(TARSEL_SAMPLE_KEY, m_tmp / "trees.mdb");
    struct Case {
        std::string args;
        int status;
        std::string out;  // start of standard output
        std::string err;  // start of standard error
    };
    const std::vector<Case> cases = {
        {"--help", 0, "tarsel-key: build identification keys", ""},
        {"--version", 0, "tarsel-key ", ""},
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
        // Only as many characters as expected are compared, so an empty expectation accepts any
        // output: "frobnicate" is checked for its status 2 alone.
        EXPECT_EQ(c.out, r.out.substr(0, c.out.size())) << c.args;
        EXPECT_EQ(c.err, r.err.substr(0, c.err.size())) << c.args;
    }
}

TEST_F(BinaryTest, IdentifiesFromAScriptOnStandardInput) {
    fs::copy_file(TARSEL_SAMPLE_KEY, m_tmp / "trees.mdb");
    // Two answers, one per line, are enough to end the run at a single solution; the chosen letter
    // is expected in the output right after its prompt.
    ProgramRun r = run("identify " + key(), "h\na\n");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_NE(std::string::npos,
              r.out.find("Answer (letter, ? clear, s skip, u undo, q stop): h\n"));
    EXPECT_TRUE(r.out.ends_with("Identified: Sycamore\n")) << r.out;
}

TEST_F(BinaryTest, AnImportStoppedByASignalLeavesNoFileBehind) {
    // Enough items that the import is still writing them when the signal comes.
    fs::create_directory(m_tmp / "big");
    {
        std::ofstream chars(m_tmp / "big" / "chars");
        chars << "*CHARACTER LIST\n";
        for (int c = 1; c <= 40; ++c) chars << "#" << c << ". c" << c << "/ 1. a/ 2. b/\n";
        std::ofstream items(m_tmp / "big" / "items");
        items << "*ITEM DESCRIPTIONS\n";
        // 5000 items with 40 characters each make 200,000 entries to import.
        for (int i = 1; i <= 5000; ++i) {
            items << "# item " << i << "/";
            for (int c = 1; c <= 40; ++c) items << " " << c << ",1/2";
            items << "\n";
        }
    }
    // These paths stay unquoted, since posix_spawn hands them over without a shell.
    std::string key = (m_tmp / "big.mdb").string();
    std::string err = (m_tmp / "err").string();
    std::string dir = (m_tmp / "big").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes to a file so that the test can read the progress while the import runs.
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words = {TARSEL_KEY_BINARY, "import-delta", dir, key};
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must stay unchanged until the spawn; the
    // list has to end with a null pointer.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Spawned directly instead of through run(), so that pid is the program's own and the signal
    // reaches it and not a shell.
    ASSERT_EQ(0, posix_spawn(&pid, TARSEL_KEY_BINARY, &files, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&files);
    // The first progress line comes after the first item is written.
    for (int i = 0; i < 60000 && slurp(err).find("Importing items") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Sent even if the wait above ran out after its 60000 tries of at least 1 ms; the checks below
    // then show what the program wrote.
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    // Fails if the signal itself killed the program: it has to catch SIGTERM and exit by itself,
    // with 128 + 15 = 143.
    ASSERT_TRUE(WIFEXITED(raw)) << slurp(err);
    EXPECT_EQ(128 + SIGTERM, WEXITSTATUS(raw)) << slurp(err);
    EXPECT_NE(std::string::npos,
              slurp(err).find("tarsel-key: The import was interrupted; no key was made\n"));
    // Matching by prefix also catches side files named after the key, while the input directory
    // "big" does not match.
    for (const auto& e : fs::directory_iterator(m_tmp.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with("big.mdb")) << e.path();
}

}  // namespace
}  // namespace tarsel::cli
