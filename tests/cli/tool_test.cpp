// tarsel-key's subcommands end to end on a temporary key, run in-process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "formats/matrix_fixture.h"
#include "keydb/key_database.h"
#include "tool_fixture.h"

namespace tarsel::cli {
namespace {

using testing::ToolFixture;
namespace fs = std::filesystem;

// One command of a transcript: the words, the exit status, and the exact
// standard output (for status 0) or the start of the error message.
struct Step {
    // Handed to the fixture's run as written, with {key} and {dir} still in place, so a transcript
    // never spells out a temporary path.
    std::vector<std::string> words;
    // The statuses used here are 0 for success, 1 for a refused operation or problems found, 2 for
    // a command line that makes no sense, 3 when best has nothing to propose. A step with 3 is
    // checked like an error, by the start of its message.
    int status;
    // Empty means two things: with status 0 the command must print nothing on standard output,
    // with another status the message is not checked at all. {dir} may stand in an expected error,
    // but not in an expected output, which is compared as it is.
    std::string expected;
};

// Replaces the first {dir} and no later one, so an expected message can name the directory once.
// {key} is left alone, and a text without {dir}, such as one about /dev/zero, comes back
// unchanged.
std::string expand(const ToolFixture& f, std::string s) {
    auto pos = s.find("{dir}");
    if (pos != std::string::npos) s.replace(pos, 5, f.dir().path().string());
    return s;
}

// Runs the steps in order on the same key, so a step sees what the earlier ones stored. A mismatch
// is recorded without stopping the transcript; after one early failure the later ones may be mere
// consequences, so read the first.
void play(const ToolFixture& f, const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        auto r = f.run(s.words);
        std::string line;
        for (const auto& w : s.words) line += w + " ";
        // The failure text carries the command's standard error, which is otherwise not looked at
        // when a step expects success.
        EXPECT_EQ(s.status, r.status) << line << "\n" << r.err;
        // The expected status, not the actual one, picks the comparison: a command that should
        // have succeeded is still compared with its full output.
        if (s.status == 0) {
            EXPECT_EQ(s.expected, r.out) << line;
        } else if (!s.expected.empty()) {
            // 12 is the length of "tarsel-key: ". The error is cut to the prefix plus the expanded
            // text, so a step may give just the beginning of a message; a shorter error stays
            // short and fails the comparison.
            EXPECT_EQ("tarsel-key: " + expand(f, s.expected),
                      r.err.substr(0, 12 + expand(f, s.expected).size()))
                << line;
        }
    }
}

// Questions and solutions share one numbering (Leaf type 1, Oak 2, ash 3) while examples count
// from 1 on their own. Lists are sorted by text without regard to case, which puts ash before Oak
// tree. Examples 3 and 4 hang under example 2, so they appear in its branch and not among the
// question's own examples.
TEST(ToolTest, BuildsAKeyAndListsIt) {
    ToolFixture f;
    // The closing info depends on link replacing rather than adding: solution 3 first gets
    // examples 3 and 1 (two links), then example 4 alone (one link). With the one link of solution
    // 2 that makes 2, where adding would give 4.
    play(f, {
                {{"new", "{key}"}, 0, ""},
                {{"info", "{key}"},
                 0,
                 "questions\tsolutions\texamples\tlinks\trun_state\n0\t0\t0\t0\tno\n"},
                {{"add-question", "{key}", "Leaf type"}, 0, "recno\n1\n"},
                {{"add-solution", "{key}", "Oak"}, 0, "recno\n2\n"},
                {{"add-solution", "{key}", "ash"}, 0, "recno\n3\n"},
                {{"add-example", "{key}", "1", "simple"}, 0, "recno\n1\n"},
                {{"add-example", "{key}", "1", "compound"}, 0, "recno\n2\n"},
                {{"add-example", "{key}", "1", "pinnate", "--branch-of", "2"}, 0, "recno\n3\n"},
                {{"add-example", "{key}", "1", "palmate", "--branch-of", "2"}, 0, "recno\n4\n"},
                {{"edit-title", "{key}", "2", "Oak tree"}, 0, ""},
                {{"edit-example", "{key}", "1", "simple leaf"}, 0, ""},
                {{"list", "{key}", "questions"}, 0, "title\trecno\texample\nLeaf type\t1\t0\n"},
                {{"list", "{key}", "solutions"},
                 0,
                 "title\trecno\tstatus\nash\t3\t?\nOak tree\t2\t?\n"},
                {{"list", "{key}", "examples", "1"},
                 0,
                 "text\trecno\tbranch\tpicture\ncompound\t2\tbranch\t\nsimple leaf\t1\t\t\n"},
                {{"list", "{key}", "branch", "2"},
                 0,
                 "text\trecno\tbranch\tpicture\npalmate\t4\t\t\npinnate\t3\t\t\n"},
                {{"link", "{key}", "2", "1"}, 0, "solution\tlinks\n2\t1\n"},
                {{"link", "{key}", "3", "3", "1"}, 0, "solution\tlinks\n3\t2\n"},
                {{"list", "{key}", "links"},
                 0,
                 "qst\texp\tsol\tstate\trecno\n1\t1\t2\t?\t1\n1\t1\t3\t?\t2\n1\t3\t3\t?\t3\n"},
                // The linking OK: the solution's links become exactly these.
                {{"link", "{key}", "3", "4"}, 0, "solution\tlinks\n3\t1\n"},
                {{"info", "{key}"},
                 0,
                 "questions\tsolutions\texamples\tlinks\trun_state\n1\t2\t4\t2\tno\n"},
            });
}

// Status 1 stands for a request that is well formed but cannot be carried out on this key or file,
// status 2 for words the command line itself rejects, such as an unknown list, a missing argument
// or an empty key path.
TEST(ToolTest, RefusesWhatTheKeyCannotHold) {
    ToolFixture f;
    // The refusals lean on the numbers of these trees: questions 1 Leaf and 2 Fruit, solutions 3
    // Pine, 4 Yew and 5 Oak, examples 1 and 2 under Leaf, 3 to 5 under Fruit. Since the key now
    // exists, new on the same path must fail.
    f.buildTrees();
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a command opens the file.
    std::ofstream(f.dir() / "garbage.mdb") << "no key at all";
    // A well-formed matrix, so that the empty key path is the one thing import-csv can object to.
    std::ofstream(f.dir() / "matrix.csv") << "solution,Leaf\nOak,simple\n";
    play(f, {
                {{"new", "{key}"}, 1, ""},
                {{"info", "{dir}/missing.mdb"}, 1, "No key file"},
                // Every message about a key file names it.
                {{"info", "{dir}/garbage.mdb"}, 1, "{dir}/garbage.mdb: file is not a database"},
                {{"repair", "{dir}/garbage.mdb"}, 1, "{dir}/garbage.mdb: file is not a database"},
                {{"compact", "{dir}"}, 1, "{dir} is a directory, not a key file"},
                {{"new", "{dir}/no/such/folder.mdb"},
                 1,
                 "{dir}/no/such/folder.mdb: unable to open database file"},
                {{"add-question", "{key}", std::string(41, 'x')}, 1, ""},
                {{"add-example", "{key}", "99", "text"}, 1, "No question or solution 99"},
                {{"add-example", "{key}", "2", "x", "--branch-of", "1"},
                 1,
                 "Example 1 does not belong to record 2"},
                {{"add-example", "{key}", "1", "x", "--picture", "{dir}/key.mdb"},
                 1,
                 "{dir}/key.mdb is not a picture this program reads"},
                {{"link", "{key}", "1", "1"}, 1, "Record 1 is not a solution"},
                {{"link", "{key}", "3", "99"},
                 1,
                 "Example 99 is not an example of a question that opens no branch"},
                {{"delete", "{key}", "42"}, 1, "No question or solution 42"},
                {{"delete-example", "{key}", "42"}, 1, "No example 42"},
                {{"delete-link", "{key}", "42"}, 1, "No link 42"},
                {{"answer", "{key}", "3", "1"}, 1, "Record 3 is not a question"},
                {{"answer", "{key}", "1", "3"}, 1, "Example 3 is not an example of question 1"},
                {{"list", "{key}", "examples"}, 2, "list examples needs a record number"},
                {{"list", "{key}", "things"}, 2, ""},
                {{"no-such-command", "{key}"}, 2, ""},
                {{"add-question", "{key}"}, 2, ""},
                // An empty path names no file (the engine would take it for
                // a database of its own in memory).
                {{"new", ""}, 2, ""},
                {{"info", ""}, 2, ""},
                {{"import-csv", "{dir}/matrix.csv", ""}, 1, "No key file given: the path is empty"},
            });
    // Nothing of that reached the key.
    EXPECT_EQ("questions\tsolutions\texamples\tlinks\trun_state\n2\t3\t5\t6\tno\n",
              f.ok({"info", "{key}"}));
}

// Input that is no regular file is refused before anything is read from it
// (a named pipe would wait for a writer, /dev/zero would never end), and a
// picture by its pixel count before it is decoded.
TEST(ToolTest, OddInputFilesAreRefusedWithAMessage) {
    ToolFixture f;
    f.buildTrees();
    // ASSERT rather than EXPECT: without the pipe the steps below would meet a missing file and
    // test something else.
    ASSERT_EQ(0, ::mkfifo((f.dir() / "pipe").c_str(), 0600));
    fs::create_directory(f.dir() / "delta");
    // A link to the device, not the device itself: the message names the path of the link but the
    // kind of its target, so the kind has to be found by following links.
    fs::create_symlink("/dev/zero", f.dir() / "delta" / "chars");
    // An ordinary file beside the bad one, which leaves chars as the input that import-delta
    // refuses.
    std::ofstream(f.dir() / "delta" / "items") << "*ITEM DESCRIPTIONS\n";
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The header declares 20000 by 20000, that is 400 million pixels against a limit of 40
    // million, while the file holds no picture data at all, so the refusal must come from the
    // header.
    std::ofstream(f.dir() / "huge.png", std::ios::binary) << std::string(
        "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0\x6c\x12\xd1\x6e",
        33);
    // No {dir} here, so expand passes the text through as it is; the device is named by the path
    // given on the command line.
    const std::string zero = "/dev/zero is a character device, not a regular file";
    const std::string pipe = "{dir}/pipe is a named pipe, not a regular file";
    play(f, {
                {{"import-csv", "/dev/zero", "{dir}/a.mdb"}, 1, zero},
                {{"import-csv", "{dir}/pipe", "{dir}/a.mdb"}, 1, pipe},
                {{"import-sdd", "/dev/zero", "{dir}/a.mdb"}, 1, zero},
                {{"import-sdd", "{dir}/pipe", "{dir}/a.mdb"}, 1, pipe},
                {{"import-delta", "{dir}/delta", "{dir}/a.mdb"},
                 1,
                 "{dir}/delta/chars is a character device, not a regular file"},
                {{"add-example", "{key}", "1", "x", "--picture", "/dev/zero"}, 1, zero},
                {{"add-example", "{key}", "1", "x", "--picture", "{dir}/pipe"}, 1, pipe},
                {{"add-example", "{key}", "1", "x", "--picture", "{dir}/huge.png"},
                 1,
                 "{dir}/huge.png is a picture of 20000 by 20000 pixels, more than the 40 million "
                 "pixels this program reads"},
            });
    // The five refused imports all named this target. None may leave a key behind, not even an
    // empty one.
    EXPECT_FALSE(fs::exists(f.dir() / "a.mdb"));
}

// A stranger's key may hold any bytes in its titles and texts: the text
// output shows control characters escaped, as JSON does, so that none
// reaches the terminal.
TEST(ToolTest, ShowsTheControlCharactersOfAKeysTextEscaped) {
    ToolFixture f;
    // The rows go into an empty key, so their numbers follow the order of insertion: title 1 is
    // Leaf, 2 Oak, 3 Ash, and the two texts are examples 1 and 2.
    f.ok({"new", "{key}"});
    {
        // Opened in a block of its own so that this handle is gone before the commands below open
        // the same file.
        auto db = keydb::KeyDatabase::open(f.key());
        // In the which column -1 makes a question and 0 a solution. The rows are written by SQL to
        // put the raw bytes into the key without going through the add commands.
        db->exec("insert into info (which, title) values (-1, ?), (0, ?), (0, 'Ash')",
                 {std::string("Leaf\x1b]0;owned\x07"), std::string("Oak\x1b[2J", 7)});
        // The length 9 counts the zero byte in the middle; without it the string would end after
        // the bell and the part "end" would never be stored.
        db->exec("insert into subi (subno, text) values (1, ?), (1, 'plain')",
                 {std::string("bell\x07\0end", 9)});
        // Example 1 belongs to Oak and example 2 to Ash, so a single answer in identify is enough
        // to leave one solution.
        db->exec("insert into link (qst, sub, sol) values (1, 1, 2), (1, 2, 3)");
    }
    // In the table a control byte becomes \x and two hexadecimal digits. The tabs and line ends
    // that separate the cells are the program's own and stay raw.
    EXPECT_EQ("title\trecno\texample\nLeaf\\x1b]0;owned\\x07\t1\t0\n",
              f.ok({"list", "{key}", "questions"}));
    // The zero byte is shown as \x00 and the text goes on after it: a stored text is printed to
    // its full length, not to its first zero.
    EXPECT_EQ("text\trecno\tbranch\tpicture\nbell\\x07\\x00end\t1\t\t\nplain\t2\t\t\n",
              f.ok({"list", "{key}", "examples", "1"}));
    EXPECT_EQ(
        "[\n  {\"title\": \"Ash\", \"recno\": 3, \"status\": \"?\"},\n  {\"title\": "
        "\"Oak\\u001b[2J\", \"recno\": 2, \"status\": \"?\"}\n]\n",
        f.ok({"--json", "list", "{key}", "solutions"}));
    // The second argument is what the user types: the letter a chooses the first example, the one
    // with the bell, which leads to Oak.
    const std::string session = f.ok({"identify", "{key}"}, "a\n");
    EXPECT_THAT(session, ::testing::HasSubstr("Leaf\\x1b]0;owned\\x07\n  a) bell\\x07\\x00end"));
    EXPECT_THAT(session, ::testing::HasSubstr("Identified: Oak\\x1b[2J"));
    // Looks for the raw bytes themselves, in case one slips through beside its escaped form. The
    // length 3 keeps the zero byte in the search set.
    for (const std::string& out : {f.ok({"list", "{key}", "questions"}), session})
        EXPECT_EQ(std::string::npos, out.find_first_of(std::string("\x1b\x07\0", 3)));
}

TEST(ToolTest, RecordNumbersAreDecimalNumbersOrRefusedAsGiven) {
    ToolFixture f;
    f.buildTrees();
    // Taken before the refused commands and compared again after them, so that none of them can
    // have deleted or linked anything.
    const std::string info = f.ok({"info", "{key}"});
    // Signs, a base prefix, a leading zero, a leading space, a trailing letter, nothing at all,
    // and two numbers too large. 9223372036854775808 is one more than a signed 64-bit number can
    // hold. A lenient parser would take several of these for a valid record, " 3" and "3k" for
    // Pine for instance.
    for (const std::string value : {"", "-0", "0x10", "010", "+3", " 3", "3k",
                                    "9223372036854775808", "99999999999999999999"}) {
        // Puts the bad value into different positions: first, second, and last in a list. Where a
        // command takes other numbers too, those name records the trees have, so the bad value
        // alone can cause the refusal. In link a good example comes before it, and must not be
        // linked on its own.
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"delete", "{key}", value},
              std::vector<std::string>{"answer", "{key}", "1", value},
              std::vector<std::string>{"link", "{key}", "3", "1", value},
              std::vector<std::string>{"why", "{key}", value},
              std::vector<std::string>{"differences", "{key}", value, "4"},
              std::vector<std::string>{"differences", "{key}", "3", value}}) {
            auto r = f.run(words);
            EXPECT_EQ(2, r.status) << words[0] << " [" << value << "]";
            // The value is quoted back exactly as typed, which makes an empty one or a leading
            // space visible.
            EXPECT_THAT(r.err, ::testing::HasSubstr("not a record number: \"" + value + "\""))
                << words[0];
        }
    }
    EXPECT_EQ(info, f.ok({"info", "{key}"}));
    // The largest number that fits is accepted as a record number and fails one stage later,
    // because no such record exists. This fixes the upper bound from the other side.
    EXPECT_EQ("tarsel-key: No question or solution 9223372036854775807\n",
              f.run({"delete", "{key}", "9223372036854775807"}).err);
}

