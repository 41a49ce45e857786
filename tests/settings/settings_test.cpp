/*
 * Checks the settings file through real files in temporary directories: bytes go to disk, are read
 * into a SettingsFile, queried or changed in memory, and compared with the disk after
 * writeIfModified. The lookup and change rules are rows of one table that a single parameterised
 * test takes through the same sequence, so a further rule can be added as a row. Separate tests
 * cover failed reads and writes, symbolic links, the choice of path and the installed defaults.
 * Messages collect in a recorder that is emptied when read, so a comparison sees what was reported
 * since the previous one. Some tests change process-wide state, such as the environment, the
 * current directory or the file size limit, and put it back before later tests run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/temp_dir.h"
#include "settings/settings_file.h"

namespace fs = std::filesystem;
using tarsel::settings::installDefaultSettings;
using tarsel::settings::SettingsFile;
using tarsel::settings::SettingsMessages;
using tarsel::settings::settingsPath;
using tarsel::testing::TempDir;

namespace {

// Records every message as "title: text", joined by " | ".
class RecordedMessages : public SettingsMessages {
public:
    void showMessage(const std::string& text, const std::string& title) override {
        m_log += (m_log.empty() ? "" : " | ") + title + ": " + text;
    }
    // Hands over the log and empties it in one step, so a second call with no message in between
    // gives "".
    std::string take() { return std::exchange(m_log, {}); }

private:
    std::string m_log;
};

// Binary mode keeps CR and LF as they stand, which the line-end checks depend on. A file that
// cannot be opened gives "", the same as an empty one.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. The temporary stream closes at the end of the statement, so the
// content can be read back by the next one.
void spit(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The line end follows the last line too: {"a", "b"} with "\n" gives "a\nb\n", and no lines give
// "".
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (const auto& line : lines) out += line + end;
    return out;
}

// Every entry under dir by relative name: a directory as "name/", a file with
// its content.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // The map sorts by name, so two snapshots compare equal whatever order the directory is walked
    // in.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // The trailing slash keeps a directory apart from an empty file of the same name, which
        // would otherwise both map to "".
        if (entry.is_directory())
            out[name + "/"] = "";
        else
            out[name] = slurp(entry.path());
    }
    return out;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old value is copied before the change,
    // because the pointer from getenv may no longer be valid after setenv.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = ::getenv(name)) m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    // The pointer is kept without a copy, so the name must outlive the object; a string literal
    // does.
    const char* m_name;
    // No value means the variable was not set, which differs from being set to "".
    std::optional<std::string> m_old;
};

// ---------------------------------------------------------------------------
// Lookup and change rules: one file, one operation, then the exit write.

enum class Op { Get, IsOn, Number, CheckedNumber, Set };
using Value = std::variant<std::string, long long, double>;

// One row of the rule table: the lines on disk, one operation on one key, and what must come back,
// be reported and be written. The rule text also becomes the test's name, so it must be unique and
// made of letters and digits.
struct Case {
    const char* rule;
    std::vector<std::string> file;  // on disk with LF line ends
    Op op;
    const char* key;
    Value value = std::string();  // for Set
    std::string result;           // the value, "on"/"off", the number, or for Set
                                  // "changed"/"unchanged"/"error"
    std::string messages = "";
    std::vector<std::string> written = {};  // the file after the exit write (CR LF);
                                            // empty: the file is not touched
};

// GoogleTest finds this through the namespace of Case, so it has to stay beside it. Without it a
// failing row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.rule; }

// Turns the different return types into text, so that one result column serves all five
// operations.
std::string run(SettingsFile& s, const Case& c) {
    switch (c.op) {
        case Op::Get:
            return s.getVar(c.key);
        case Op::IsOn:
            return s.isOn(c.key) ? "on" : "off";
        case Op::Number:
            return std::to_string(s.getNumber(c.key));
        case Op::CheckedNumber: {
            const auto n = s.checkedNumber(c.key);
            // A refused number becomes "error", while a missing key still yields the number 0 and
            // so "0"; the rows tell the two apart this way.
            return n ? std::to_string(*n) : "error";
        }
        case Op::Set: {
            // The visit hands setVar the value in the type the row holds, so whole numbers,
            // fractions and text are passed as such and not converted to text first.
            const auto r = std::visit([&](const auto& v) { return s.setVar(c.key, v); }, c.value);
            // The first test asks whether there is an answer at all, the second reads it: no value
            // is an error, true a change, false the same value as before.
            return !r ? "error" : *r ? "changed" : "unchanged";
        }
    }
    // The five enumerators all return above; this line gives the function a result on its
    // remaining path.
    return {};
}

// A key is found by containment anywhere in a line, value included: with "dbFiles=C:\QuestTop"
// first, getting QuestTop yields that path and setting it to 7 writes "dbFiles=7". A new number is
// put into plain decimal form and compared with the stored text without its outer spaces: "500.0"
// becomes "500" and equals " 500 ", so nothing changes, while a stored "0500" differs from "500"
// and is rewritten. On a change the spaces before the key go, those before the equals sign stay,
// and the value follows it directly.
const Case kCases[] = {
    // Finding the key's line.
    {.rule = "KeyAnywhereInLineFirstLineWins",
     .file = {"dbFiles=C:\\QuestTop", "QuestTop=500"},
     .op = Op::Get,
     .key = "QuestTop",
     .result = "C:\\QuestTop"},
    {.rule = "AnyOrderAmongBlankAndUnrelatedLines",
     .file = {"", "written by hand", "LinkTop=3", "", "  QuestTop  =  1200  "},
     .op = Op::Get,
     .key = "QuestTop",
     .result = "1200"},
    {.rule = "TabsAreNotTrimmed",
     .file = {"QuestTop=\t1200 "},
     .op = Op::Get,
     .key = "QuestTop",
     .result = "\t1200"},
    {.rule = "OnlyFirstEqualsSeparates",
     .file = {"dbFiles=C:\\a=b"},
     .op = Op::Get,
     .key = "dbFiles",
     .result = "C:\\a=b"},
    {.rule = "NameIsCaseSensitive",
     .file = {"questtop=500"},
     .op = Op::Get,
     .key = "QuestTop",
     .result = "",
     .messages = "tarsel.ini: Variable not found"},
    {.rule = "NoEqualsIsErrorAtItsLine",
     .file = {"a=1", "", "b=2", "QuestTop 500"},
     .op = Op::Get,
     .key = "QuestTop",
     .result = "",
     .messages = "tarsel.ini: Error at line 4"},
    {.rule = "EmptyValueIsErrorAndHidesLaterLines",
     .file = {"x=1", "QuestTop=   ", "QuestTop=500"},
     .op = Op::Get,
     .key = "QuestTop",
     .result = "",
     .messages = "tarsel.ini: Error at line 2"},
    {.rule = "SwitchOnlyForUpperCaseOn",
     .file = {"AutoCount=on"},
     .op = Op::IsOn,
     .key = "AutoCount",
     .result = "off"},
    {.rule = "SwitchOn",
     .file = {"AutoCount = ON "},
     .op = Op::IsOn,
     .key = "AutoCount",
     .result = "on"},

    // Reading numbers.
    {.rule = "NegativeNumber",
     .file = {"LinkLeft=-60"},
     .op = Op::Number,
     .key = "LinkLeft",
     .result = "-60"},
    {.rule = "FractionRounds",
     .file = {"LinkLeft=12.5"},
     .op = Op::Number,
     .key = "LinkLeft",
     .result = "13"},
    {.rule = "NotANumberIsZero",
     .file = {"LinkLeft=abc"},
     .op = Op::Number,
     .key = "LinkLeft",
     .result = "0"},
    {.rule = "MissingNumberIsZeroAfterMessage",
     .file = {"x=1"},
     .op = Op::CheckedNumber,
     .key = "SpecTop",
     .result = "0",
     .messages = "tarsel.ini: Variable not found"},
    {.rule = "CheckedNumberRejectsText",
     .file = {"SpecTop=abc"},
     .op = Op::CheckedNumber,
     .key = "SpecTop",
     .result = "error",
     .messages = "Error: Invalid argument"},
    {.rule = "CheckedNumber",
     .file = {"SpecTop= 0600 "},
     .op = Op::CheckedNumber,
     .key = "SpecTop",
     .result = "600"},

    // Changing a line.
    {.rule = "LeadingZeroDiffersAndSpacesBeforeEqualsStay",
     .file = {"x=1", "QuestTop = 0500"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 500LL,
     .result = "changed",
     .written = {"x=1", "QuestTop =500"}},
    {.rule = "HeadIsTrimmedValueFollowsEquals",
     .file = {"  QuestTop = 100  "},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 1200LL,
     .result = "changed",
     .written = {"QuestTop =1200"}},
    {.rule = "NegativePosition",
     .file = {"LinkLeft=30"},
     .op = Op::Set,
     .key = "LinkLeft",
     .value = -60LL,
     .result = "changed",
     .written = {"LinkLeft=-60"}},
    {.rule = "NumericTextInPlainDecimalForm",
     .file = {"QuestTop=1"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = std::string(" +0500.50 "),
     .result = "changed",
     .written = {"QuestTop=500.5"}},
    {.rule = "WholeDoubleWithoutFraction",
     .file = {"QuestTop=1"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 1200.0,
     .result = "changed",
     .written = {"QuestTop=1200"}},
    {.rule = "DoubleWithFraction",
     .file = {"QuestTop=1"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = -0.25,
     .result = "changed",
     .written = {"QuestTop=-0.25"}},
    {.rule = "TextWrittenAsGiven",
     .file = {"QuestWindow=OPEN"},
     .op = Op::Set,
     .key = "QuestWindow",
     .value = std::string("ICON"),
     .result = "changed",
     .written = {"QuestWindow=ICON"}},
    {.rule = "TextComparedCaseSensitively",
     .file = {"QuestWindow=open"},
     .op = Op::Set,
     .key = "QuestWindow",
     .value = std::string("OPEN"),
     .result = "changed",
     .written = {"QuestWindow=OPEN"}},
    {.rule = "SetChangesFirstLineContainingKey",
     .file = {"dbFiles=C:\\QuestTop", "QuestTop=500"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 7LL,
     .result = "changed",
     .written = {"dbFiles=7", "QuestTop=500"}},
    {.rule = "OtherLinesWrittenBackVerbatim",
     .file = {"", "  ; note = kept  ", "\tTabbed", "QuestTop=1", "  "},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 2LL,
     .result = "changed",
     .written = {"", "  ; note = kept  ", "\tTabbed", "QuestTop=2", "  "}},
    {.rule = "SameTextLeavesFileUntouched",
     .file = {"QuestWindow=OPEN"},
     .op = Op::Set,
     .key = "QuestWindow",
     .value = std::string("OPEN"),
     .result = "unchanged"},
    {.rule = "SameNumberLeavesFileUntouched",
     .file = {"QuestTop = 500 "},
     .op = Op::Set,
     .key = "QuestTop",
     .value = std::string("500.0"),
     .result = "unchanged"},
    {.rule = "AKeyAddedLaterIsQuietlyEmptyInAnOlderFile",
     .file = {"AutoBestQuestion=ON"},
     .op = Op::Get,
     .key = "BestRule",
     .result = ""},
    {.rule = "AKeyAddedLaterStillReportsABadLine",
     .file = {"BestRule="},
     .op = Op::Get,
     .key = "BestRule",
     .result = "",
     .messages = "tarsel.ini: Error at line 1"},
    {.rule = "MissingKeyNeverAppended",
     .file = {"x=1"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 5LL,
     .result = "error",
     .messages = "tarsel.ini: Variable not found"},
    {.rule = "LineWithoutEqualsCannotBeSet",
     .file = {"QuestTop 500"},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 5LL,
     .result = "error",
     .messages = "tarsel.ini: Error at line 1"},
    {.rule = "EmptyValueCannotBeSet",
     .file = {"QuestTop="},
     .op = Op::Set,
     .key = "QuestTop",
     .value = 5LL,
     .result = "error",
     .messages = "tarsel.ini: Error at line 1"},
};

class Rules : public testing::TestWithParam<Case> {};

// Runs one row from disk to disk. Messages are taken once after the operation and once after the
// write, so an unexpected one is blamed on the right step.
TEST_P(Rules, Hold) {
    const Case& c = GetParam();
    TempDir dir;
    const fs::path path = dir.path() / "tarsel.ini";
    // The file starts with LF ends while a write produces CR LF, so even lines whose text stays
    // the same show whether the file was written again.
    const std::string original = joined(c.file, "\n");
    spit(path, original);
    // The file is dated a day back so that a rewrite with identical bytes would still show in its
    // time. With a fresh date, a rewrite moments later might carry the same time stamp.
    const auto longAgo = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, longAgo);

    RecordedMessages msgs;
    SettingsFile s(path, msgs);
    ASSERT_TRUE(s.read());
    // Reading keeps blank lines and outer spaces; trimming belongs to lookup and change, or
    // unrelated lines could not be written back as they were.
    EXPECT_EQ(c.file, s.iniLines());

    EXPECT_EQ(c.result, run(s, c));
    EXPECT_EQ(c.messages, msgs.take());
    // An empty written list also stands for the error rows: a refused change must not mark the
    // file as modified.
    EXPECT_EQ(!c.written.empty(), s.iniModified());

    // With nothing to write this still counts as success, so the same expectation holds for rows
    // that just read.
    EXPECT_TRUE(s.writeIfModified());
    EXPECT_EQ("", msgs.take());
    if (c.written.empty()) {
        EXPECT_EQ(original, slurp(path));
        EXPECT_EQ(longAgo, fs::last_write_time(path));
    } else {
        EXPECT_EQ(joined(c.written, "\r\n"), slurp(path));
    }
    using Snapshot = std::map<std::string, std::string>;
    // The content is compared with itself here, so what this adds is the list of names: one entry,
    // with no temporary file beside it.
    EXPECT_EQ((Snapshot{{"tarsel.ini", slurp(path)}}), snapshot(dir.path())) << "no file left over";
}

// The lambda names each instance after its rule in place of a bare index, so a failure can be
// found in the table by name.
INSTANTIATE_TEST_SUITE_P(SettingsFile, Rules, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.rule); });

// ---------------------------------------------------------------------------

TEST(SettingsRead, EveryLineEndEndsALine) {
    TempDir dir;
    // CR LF has to count as one end, or an empty line would appear between a=1 and b=2. The last
    // line has no end and must still be kept.
    spit(dir.path() / "tarsel.ini", "a=1\r\nb=2\nc=3\rd=4");
    RecordedMessages msgs;
    SettingsFile s(dir.path() / "tarsel.ini", msgs);
    ASSERT_TRUE(s.read());
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}), s.iniLines());
}

TEST(SettingsRead, FailureShowsSystemTextAndLeavesNothingToFindOrWrite) {
    // The paths are relative to a temporary directory made anew for each row. The third one names
    // a directory, so the path exists but cannot be read as a file.
    struct {
        const char* what;
        fs::path relative;
        std::string message;
    } const failures[] = {
        {"missing file", "tarsel.ini", "No such file or directory"},
        {"missing directory", "tarsel/tarsel.ini", "No such file or directory"},
        {"unreadable (a directory)", "folder", "Is a directory"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        fs::create_directory(dir.path() / "folder");
        // Taken before the SettingsFile exists, so that anything created by constructing, reading
        // or writing it would show up in the comparison at the end.
        const auto before = snapshot(dir.path());

        RecordedMessages msgs;
        SettingsFile s(dir.path() / f.relative, msgs);
        EXPECT_FALSE(s.read());
        EXPECT_EQ("Error: Cannot read the settings file " + (dir.path() / f.relative).string() +
                      ": " + f.message,
                  msgs.take());
        EXPECT_TRUE(s.iniLines().empty());

        // After a failed read the object acts like an empty file: the lookup and the change both
        // miss the key, each with its own message, which gives the two joined texts below.
        EXPECT_EQ("", s.getVar("QuestTop"));
        EXPECT_EQ(std::nullopt, s.setVar("QuestTop", 1200));
        EXPECT_EQ("tarsel.ini: Variable not found | tarsel.ini: Variable not found", msgs.take());
        // The refused change left nothing to save, so the write succeeds without creating the file
        // that could not be read.
        EXPECT_TRUE(s.writeIfModified());
        EXPECT_EQ(before, snapshot(dir.path()));
    }
}

// A failed exit write names the file with the system's text and leaves the
// disk as it was:
// no truncated settings file, no temporary file left behind.
TEST(SettingsWrite, FailureLosesNothingOnDisk) {
    // Each row breaks the target after the settings have been read and changed, so that just the
    // write can fail. The undo step resets process-wide state; rows that damage nothing but the
    // temporary directory need none.
    struct {
        const char* what;
        std::function<void(const fs::path& dir)> breakIt;
        std::function<void()> undo;
        std::string message;
    } const failures[] = {
        {"disk full mid-write",
         [](const fs::path&) {
             ::signal(SIGXFSZ, SIG_IGN);
             // The new content is 42 bytes (15 + 16 + 11 with CR LF), so a limit of 10 stops the
             // write partway. The signal is ignored because its default action would end the
             // process instead of letting the write fail. The hard limit stays unlimited so that
             // the soft one can be raised again.
             const rlimit small{10, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [] {
             const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &unlimited);
             ::signal(SIGXFSZ, SIG_DFL);
         },
         "File too large"},
        {"settings file replaced by a directory",
         [](const fs::path& dir) {
             fs::remove(dir / "cfg" / "tarsel.ini");
             fs::create_directory(dir / "cfg" / "tarsel.ini");
             // The file inside lets the snapshot show that the failed write neither emptied the
             // directory nor put a file in its place.
             spit(dir / "cfg" / "tarsel.ini" / "inside", "kept");
         },
         [] {}, "Is a directory"},
        {"directory replaced by a regular file",
         [](const fs::path& dir) {
             // The settings path now leads through a regular file, so the system cannot resolve
             // it, nor create anything beside it.
             fs::remove_all(dir / "cfg");
             spit(dir / "cfg", "kept");
         },
         [] {}, "Not a directory"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        // The settings live one level down so that a row can replace their parent directory while
        // the temporary directory remains for the snapshots.
        fs::create_directory(dir.path() / "cfg");
        const fs::path path = dir.path() / "cfg" / "tarsel.ini";
        spit(path, "QuestTop=1\r\nQuestLeft=2\r\nLinkTop=3\r\n");

        RecordedMessages msgs;
        SettingsFile s(path, msgs);
        ASSERT_TRUE(s.read());
        // True means the stored value changed. Without a real change writeIfModified would have
        // nothing to write and could not fail.
        EXPECT_EQ(true, s.setVar("QuestTop", 1200));
        EXPECT_EQ(true, s.setVar("QuestLeft", 3400));

        f.breakIt(dir.path());
        // Taken after the damage, so the comparison covers what the write did and not what the row
        // itself broke.
        const auto before = snapshot(dir.path());
        // The result is kept and checked later, because the undo step has to come first: a failure
        // report sent to a file would otherwise fall under the 10-byte limit.
        const bool written = s.writeIfModified();
        f.undo();

        EXPECT_FALSE(written);
        EXPECT_EQ(
            "Tarsel.ini Error: Cannot write the settings file " + path.string() + ": " + f.message,
            msgs.take());
        EXPECT_EQ(before, snapshot(dir.path()));
    }
}

TEST(SettingsWrite, ReplacesTheFileALinkNames) {
    TempDir dir;
    spit(dir.path() / "real.ini", "QuestTop=1\n");
    // The link target is relative, so it is resolved from the directory that holds the link, not
    // from the current one.
    fs::create_symlink("real.ini", dir.path() / "tarsel.ini");
    RecordedMessages msgs;
    SettingsFile s(dir.path() / "tarsel.ini", msgs);
    ASSERT_TRUE(s.read());
    EXPECT_EQ(true, s.setVar("QuestTop", 2));
    EXPECT_TRUE(s.writeIfModified());
    // Renaming a new file onto the link's own name would leave a regular file here and the old
    // content in real.ini; the link must survive and its target change.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "tarsel.ini"));
    EXPECT_EQ("QuestTop=2\r\n", slurp(dir.path() / "real.ini"));
}

// ---------------------------------------------------------------------------

TEST(SettingsPath, ArgumentElseXdgConfigElseHomeConfig) {
    TempDir dir;
    // Saved because the first row has a relative argument, which is resolved against the current
    // directory.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    // Argument words are joined with one space, so "my" and "settings.ini" name the single file
    // "my settings.ini"; a lone empty argument counts as none. XDG_CONFIG_HOME is used when it
    // holds an absolute path; unset, empty or relative, it gives way to .config under HOME.
    struct {
        std::vector<std::string> args;
        const char* xdg;
        fs::path expected;
    } const cases[] = {
        {{"my", "settings.ini"}, "/xdg", dir.path() / "my settings.ini"},
        {{"/etc/tarsel.ini"}, "/xdg", "/etc/tarsel.ini"},
        {{}, "/xdg", "/xdg/tarsel/tarsel.ini"},
        {{""}, "/xdg", "/xdg/tarsel/tarsel.ini"},
        {{}, nullptr, "/home/tester/.config/tarsel/tarsel.ini"},
        {{}, "", "/home/tester/.config/tarsel/tarsel.ini"},
        {{}, "relative", "/home/tester/.config/tarsel/tarsel.ini"},
    };
    ScopedEnv home("HOME", "/home/tester");
    for (const auto& c : cases) {
        // Set inside the loop, so each row's value is undone before the next row; a null entry
        // removes the variable.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(c.expected, settingsPath(c.args)) << testing::PrintToString(c.args);
    }
    // Leaves the temporary directory before dir goes out of scope, and gives later tests their old
    // working directory back.
    fs::current_path(cwd);
}

TEST(InstallDefaultSettings, CopiesDeliveredFileWithPathsFilledIn) {
    TempDir dir;
    spit(dir.path() / "delivered.ini",
         "tarselDir=@TARSEL_DATA_DIR@\r\ndbFiles=@TARSEL_DATA_DIR@/keys\r\nbmpFiles=@HOME@\r\n");
    ScopedEnv home("HOME", "/home/tester");
    // Neither config nor config/tarsel exists yet, so the installation has to create the missing
    // directories itself.
    const fs::path target = dir.path() / "config" / "tarsel" / "tarsel.ini";

    // The slash at the end of the data directory is dropped before it is filled in, or dbFiles
    // would read "/opt/tarsel//keys". The CR LF ends come through unchanged.
    EXPECT_TRUE(installDefaultSettings(target, dir.path() / "delivered.ini", "/opt/tarsel/"));
    EXPECT_EQ("tarselDir=/opt/tarsel\r\ndbFiles=/opt/tarsel/keys\r\nbmpFiles=/home/tester\r\n",
              slurp(target));

    spit(target, "QuestTop=1\n");  // the user's own file is never replaced
    // An existing target counts as success, so the caller can go on to read it without telling the
    // two cases apart.
    EXPECT_TRUE(installDefaultSettings(target, dir.path() / "delivered.ini", "/opt/tarsel"));
    EXPECT_EQ("QuestTop=1\n", slurp(target));
}

TEST(InstallDefaultSettings, MissingDeliveredFileInstallsNothing) {
    TempDir dir;
    const fs::path target = dir.path() / "tarsel" / "tarsel.ini";
    EXPECT_FALSE(installDefaultSettings(target, dir.path() / "missing.ini", "/opt/tarsel"));
    // The check covers the target file; whether its parent directory was created is left open.
    EXPECT_FALSE(fs::exists(target));
}

// ---------------------------------------------------------------------------

TEST(DeliveredSettings, EveryKeyOnItsOwnLineWithAUsableValue) {
    // The delivered file is read in place from the source tree, whose location is built in as a
    // macro; the test does not write to it.
    const fs::path delivered = fs::path(TARSEL_SOURCE_DIR) / "data" / "tarsel.ini";
    RecordedMessages msgs;
    SettingsFile as_delivered(delivered, msgs);
    ASSERT_TRUE(as_delivered.read());
    // Rebuilding the text with CR LF gives the same bytes just when every line, the last one
    // included, ends that way.
    EXPECT_EQ(joined(as_delivered.iniLines(), "\r\n"), slurp(delivered)) << "CR LF line ends";

    TempDir dir;
    ScopedEnv home("HOME", "/home/tester");
    const fs::path path = dir.path() / "tarsel.ini";
    // The remaining checks run on an installed copy, since the delivered file still holds
    // placeholders where the paths belong.
    ASSERT_TRUE(installDefaultSettings(path, delivered, "/usr/share/tarsel"));
    SettingsFile s(path, msgs);
    ASSERT_TRUE(s.read());

    const char* const positions[] = {"SpecTop",    "SpecLeft",   "QuestTop",   "QuestLeft",
                                     "SolutTop",   "SolutLeft",  "LinkTop",    "LinkLeft",
                                     "QSInpTop",   "QSInpLeft",  "SpecInpTop", "SpecInpLeft",
                                     "LinkInpTop", "LinkInpLeft"};
    const char* const switches[] = {"AutoBestQuestion", "AutoUpdateForms", "AutoCount",
                                    "WarnNoQuestions"};
    const char* const windows[] = {"QuestWindow", "SolutWindow", "LinkWindow"};
    std::vector<std::string> keys = {"tarselDir", "dbFiles", "bmpFiles"};
    keys.insert(keys.end(), std::begin(positions), std::end(positions));
    keys.insert(keys.end(), std::begin(switches), std::end(switches));
    keys.insert(keys.end(), std::begin(windows), std::end(windows));
    keys.push_back("BestRule");
    keys.push_back("Tolerance");
    // 3 paths, 14 positions, 4 switches, 3 windows and 2 single keys make 26. Together with the
    // line count below, this makes a key added to the file but not listed here fail the test, and
    // rules out blank or comment lines.
    ASSERT_EQ(26u, keys.size());
    EXPECT_EQ(keys.size(), s.iniLines().size());

    for (const std::string& key : keys) {
        // Lookup takes the first line containing the key's text, so a key that also occurred in
        // another key's name or in a path could be read from, or written to, the wrong line.
        const auto holding = std::count_if(s.iniLines().begin(), s.iniLines().end(),
                                           [&](const auto& l) { return l.find(key) != l.npos; });
        EXPECT_EQ(1, holding) << key << " must stand on exactly one line";
        EXPECT_NE("", s.getVar(key)) << key;
    }
    for (const char* key : positions) EXPECT_NE(std::nullopt, s.checkedNumber(key)) << key;
    for (const char* key : switches) EXPECT_TRUE(s.isOn(key)) << key;
    for (const char* key : windows) EXPECT_EQ("OPEN", s.getVar(key)) << key;
    EXPECT_EQ("/usr/share/tarsel", s.getVar("tarselDir"));
    EXPECT_EQ("/usr/share/tarsel/keys", s.getVar("dbFiles"));
    EXPECT_EQ("/home/tester", s.getVar("bmpFiles"));
    EXPECT_EQ("SPREAD", s.getVar("BestRule")) << "the key's own ranking by default";
    EXPECT_EQ("0", s.getVar("Tolerance")) << "no mismatch tolerated by default";
    // Both SettingsFile objects report to the same recorder, so this one check covers the two
    // reads and the lookups in between.
    EXPECT_EQ("", msgs.take());
}

}  // namespace