// Deleting a title or an example prints what went with it. Of the six links, delete-link takes
// number 1 and berry (example 5) takes number 4. Leaf takes its two examples and links 3 and 5,
// Oak takes link 6. Link 2, Pine's cone, is left. A changed order would change the counts, since a
// link already gone is not counted again.
TEST(ToolTest, DeletesWithTheirCascades) {
    ToolFixture f;
    f.buildTrees();
    play(f, {
                {{"delete-link", "{key}", "1"}, 0, ""},
                {{"delete-example", "{key}", "5"}, 0, "titles\texamples\tlinks\n0\t1\t1\n"},
                {{"delete", "{key}", "1"}, 0, "titles\texamples\tlinks\n1\t2\t2\n"},
                {{"delete", "{key}", "5"}, 0, "titles\texamples\tlinks\n1\t0\t1\n"},
                {{"list", "{key}", "links"}, 0, "qst\texp\tsol\tstate\trecno\n2\t3\t3\t?\t2\n"},
                {{"info", "{key}"},
                 0,
                 "questions\tsolutions\texamples\tlinks\trun_state\n1\t2\t2\t1\tno\n"},
            });
}

// Answering Leaf with needle leaves Pine and Yew, then Fruit with berry leaves Yew, and with no
// question open best ends with status 3. Fruit is skipped and cleared before that: while skipped
// it is not proposed, and its three links show Skip. The last start drops both answers, so the
// counts return to 3 and 2.
TEST(ToolTest, RunsAnIdentificationStepByStep) {
    ToolFixture f;
    f.buildTrees();
    play(
        f,
        {
            {{"start", "{key}"}, 0, ""},
            {{"counts", "{key}"}, 0, "solutions\tquestions\n3\t2\n"},
            // Fruit splits the three trees into three, Leaf into two.
            {{"best", "{key}"}, 0, "recno\ttitle\n2\tFruit\n"},
            {{"skip", "{key}", "2"}, 0, ""},
            {{"list", "{key}", "links"},
             0,
             "qst\texp\tsol\tstate\trecno\n1\t1\t3\t?\t1\n1\t1\t4\t?\t3\n1\t2\t5\t?\t5\n"
             "2\t3\t3\tSkip\t2\n2\t4\t5\tSkip\t6\n2\t5\t4\tSkip\t4\n"},
            {{"best", "{key}"}, 0, "recno\ttitle\n1\tLeaf\n"},
            {{"clear", "{key}", "2"}, 0, ""},
            {{"answer", "{key}", "1", "1"}, 0, "solutions\tquestions\n2\t1\n"},
            {{"list", "{key}", "solutions"},
             0,
             "title\trecno\tstatus\nOak\t5\tFalse\nPine\t3\tTrue\nYew\t4\tTrue\n"},
            {{"list", "{key}", "questions"}, 0, "title\trecno\texample\nFruit\t2\t0\nLeaf\t1\t1\n"},
            {{"info", "{key}"},
             0,
             "questions\tsolutions\texamples\tlinks\trun_state\n2\t3\t5\t6\tyes\n"},
            {{"answer", "{key}", "2", "5"}, 0, "solutions\tquestions\n1\t0\n"},
            {{"best", "{key}"}, 3, "No more questions"},
            {{"start", "{key}"}, 0, ""},
            {{"counts", "{key}"}, 0, "solutions\tquestions\n3\t2\n"},
        });
}

// Pine misread as broad-leaved: with a tolerance of 1 it survives the wrong
// answer, and the run keeps the tolerance from one command to the next; a
// best question with another tolerance leaves the key as it was.
TEST(ToolTest, ToleratesAWrongAnswer) {
    ToolFixture f;
    f.buildTrees();
    // With tolerance 0 the table has no mismatches column. This is the state after broad alone:
    // Oak fits, Pine and Yew do not.
    const std::string noTolerance =
        "title\trecno\tstatus\nOak\t5\tTrue\nPine\t3\tFalse\nYew\t4\tFalse\n";
    // After broad and cone, Oak and Pine have one mismatch and stay, Yew has two and goes. The
    // second answer names no tolerance and still works with 1. Later cone is given with tolerance
    // 0, which leaves nobody; undoing it gives 1 solution, not 3, because undo takes back the
    // answer but not the tolerance, and broad is now judged strictly.
    play(f,
         {
             {{"start", "{key}"}, 0, ""},
             {{"answer", "{key}", "1", "2", "--tolerance", "1"}, 0, "solutions\tquestions\n3\t1\n"},
             {{"list", "{key}", "solutions"},
              0,
              "title\trecno\tstatus\tmismatches\nOak\t5\tTrue\t0\nPine\t3\t?\t1\nYew\t4\t?\t1\n"},
             // Kept despite the answer: why names it, and the answer.
             {{"why", "{key}", "3"},
              0,
              "Pine was not eliminated: 1 mismatch (tolerance 1). These answers disagree with it:\n"
              "question\ttitle\tanswer\tanswer_text\tsolution_"
              "examples\n1\tLeaf\t2\tbroad\tneedle\n"},
             {{"why", "{key}", "3", "--json"},
              0,
              "{\"status\": \"not eliminated\", \"message\": \"Pine was not eliminated: 1 mismatch "
              "(tolerance 1)\", \"mismatches\": 1, \"tolerance\": 1, \"answers\": [\n  "
              "{\"question\": "
              "1, \"title\": \"Leaf\", \"answer\": 2, \"answer_text\": \"broad\", "
              "\"solution_examples\": \"needle\"}\n]}\n"},
             {{"why", "{key}", "5"}, 0, "Oak was not eliminated: it is still possible.\n"},
             {{"answer", "{key}", "2", "3"}, 0, "solutions\tquestions\n2\t0\n"},
             {{"list", "{key}", "solutions"},
              0,
              "title\trecno\tstatus\tmismatches\nOak\t5\tTrue\t1\nPine\t3\tTrue\t1\nYew\t4\tFalse\t"
              "\n"},
             {{"why", "{key}", "4"},
              0,
              "question\ttitle\tanswer\tanswer_text\tsolution_examples\n"
              "2\tFruit\t3\tcone\tberry\n1\tLeaf\t2\tbroad\tneedle\n"},
             {{"best", "{key}", "--tolerance", "0"}, 3, "No more questions"},
             {{"counts", "{key}"}, 0, "solutions\tquestions\n2\t0\n"},
             {{"undo", "{key}"}, 0, "solutions\tquestions\n3\t1\n"},
             {{"answer", "{key}", "2", "3", "--tolerance", "0"}, 0, "solutions\tquestions\n0\t0\n"},
             {{"undo", "{key}"}, 0, "solutions\tquestions\n1\t1\n"},
             {{"list", "{key}", "solutions"}, 0, noTolerance},
             {{"answer", "{key}", "2", "3", "--tolerance", "100"}, 2, ""},
             {{"check", "{key}"}, 0, "problem\trecno\n"},
         });
    // A cone, then broad leaves: Pine and Oak have one mismatch each.
    const std::string out = f.ok({"identify", "{key}", "--tolerance", "1"}, "b\na\n");
    // Identify asks Fruit first, where b is cone, then Leaf, where a is broad. Yew disagrees with
    // both answers and is out; two solutions remain with nothing left to ask, so the session ends
    // with a list instead of an identification.
    EXPECT_THAT(out, ::testing::HasSubstr("No more questions.\n2 solutions remain\n"
                                          "  Oak (1 mismatch)\n  Pine (1 mismatch)\n"));
}

// Each command is a process of its own: the list of steps is kept in the key.
TEST(ToolTest, TakesStepsBackRedoesThemAndForgetsAnAnswer) {
    // Starting a run is not itself a step, hence the second "Nothing to undo". Forget takes the
    // answer out of the list of steps instead of adding one: after it a single undo removes the
    // berry answer and returns to 3 and 2, and the next finds nothing.
    ToolFixture f;
    f.buildTrees();
    play(
        f,
        {
            {{"undo", "{key}"}, 1, "Nothing to undo"},
            {{"start", "{key}"}, 0, ""},
            {{"undo", "{key}"}, 1, "Nothing to undo"},
            {{"answer", "{key}", "1", "1"}, 0, "solutions\tquestions\n2\t1\n"},
            {{"answer", "{key}", "2", "5"}, 0, "solutions\tquestions\n1\t0\n"},
            {{"undo", "{key}"}, 0, "solutions\tquestions\n2\t1\n"},
            {{"list", "{key}", "questions"}, 0, "title\trecno\texample\nFruit\t2\t0\nLeaf\t1\t1\n"},
            {{"redo", "{key}"}, 0, "solutions\tquestions\n1\t0\n"},
            {{"redo", "{key}"}, 1, "Nothing to redo"},
            // Without the needle, berries leave Yew alone all the same.
            {{"forget", "{key}", "1"}, 0, "solutions\tquestions\n1\t1\n"},
            {{"list", "{key}", "questions"}, 0, "title\trecno\texample\nFruit\t2\t5\nLeaf\t1\t0\n"},
            {{"forget", "{key}", "1"}, 1, "Question 1 has no answer in the run to forget"},
            {{"forget", "{key}", "5"}, 1, "Record 5 is not a question"},
            {{"undo", "{key}"}, 0, "solutions\tquestions\n3\t2\n"},
            {{"undo", "{key}"}, 1, "Nothing to undo"},
            {{"check", "{key}"}, 0, "problem\trecno\n"},
        });
}

// Pine and Yew share Leaf's needle; Fruit (cone, berry) alone tells them
// apart, so once it is skipped the fewest-left rule has nothing to propose.
TEST(ToolTest, ChoosesTheRuleAndExplainsTheRun) {
    // Once needle is answered and Fruit skipped, two solutions remain and no open question. Spread
    // then reports "No more questions", while fewest and ahead say that the rest cannot be told
    // apart; all end with status 3. Rule names are matched with their case, so Fewest is a usage
    // error.
    ToolFixture f;
    f.buildTrees();
    // In differences, the last column tells whether the two sets of examples are disjoint. Pine
    // has cone and Yew berry, so it is yes; once Yew is linked to needle, cone and berry, cone is
    // common to both and it becomes no, though the question is still listed.
    play(f, {
                {{"start", "{key}"}, 0, ""},
                {{"why", "{key}", "5"},
                 0,
                 "No run: no question has been answered, so Oak is still possible.\n"},
                {{"best", "{key}", "--rule", "fewest"}, 0, "recno\ttitle\n2\tFruit\n"},
                {{"best", "{key}", "--rule", "Fewest"}, 2, ""},
                {{"best", "{key}", "--rule", "ahead"}, 0, "recno\ttitle\n2\tFruit\n"},
                {{"answer", "{key}", "1", "1"}, 0, "solutions\tquestions\n2\t1\n"},
                {{"skip", "{key}", "2"}, 0, ""},
                {{"best", "{key}", "--rule", "spread"}, 3, "No more questions"},
                {{"best", "{key}", "--rule", "fewest"},
                 3,
                 "The remaining solutions cannot be told apart by the questions left"},
                {{"best", "{key}", "--rule", "ahead"},
                 3,
                 "The remaining solutions cannot be told apart by the questions left"},
                {{"why", "{key}", "5"},
                 0,
                 "question\ttitle\tanswer\tanswer_text\tsolution_examples\n"
                 "1\tLeaf\t1\tneedle\tbroad\n"},
                // Not eliminated, or no run: a sentence, never an empty table.
                {{"why", "{key}", "3"}, 0, "Pine was not eliminated: it is still possible.\n"},
                {{"why", "{key}", "3", "--json"},
                 0,
                 "{\"status\": \"not eliminated\", \"message\": \"Pine was not eliminated: it is "
                 "still possible\"}\n"},
                {{"why", "{key}", "1"}, 1, "Record 1 is not a solution"},
                {{"differences", "{key}", "3", "4"},
                 0,
                 "question\ttitle\texamples1\texamples2\talways\n2\tFruit\tcone\tberry\tyes\n"},
                {{"link", "{key}", "4", "1", "3", "5"}, 0, "solution\tlinks\n4\t3\n"},
                {{"differences", "{key}", "3", "4"},
                 0,
                 "question\ttitle\texamples1\texamples2\talways\n"
                 "2\tFruit\tcone\tberry; cone\tno\n"},
                {{"differences", "{key}", "3", "2"}, 1, "Record 2 is not a solution"},
            });
}

// A command with one result writes an object, a list writes an array, and an empty list writes []
// so that a reader still gets valid JSON. Numbers and the run state are written as JSON numbers
// and false, not as quoted words. Counts and best need no start first, and info shows that they
// did not begin a run.
TEST(ToolTest, WritesJsonWithTheFlagBeforeOrAfterTheSubcommand) {
    ToolFixture f;
    f.buildTrees();
    play(f, {
                {{"--json", "counts", "{key}"}, 0, "{\"solutions\": 3, \"questions\": 2}\n"},
                {{"best", "{key}", "--json"}, 0, "{\"recno\": 2, \"title\": \"Fruit\"}\n"},
                {{"list", "{key}", "questions", "--json"},
                 0,
                 "[\n  {\"title\": \"Fruit\", \"recno\": 2, \"example\": 0},\n"
                 "  {\"title\": \"Leaf\", \"recno\": 1, \"example\": 0}\n]\n"},
                {{"list", "{key}", "branch", "1", "--json"}, 0, "[]\n"},
                {{"info", "{key}", "--json"},
                 0,
                 "{\"questions\": 2, \"solutions\": 3, \"examples\": 5, \"links\": 6, "
                 "\"run_state\": false}\n"},
            });
}

TEST(ToolTest, StoresPicturesAndKeepsThemWhenOnlyTheTextChanges) {
    // The trees have five examples, so the new one is number 6. It is added to record 3, a
    // solution: solutions can have examples of their own.
    ToolFixture f;
    f.buildTrees();
    // Stored scaled into the 96-pixel picture box, as the imports store theirs.
    std::ofstream(f.dir() / "leaf.png", std::ios::binary)
        << formats::testing::solidBmp(200, 100, 0, 128, 0);
    // Example 6 gets new text without --picture and must keep its picture; example 1 had none and
    // gets one in the same edit as its text. Both are listed as 96x96 although the source is 200
    // by 100: the size shown is that of the stored box, not of the file.
    play(f, {
                {{"add-example", "{key}", "3", "lobed", "--picture", "{dir}/leaf.png"},
                 0,
                 "recno\n6\n"},
                {{"edit-example", "{key}", "6", "deeply lobed"}, 0, ""},
                {{"edit-example", "{key}", "1", "needles", "--picture", "{dir}/leaf.png"}, 0, ""},
                {{"list", "{key}", "examples", "3"},
                 0,
                 "text\trecno\tbranch\tpicture\ndeeply lobed\t6\t\t96x96\n"},
                {{"list", "{key}", "examples", "1"},
                 0,
                 "text\trecno\tbranch\tpicture\nbroad\t2\t\t\nneedles\t1\t\t96x96\n"},
            });
}

TEST(ToolTest, ChecksTheKeyAndNamesEveryInconsistentRow) {
    ToolFixture f;
    f.buildTrees();
    // A sound key gives the heading alone, the baseline for the two bad rows that follow.
    EXPECT_EQ("problem\trecno\n", f.ok({"check", "{key}"}));
    {
        auto db = keydb::KeyDatabase::open(f.key());
        db->exec("insert into link (qst, sub, sol) values (1, 3, 4)");  // Fruit's cone under Leaf
        // No title has number 77. The trees have five examples and six links, so this row becomes
        // example 6 and the link above it link 7, the numbers check must report.
        db->exec("insert into subi (subno, text) values (77, 'orphan')");
    }
    // Check prints the problems as its regular output and signals them by status 1, so both have
    // to be looked at here.
    auto r = f.run({"check", "{key}"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(
        "problem\trecno\n"
        "example whose owner is no question or solution\t6\n"
        "link to an example of another question\t7\n",
        r.out);
    // The count goes to standard error, apart from the table, which keeps the table readable by
    // other programs.
    EXPECT_EQ("tarsel-key: 2 problems found\n", r.err);

    // Repair mends what check reports (here by removing the rows that break
    // a rule), says which, and does not read as a clean success.
    {
        auto db = keydb::KeyDatabase::open(f.key());
        // Example 1 is needle, to which Pine and Yew are linked. Pointing lnkgo at the example
        // itself turns it into one that opens a branch, and such an example may not carry links,
        // so good links become bad without being touched.
        db->exec(
            "update subi set lnkgo = recno where recno = 1");  // a linked example opens a branch
    }
    // The two earlier bad rows are still in the key, so repair has three kinds of fault to mend.
    // Status 4 tells a repair that had to drop something from one that kept all rows.
    r = f.run({"repair", "{key}"});
    EXPECT_EQ(4, r.status) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("link to an example that opens a branch (record "));
    // The one removed row of subi is the orphan. The text stops before the number of removed
    // links, which this test leaves open.
    EXPECT_THAT(r.err,
                ::testing::HasSubstr("not everything could be saved (subi: 1 removed; link: "));
    // What repair leaves behind must satisfy the same rules that check applies; otherwise a second
    // repair would be needed.
    EXPECT_EQ("problem\trecno\n", f.ok({"check", "{key}"}));
}

// A stranger's key whose example holds a blob larger than any picture this
// program stores: check names it, the list says so without reading it, and
// the web export leaves it out and says so.
TEST(ToolTest, APictureLargerThan64MbIsReportedAndNotRead) {
    ToolFixture f;
    f.buildTrees();
    {
        auto db = keydb::KeyDatabase::open(f.key());
        // 67108865 is 64 * 1024 * 1024 + 1, a single byte over the limit. SQLite's zeroblob makes
        // the value inside the database, so the test need not build 64 MB of data itself.
        db->exec("update subi set pict = zeroblob(67108865) where recno = 2");  // broad
    }
    auto r = f.run({"check", "{key}"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("problem\trecno\nexample whose picture is larger than 64 MB\t2\n", r.out);
    // The example keeps its row and its text; only the picture column changes, to words in place
    // of a size.
    EXPECT_EQ("text\trecno\tbranch\tpicture\nbroad\t2\t\ttoo large\nneedle\t1\t\t\n",
              f.ok({"list", "{key}", "examples", "1"}));
    // The export goes on without the picture and reports one skipped. A bad picture must not cost
    // the user the rest of the key.
    const std::string web = f.ok({"export-web", "{key}", "{dir}/web"});
    EXPECT_NE(std::string::npos,
              web.find("skipped\t1\tpictures larger than 64 MB (no picture this program stores)"))
        << web;
    // Exported pictures are named by the number of their example, so this is where the picture of
    // broad would have been.
    EXPECT_FALSE(fs::exists(f.dir() / "web" / "pictures" / "2.png"));
    const std::string csv = f.ok({"export-csv", "{key}", "{dir}/key.csv"});
    EXPECT_NE(std::string::npos, csv.find("pictures larger than 64 MB")) << csv;
}

TEST(ToolTest, CompactsAndRepairsKeyFiles) {
    ToolFixture f;
    f.buildTrees();
    // The same counts are expected after compacting and again after the repair at the end: neither
    // may lose a record.
    const std::string info = "questions\tsolutions\texamples\tlinks\trun_state\n2\t3\t5\t6\tno\n";
    play(f, {
                {{"compact", "{key}"}, 0, ""},
                {{"info", "{key}"}, 0, info},
                {{"compact", "{dir}/missing.mdb"}, 1, "No key file"},
                {{"repair", "{key}"},
                 0,
                 "table\tkept\tlost\tremoved\tkept_without_picture\tup_to_lost\n"},
            });
    // Play does not compare standard error for a command that succeeds, so repair is run once more
    // to read its message.
    EXPECT_EQ("tarsel-key: the key was not damaged; nothing changed\n",
              f.run({"repair", "{key}"}).err);
    {
        auto db = keydb::KeyDatabase::open(f.key());
        // Damage that touches no title, example or link: a named query the key needs is missing.
        // Repair has to notice it and can still save every row.
        db->exec("delete from stored_queries where name = 'lnkset'");
    }
    auto r = f.run({"repair", "{key}"});
    EXPECT_EQ(0, r.status) << r.err;
    // Here the table has rows, unlike for the undamaged key: 5 titles (2 questions and 3
    // solutions), 5 examples and 6 links kept, and zeros in the other columns. With nothing lost
    // or removed the status is 0.
    EXPECT_EQ(
        "table\tkept\tlost\tremoved\tkept_without_picture\tup_to_lost\n"
        "info\t5\t0\t0\t0\t0\nsubi\t5\t0\t0\t0\t0\nlink\t6\t0\t0\t0\t0\n",
        r.out);
    // Compared whole: first the reason for the repair, then where the old file went. The damaged
    // key is kept beside the new one, so a repair can be looked into afterwards.
    EXPECT_EQ(
        "tarsel-key: stored query 'lnkset' not found\n"
        "tarsel-key: the damaged file is kept as " +
            f.key() + ".damaged\n",
        r.err);
    EXPECT_EQ(info, f.ok({"info", "{key}"}));
}

TEST(ToolTest, ImportsDeltaDataAndReports) {
    ToolFixture f;
    std::filesystem::create_directory(f.dir() / "delta");
    // One character with two states, so the import makes one question with two examples; Oak takes
    // the first state and Ash the second.
    std::ofstream(f.dir() / "delta" / "chars")
        << "*CHARACTER LIST\n#1. leaf/ 1. simple/ 2. compound/\n";
    std::ofstream(f.dir() / "delta" / "items") << "*ITEM DESCRIPTIONS\n# Oak/ 1,1\n# Ash/ 1,2\n";
    // An import makes a new key and refuses a path that already has one, which is why the second
    // run fails. A source directory that does not exist counts as a wrong argument, status 2.
    play(f, {
                {{"import-delta", "{dir}/delta", "{key}"},
                 0,
                 "what\tcount\tdetail\nsolutions\t2\t\nquestions\t1\t\nexamples\t2\t\n"
                 "links\t2\t\n"},
                {{"import-delta", "{dir}/delta", "{key}"}, 1, "The key file"},
                {{"import-delta", "{dir}/nowhere", "{dir}/other.mdb"}, 2, ""},
                {{"list", "{key}", "solutions"}, 0, "title\trecno\tstatus\nAsh\t3\t?\nOak\t2\t?\n"},
            });
    // A large import shows its progress on standard error, the indexes' pause included.
    std::ofstream items(f.dir() / "delta" / "items");
    items << "*ITEM DESCRIPTIONS\n";
    // Odd items take state 2 and even ones state 1. One state for each of the 1000 items gives
    // exactly the 1000 links named in the last progress line.
    for (int i = 1; i <= 1000; ++i) items << "# tree " << i << "/ 1," << 1 + i % 2 << "\n";
    // The stream lives to the end of the test, so it must be closed here; otherwise the import
    // could read a file whose last lines are still in the buffer.
    items.close();
    auto r = f.run({"import-delta", "{dir}/delta", "{dir}/large.mdb"});
    EXPECT_EQ(0, r.status) << r.err;
    std::string expected;
    // Eleven lines, one for each tenth. The first comes with item 1, not 0, hence the max: 0% (1
    // of 1000), then 10% (100 of 1000), up to 100% (1000 of 1000).
    for (int tenth = 0; tenth <= 10; ++tenth)
        expected += "Importing items: " + std::to_string(tenth * 10) + "% (" +
                    std::to_string(std::max(1, tenth * 100)) + " of 1000)\n";
    // The exact comparison also proves that nothing else is written to standard error, and that
    // the indexes are made after the last item.
    EXPECT_EQ(expected + "Making the link indexes over 1000 links\n", r.err);
}

TEST(ToolTest, ImportsAndExportsSddAndCsv) {
    ToolFixture f;
    f.buildTrees();
    // Semicolons part the columns. The cell "needle/flat" counts as two examples when / is given
    // as separator, so Fir alone yields 2 examples and 2 links.
    std::ofstream(f.dir() / "in.csv") << "Tree;Leaf\nFir;needle/flat\n";
    // One summary for the three exports and the three imports: 3 solutions, 2 questions, 5
    // examples and 6 links must survive the way out and back in each format.
    const std::string trees =
        "what\tcount\tdetail\nsolutions\t3\t\nquestions\t2\t\nexamples\t5\t\nlinks\t6\t\n";
    // The exports come first because the imports read their files. Exporting again to the same
    // path is refused rather than overwriting it.
    play(f, {
                {{"export-csv", "{key}", "{dir}/trees.csv"}, 0, trees},
                {{"export-sdd", "{key}", "{dir}/trees.xml"}, 0, trees},
                {{"export-delta", "{key}", "{dir}/delta"}, 0, trees},
                {{"export-csv", "{key}", "{dir}/trees.csv"}, 1, "File already exists"},
                {{"import-csv", "{dir}/trees.csv", "{dir}/from-csv.mdb"}, 0, trees},
                {{"import-sdd", "{dir}/trees.xml", "{dir}/from-sdd.mdb"}, 0, trees},
                {{"import-delta", "{dir}/delta", "{dir}/from-delta.mdb"}, 0, trees},
                {{"import-sdd", "{dir}/trees.csv", "{dir}/no.mdb"},
                 1,
                 "{dir}/trees.csv is not an XML file"},
                {{"import-csv", "{dir}/in.csv", "{dir}/fir.mdb", "--separator", "/"},
                 0,
                 "what\tcount\tdetail\nsolutions\t1\t\nquestions\t1\t\nexamples\t2\t\n"
                 "links\t2\t\n"},
                {{"import-csv", "{dir}/in.csv", "{dir}/x.mdb", "--separator", ","}, 2, ""},
                {{"list", "{dir}/from-sdd.mdb", "solutions"},
                 0,
                 "title\trecno\tstatus\nOak\t5\t?\nPine\t3\t?\nYew\t4\t?\n"},
            });
    EXPECT_EQ(f.ok({"export-csv", "{key}", "{dir}/again.csv"}),
              f.ok({"export-csv", "{dir}/from-delta.mdb", "{dir}/again2.csv"}));
    // The CSV file given to import-sdd was refused, and no key may have been created for it.
    EXPECT_FALSE(std::filesystem::exists(f.dir() / "no.mdb"));
}

TEST(ToolTest, EverySubcommandHasHelp) {
    ToolFixture f;
    for (const char* sub : {"new",          "info",         "add-question",
                            "add-solution", "add-example",  "edit-title",
                            "edit-example", "delete",       "delete-example",
                            "delete-link",  "link",         "list",
                            "start",        "answer",       "skip",
                            "clear",        "counts",       "best",
                            "identify",     "check",        "compact",
                            "repair",       "import-delta", "import-sdd",
                            "import-csv",   "export-delta", "export-sdd",
                            "export-csv",   "why",          "differences"}) {
        // No key and no other argument is given. Help must therefore be answered before missing
        // arguments are complained about, which would end with status 2.
        auto r = f.run({sub, "--help"});
        EXPECT_EQ(0, r.status) << sub;
        EXPECT_NE(std::string::npos, r.out.find("Usage:")) << sub;
    }
}

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A numeric question (leaf length cut at 2.5, 3 and 5 mm: examples 1-4 of
// question 1) answered with a measured value, on each side of a boundary,
// by answer --value and by a number typed in identify.
TEST(ToolTest, ANumericQuestionTakesAMeasuredValue) {
    ToolFixture f;
    fs::create_directories(f.dir() / "data");
    // RN declares character 1 as a real number, so the ranges in items are measurements and not
    // state numbers.
    std::ofstream(f.dir() / "data" / "specs") << "*CHARACTER TYPES 1,RN\n";
    std::ofstream(f.dir() / "data" / "chars") << "*CHARACTER LIST\n#1. leaf length/ mm/\n";
    // D has two separate values, 2.5 and 6, and so belongs to two ranges that do not touch. The
    // cuts fall at 2.5, 3 and 5, where the values of the four items begin.
    std::ofstream(f.dir() / "data" / "items")
        << "*ITEM DESCRIPTIONS\n# A/ 1,1-2\n# B/ 1,3-4\n# C/ 1,5-8\n# D/ 1,2.5/6\n";
    // At most as many ranges as asked for.
    f.ok({"import-delta", "{dir}/data", "{dir}/two.mdb", "--ranges", "2"});
    // With two ranges allowed, a single cut at 3 remains. The order is that of the text, digits
    // before letters, so the upper range is listed first although its number is 2.
    EXPECT_EQ("text\trecno\tbranch\tpicture\n3 mm or more\t2\t\t\nbelow 3 mm\t1\t\t\n",
              f.ok({"list", "{dir}/two.mdb", "examples", "1"}));
    f.ok({"import-delta", "{dir}/data", "{key}"});
    struct Case {
        const char* value;
        const char* remaining;  // the solutions still possible
    };
    // Collects the titles of the rows whose last column is True, in list order and with a space
    // between them. This relies on the status being the last column, which holds while no
    // tolerance adds a mismatches column after it. The heading line falls out by the same test.
    auto possible = [&] {
        std::istringstream rows(f.ok({"list", "{key}", "solutions"}));
        std::string row, out;
        while (std::getline(rows, row))
            if (row.ends_with("\tTrue"))
                out += (out.empty() ? "" : " ") + row.substr(0, row.find('\t'));
        return out;
    };
    // A boundary belongs to the range above it: 2.49 is still A, 2.5 is D, and 5 leaves B behind
    // for C and D. The lowest range has no lower end, so -1 falls into it with A.
    for (const Case& c : {Case{"2.49", "A"}, Case{"2.5", "D"}, Case{"4.99", "B"}, Case{"5", "C D"},
                          Case{"-1", "A"}}) {
        // Starts afresh for each value; otherwise an answer would be judged together with the one
        // before it.
        f.ok({"start", "{key}"});
        f.ok({"answer", "{key}", "1", "--value", c.value});
        EXPECT_EQ(c.remaining, possible()) << c.value;
    }
    // With neither an example nor a value the message points to --value; with both the command is
    // refused, since they could contradict each other.
    EXPECT_THAT(f.run({"answer", "{key}", "1"}).err, HasSubstr("--value"));
    EXPECT_NE(0, f.run({"answer", "{key}", "1", "2", "--value", "3"}).status);
    f.ok({"add-question", "{key}", "colour"});
    // The key has one question and four solutions, so colour becomes record 6. It is no numeric
    // question, and a value for it must be refused rather than ignored.
    EXPECT_THAT(f.run({"answer", "{key}", "6", "--value", "3"}).err,
                HasSubstr("does not ask for a value"));
    // identify: a number where a letter is expected.
    std::string out = f.ok({"identify", "{key}"}, "4.5\n");
    // The prompt mentions a value because this question takes one. 4.5 lies between the cuts 3 and
    // 5, which only B's range of 3 to 4 falls into.
    EXPECT_THAT(out, HasSubstr("Answer (letter or a value, ? clear, s skip, u undo, q stop): "));
    EXPECT_THAT(out, HasSubstr("Identified: B"));
}

// --report writes the whole report: every entry with every one it names,
// while the screen names the first few of a long list.
TEST(ToolTest, TheReportFileHoldsTheWholeReport) {
    ToolFixture f;
    fs::create_directories(f.dir() / "data");
    // The character has states 1 and 2, while the twelve items below claim state 7, so each of
    // them adds an entry to the same line of the report.
    std::ofstream(f.dir() / "data" / "chars") << "*CHARACTER LIST\n#1. c/ 1. a/ 2. b/\n";
    std::string items = "*ITEM DESCRIPTIONS\n";
    for (int i = 1; i <= 12; ++i) items += "# T" + std::to_string(i) + "/ 1,7\n";
    std::ofstream(f.dir() / "data" / "items") << items;
    std::string screen =
        f.ok({"import-delta", "{dir}/data", "{key}", "--report", "{dir}/report.tsv"});
    // The screen names eight entries and counts the rest: 12 - 8 = 4.
    EXPECT_THAT(screen, HasSubstr("\"T8\" 1,7; and 4 more"));
    std::ifstream in(f.dir() / "report.tsv");
    // The extra parentheses around the first argument keep the line from being read as the
    // declaration of a function.
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(whole, HasSubstr("what\tcount\treason\twhich\n"));
    EXPECT_THAT(whole, HasSubstr("skipped\t12\tstates the character does not have\t\"T1\" 1,7; "));
    // The line ends right after T12, so the last entry is there and nothing follows it.
    EXPECT_THAT(whole, HasSubstr("\"T11\" 1,7; \"T12\" 1,7\n"));
    // The word is part of the shortened form on the screen; its absence shows that the file's list
    // was not cut.
    EXPECT_THAT(whole, Not(HasSubstr("more")));
    // A second key is needed because an import refuses an existing one. With --json the report
    // file is written as JSON too, not just the output on the screen.
    f.ok({"--json", "import-delta", "{dir}/data", "{dir}/two.mdb", "--report", "{dir}/r.json"});
    std::ifstream json(f.dir() / "r.json");
    std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("\"which\""));
    // The quotes around a title are part of the entry's text, so inside a JSON string they appear
    // with a backslash. T12 again stands for the end of the uncut list.
    EXPECT_THAT(text, HasSubstr("\\\"T12\\\" 1,7"));
}

}  // namespace
}  // namespace tarsel::cli
