// The exported web page against the run engine: headless Chromium, driven
// through its debugging protocol by the node scripts in web/, runs scripted
// identifications with the page's own controls (answers, skips, clears from
// the question list, Start again, Undo, Redo, Forget, a changed answer and
// reloads of the page), and after every step the solutions left, the two
// counts and the proposed question must be what tarsel-key gives after the
// same operations on a copy of the key, the steps kept in the address must
// be the run that never had what was undone or forgotten, and the page's
// controls must mend the faults a field user met. Skipped, saying why,
// where Chromium, node or the real DELTA data sets (../shared/data) are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "cli/tool_fixture.h"
#include "keydb/key_database.h"
#include "keydb/key_readers.h"
#include "keydb/run_states.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;
using testing::ToolFixture;
using testing::ToolResult;

const char* chromium() {
    const char* env = std::getenv("TARSEL_CHROMIUM");
    if (env && *env) return env;
    return "/usr/bin/chromium";
}

const char* node() { return "/usr/bin/node"; }

struct NodeRun {
    int status = 0;
    std::string out;
};

// Runs the node script web/NAME with the arguments (each quoted).
NodeRun runNode(const std::string& name, const std::vector<std::string>& args) {
    std::string command = std::string(node()) + " '" + TARSEL_WEB_TEST_DIR + "/" + name + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!p) throw std::runtime_error("cannot start " + command);
    NodeRun out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.out.append(buf, n);
    const int status = pclose(p.release());
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

struct PageLoad {
    std::vector<std::string> trace;
    std::string consoleLines;  // what the page wrote to its console
};

// Loads `page` with `query` and returns what its scripted runs traced.
PageLoad tracePage(const fs::path& page, const std::string& query) {
    const NodeRun r = runNode("trace.js", {"file://" + page.string() + query});
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
    PageLoad out;
    std::istringstream in(r.out);
    bool console = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "console:")
            console = true;
        else if (console)
            out.consoleLines += line + "\n";
        else
            out.trace.push_back(line);
    }
    return out;
}

// Loads `page` and returns its document once the run has started.
struct PageDom {
    std::string dom;
    std::string consoleLines;
};

PageDom loadPage(const fs::path& page) {
    const NodeRun r = runNode("dom.js", {"file://" + page.string()});
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 4000);
    PageDom out;
    const auto at = r.out.rfind("\nconsole:\n");
    out.dom = r.out.substr(0, at);
    if (at != std::string::npos) out.consoleLines = r.out.substr(at + 10);
    return out;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// Words added to each of the tool's run commands: "--tolerance N" where the
// comparison is made with mismatches allowed, nothing otherwise.
using Words = std::vector<std::string>;

Words with(Words words, const Words& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// The solutions still possible with mismatches, as the page traces them:
// "RECNO:N ..." from the tool's list (its mismatches column).
std::string mismatchesLeft(const ToolFixture& t, const std::string& key) {
    const auto lines = split(t.ok({"list", key, "solutions"}), '\n');
    const auto header = split(lines.at(0), '\t');
    const auto column = std::find(header.begin(), header.end(), "mismatches");
    if (column == header.end()) return "";
    const auto at = static_cast<std::size_t>(column - header.begin());
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto cells = split(lines[i], '\t');
        if (cells.size() > at && !cells[at].empty() && cells[at] != "0")
            found.emplace_back(std::stoll(cells.at(1)), cells[at]);
    }
    std::sort(found.begin(), found.end());
    std::string out;
    for (const auto& [recno, n] : found)
        out += (out.empty() ? "" : " ") + std::to_string(recno) + ":" + n;
    return out;
}

// What the engine says after an operation, in the trace's words: the best
// question (0 for none), whether the solutions cannot be told apart, the two
// counts and the record numbers of the solutions still possible.
std::string engineState(const ToolFixture& t, const std::string& key, const std::string& rule,
                        const Words& tolerance = {}) {
    ToolResult best = t.run(with({"best", "--rule", rule, key}, tolerance));
    std::string bestRecno = "0", indistinct = "0";
    if (best.status == 0) {
        bestRecno = split(split(best.out, '\n').at(1), '\t').at(0);
    } else if (best.err.find("cannot be told apart") != std::string::npos) {
        indistinct = "1";
    } else if (best.err.find("No more questions") == std::string::npos) {
        throw std::runtime_error("best failed: " + best.err);
    }
    const auto counts = split(split(t.ok({"counts", key}), '\n').at(1), '\t');
    std::string left;
    auto db = keydb::KeyDatabase::open(key);
    for (const keydb::InfoStateRow& r : keydb::readInfoStates(*db))
        if (!r.question && r.answ1 < 2) left += (left.empty() ? "" : " ") + std::to_string(r.recno);
    return bestRecno + "|" + indistinct + "|" + counts.at(0) + "|" + counts.at(1) + "|" + left;
}

std::string base36(std::int64_t n) {
    std::string s;
    do {
        s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        n /= 36;
    } while (n > 0);
    return s;
}

// A run as the address keeps it: an answer is its example's record number
// (with a leading 0 where it would start with s or c), a skip "s" and a
// clear "c" before the question's, all in base 36.
using Steps = std::vector<std::string>;

std::string answerCode(std::int64_t e) {
    const std::string s = base36(e);
    return s[0] == 's' || s[0] == 'c' ? "0" + s : s;
}

std::string stepOf(const std::string& op, std::int64_t q, std::int64_t e) {
    if (op == "answer") return answerCode(e);
    return (op == "skip" ? "s" : "c") + base36(q);
}

Steps stepsOfAddress(const std::string& hash) {
    Steps parts = split(hash, '.');
    if (parts.empty() || parts.front().rfind("#run=", 0) != 0)
        throw std::runtime_error("no run in the address " + hash);
    parts.erase(parts.begin());
    return parts;
}

// The tool's run of `steps` from Start on `key`.
void replay(const ToolFixture& t, const std::string& key, const Steps& steps,
            const Words& tolerance = {}) {
    t.ok(with({"start", key}, tolerance));
    for (const std::string& s : steps) {
        if (s[0] == 's' || s[0] == 'c') {
            t.ok(with({s[0] == 's' ? "skip" : "clear", key,
                       std::to_string(std::stoll(s.substr(1), nullptr, 36))},
                      tolerance));
            continue;
        }
        const std::int64_t e = std::stoll(s, nullptr, 36);
        std::int64_t q = 0;
        {
            auto db = keydb::KeyDatabase::open(key);
            q = keydb::exampleRow(*db, e).value().subno;
        }
        t.ok(with({"answer", key, std::to_string(q), std::to_string(e)}, tolerance));
    }
}

// The mismatches allowed in the run of a page's address: the digits after
// the rule's letter (#run=f2...), none for 0.
int toleranceOfAddress(const std::string& hash) {
    const std::string head = split(hash, '.').at(0);
    return head.size() > 6 ? std::stoi(head.substr(6)) : 0;
}

// What a run with undo and redo must hold: the steps, and the step lists
// that Undo and Redo go back to. Each operation's expected steps follow from
// the earlier ones alone: an undone step, a forgotten or changed answer give
// the run that never had it.
struct ExpectedRun {
    Steps steps;
    std::vector<Steps> undo, redo;

    void change(Steps next) {
        undo.push_back(steps);
        redo.clear();
        steps = std::move(next);
    }
    // The position of question q's answer, if its last step answered it.
    std::optional<std::size_t> answerOf(const std::string& key, std::int64_t q) const {
        for (std::size_t j = steps.size(); j-- > 0;) {
            const std::string& s = steps[j];
            if (s[0] == 's' || s[0] == 'c') {
                if (std::stoll(s.substr(1), nullptr, 36) == q) return std::nullopt;
                continue;
            }
            auto db = keydb::KeyDatabase::open(key);
            if (keydb::exampleRow(*db, std::stoll(s, nullptr, 36)).value().subno == q) return j;
        }
        return std::nullopt;
    }
};

// Adds to an exported page's key-data.js the ranges of numeric questions
// given as a script line (window.TARSEL_KEY.ranges = ...), made by hand.
void addRanges(const fs::path& site, const std::string& ranges) {
    std::ofstream(site / "key-data.js", std::ios::app)
        << "window.TARSEL_KEY.ranges = " << ranges << ";\n";
}

// The tool's side of a comparison: a copy of the key that each step the page
// traced is done to, and the run the page's address must hold. Where the
// tool takes --tolerance each command is given the page's (from its
// address), and the mismatches of the solutions left are compared too.
struct ToolSide {
    const ToolFixture& t;
    std::string copy;
    bool takesValues = false;
    bool tolerant = false;
    ExpectedRun expected;
    Words tolerance;

    ToolSide(const ToolFixture& fixture, std::string keyCopy)
        : t(fixture), copy(std::move(keyCopy)) {}

    // Does the traced step f (op|q|e|...) to the copy.
    void apply(const std::vector<std::string>& f, const std::string& line) {
        const std::string& op = f.at(0);
        const std::int64_t q = std::stoll(f.at(1)), e = std::stoll(f.at(2));
        if (tolerant) tolerance = {"--tolerance", std::to_string(toleranceOfAddress(f.at(8)))};
        if (op == "start") {
            if (!expected.steps.empty()) expected.change({});
            t.ok(with({"start", copy}, tolerance));
        } else if (op == "answer" || op == "value" || op == "skip" || op == "clear") {
            Steps next = expected.steps;
            next.push_back(stepOf(op == "value" ? "answer" : op, q, e));
            expected.change(next);
            if (op == "value" && takesValues)  // the tool finds the example holding the value
                t.ok(with({"answer", copy, f.at(1), "--value", f.at(9)}, tolerance));
            else if (op == "answer" || op == "value")
                t.ok(with({"answer", copy, f.at(1), f.at(2)}, tolerance));
            else
                t.ok(with({op, copy, f.at(1)}, tolerance));
        } else if (op == "undo" || op == "redo") {
            auto& from = op == "undo" ? expected.undo : expected.redo;
            auto& to = op == "undo" ? expected.redo : expected.undo;
            if (from.empty()) {
                ADD_FAILURE() << op << " with nothing to take back: " << line;
                return;
            }
            to.push_back(expected.steps);
            expected.steps = from.back();
            from.pop_back();
            replay(t, copy, expected.steps, tolerance);
        } else if (op == "forget" || op == "change") {
            changeAnswer(op, q, e, line);
        } else if (op == "reload" || op == "tolerance") {
            // The same run, read from the address, or replayed with another tolerance.
            replay(t, copy, expected.steps, tolerance);
        } else if (op != "none") {
            ADD_FAILURE() << "unknown step " << line;
        }
    }

    // The run without question q's answer (forget), or with e in its place.
    void changeAnswer(const std::string& op, std::int64_t q, std::int64_t e,
                      const std::string& line) {
        const auto at = expected.answerOf(copy, q);
        if (!at) {
            ADD_FAILURE() << op << " of a question not answered: " << line;
            return;
        }
        Steps next = expected.steps;
        if (op == "forget")
            next.erase(next.begin() + static_cast<std::ptrdiff_t>(*at));
        else
            next[*at] = answerCode(e);
        expected.change(next);
        replay(t, copy, expected.steps, tolerance);
    }

    // The tool's state in the trace's words; with mismatches allowed, the
    // mismatches of the solutions left after it.
    std::string state(const std::string& rule, int allowed) const {
        std::string out = engineState(t, copy, rule, tolerance);
        if (tolerant && allowed > 0) out += "|" + mismatchesLeft(t, copy);
        return out;
    }
};

// "RECNO:N ..." in the order of the record numbers.
std::string byRecno(const std::string& list) {
    auto parts = split(list, ' ');
    std::erase(parts, std::string());
    std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
        return std::stoll(a) < std::stoll(b);
    });
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// Exports `key`, runs the scripts in the page and replays every step on a
// copy of the key. With `handMadeRanges`, the page's data get those ranges
// and a typed value is replayed as the example the page chose; otherwise the
// tool finds the example for the value itself. Returns the number of steps
// compared.
int compareRuns(const ToolFixture& t, const std::string& key, const std::string& scripts,
                const std::string& handMadeRanges = "") {
    const fs::path site = t.dir() / "site";
    t.ok({"export-web", key, site.string()});
    if (!handMadeRanges.empty()) addRanges(site, handMadeRanges);
    const PageLoad page = tracePage(site / "index.html", "?selftest=" + scripts);
    EXPECT_EQ(page.consoleLines, "") << key;
    EXPECT_FALSE(page.trace.empty()) << "the page wrote no trace";
    ToolSide tool(t, (t.dir() / "copy.mdb").string());
    fs::copy_file(key, tool.copy, fs::copy_options::overwrite_existing);
    const std::string help = t.run({"answer", "--help"}).out;
    tool.takesValues = handMadeRanges.empty() && help.find("--value") != std::string::npos;
    tool.tolerant = help.find("--tolerance") != std::string::npos;
    std::string rule;
    int steps = 0;
    for (const std::string& line : page.trace) {
        if (line.rfind("run ", 0) == 0) {
            rule = split(line, ' ').at(1);
            continue;
        }
        // op|q|e|best|indistinct|sol|qst|left|address|value typed|mismatches left
        const auto f = split(line, '|');
        tool.apply(f, line);
        EXPECT_EQ(stepsOfAddress(f.at(8)), tool.expected.steps) << "the address after " << line;
        const int allowed = toleranceOfAddress(f.at(8));
        std::string state = f.at(3) + "|" + f.at(4) + "|" + f.at(5) + "|" + f.at(6) + "|" + f.at(7);
        if (tool.tolerant && allowed > 0) state += "|" + byRecno(f.at(10));
        EXPECT_EQ(state, tool.state(rule, allowed)) << "after " << line << " (" << rule << ")";
        ++steps;
    }
    fs::remove_all(site);
    std::printf("%d steps compared on %s\n", steps, key.c_str());
    return steps;
}

bool haveChromium() { return fs::exists(chromium()) && fs::exists(node()); }

// A key for the field user's faults: a question "Count" of 40 examples, three
// small ones, one ("Shade") the same for all, 506 solutions, and the first
// solution with a picture of its own (taken from the sample key).
void buildFieldKey(const ToolFixture& t) {
    t.ok({"new", "{key}"});
    std::string sql =
        "insert into info (which, title) values (-1, 'Count'), (-1, 'Colour'), (-1, 'Size'),"
        " (-1, 'Shade');";
    for (int i = 1; i <= 40; ++i)
        sql += "insert into subi (subno, text) values (1, 'e" + std::to_string(i) + "');";
    sql +=
        "insert into subi (subno, text) values (2, 'red'), (2, 'green'), (2, 'blue'), (3, 'big'),"
        " (3, 'small'), (4, 'dark');";
    for (int i = 0; i < 506; ++i) {
        const std::string sol = std::to_string(5 + i);
        sql += "insert into info (which, title) values (0, 'Taxon " + std::to_string(i + 1) +
               "'); insert into link (qst, sub, sol) values (1, " + std::to_string(i % 40 + 1) +
               ", " + sol + "), (2, " + std::to_string(41 + i % 3) + ", " + sol + "), (3, " +
               std::to_string(44 + i % 2) + ", " + sol + "), (4, 46, " + sol + ");";
    }
    auto db = keydb::KeyDatabase::open(t.key());
    db->exec(sql);
    db.reset();
    const fs::path png = t.dir() / "picture.png";
    {
        auto sample = keydb::KeyDatabase::open(TARSEL_SAMPLE_KEY);
        const keydb::Blob picture = keydb::exampleRow(*sample, 1).value().picture;
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.data()),
                   static_cast<std::streamsize>(picture.size()));
    }
    t.ok({"add-example", "{key}", "5", "Taxon one itself", "--picture", png.string()});
}

// Each fault a field user met, driven with the page's own controls (real key
// presses, clicks and taps) and shown mended: every example typed, the
// question list that moves without switching, the run kept over Home,
// Start again, a reload, Back and a link, Identified, pictures large and
// enlarged, the accessibility tree and the focus after each step, a phone's
// layout, a served page's favicon and the export's credits and language.
TEST(WebPlayerTest, TheFieldUsersFaultsAreMended) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    ToolFixture t;
    buildFieldKey(t);
    const fs::path longSite = t.dir() / "long", sampleSite = t.dir() / "sample";
    t.ok({"export-web", "{key}", longSite.string(), "--lang", "de-CH", "--credits", "Credits C",
          "--licence", "Licence L"});
    // Size is numeric, by hand: "small" below 10, "big" from 10.
    addRanges(longSite, R"({"sub":[45,44],"qst":[3,3],"lo":[null,10],"hi":[10,null]})");
    t.ok({"export-web", TARSEL_SAMPLE_KEY, sampleSite.string()});
    const NodeRun r = runNode("faults.js", {longSite.string(), sampleSite.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" 0 failed"), std::string::npos) << r.out;
}

// What the page's engine proposes at Start where the rules tie, against
// what each rule must choose and what tarsel-key chooses. A reversed tie
// break picks the other question of each pair.
TEST(WebPlayerTest, ThePageEngineBreaksTiesAsTheToolDoes) {
    if (!fs::exists(node())) GTEST_SKIP() << "no node at " << node();
    struct Case {
        const char* name;
        std::string links;  // over questions 1, 2 and solutions 3 ... 6
        std::int64_t fewest, spread;
    };
    // Examples: 1, 2, 3 of question 1; 4, 5, 6 of question 2.
    const std::vector<Case> cases = {
        // The same split on both: the smaller record number, for each rule.
        {"full tie", "(1,1,3),(1,1,4),(1,2,5),(1,2,6),(2,4,3),(2,4,4),(2,5,5),(2,5,6)", 1, 1},
        // Two examples each; 2+2 is more even than 3+1.
        {"spread by evenness", "(1,1,3),(1,1,4),(1,1,5),(1,2,6),(2,4,3),(2,4,4),(2,5,5),(2,5,6)", 2,
         2},
        // Question 1 splits three of the four 1/1/1, question 2 all four
        // 3/1: both leave 10/4 on average; the fewest-left rule takes the
        // one that describes more, the spread rule the one with more
        // examples.
        {"fewest by solutions described", "(1,1,3),(1,2,4),(1,3,5),(2,4,3),(2,4,4),(2,4,5),(2,5,6)",
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolFixture t;
        t.ok({"new", "{key}"});
        {
            auto db = keydb::KeyDatabase::open(t.key());
            db->exec(
                "insert into info (which, title) values (-1, 'Q1'), (-1, 'Q2'), (0, 'S3'),"
                " (0, 'S4'), (0, 'S5'), (0, 'S6');"
                "insert into subi (subno, text) values (1, 'a'), (1, 'b'), (1, 'c'), (2, 'd'),"
                " (2, 'e'), (2, 'f');"
                "insert into link (qst, sub, sol) values " +
                c.links);
        }
        const fs::path site = t.dir() / "site";
        t.ok({"export-web", "{key}", site.string()});
        const NodeRun r = runNode("ties.js", {site.string()});
        ASSERT_EQ(r.status, 0) << r.out;
        t.ok({"start", "{key}"});
        auto toolBest = [&](const char* rule) {
            return std::stoll(
                split(split(t.ok({"best", "--rule", rule, "{key}"}), '\n').at(1), '\t').at(0));
        };
        EXPECT_EQ(r.out, "fewest " + std::to_string(c.fewest) + "\nspread " +
                             std::to_string(c.spread) + "\n");
        EXPECT_EQ(toolBest("fewest"), c.fewest);
        EXPECT_EQ(toolBest("spread"), c.spread);
    }
}

// The exported page's engine with a tolerance, against a literal model of
// the rule: the taxon in hand kept exactly while its wrong answers are at
// most N, a question answered twice counted once, N = 0 the run as before,
// a change of N the fresh run at the new N (web/tolerance.js).
TEST(WebPlayerTest, ThePageEngineForgivesAsManyMismatchesAsAllowed) {
    if (!fs::exists(node())) GTEST_SKIP() << "no node at " << node();
    ToolFixture t;
    t.buildTrees();
    const fs::path site = t.dir() / "site";
    t.ok({"export-web", "{key}", site.string()});
    const NodeRun r = runNode("tolerance.js", {(site / "engine.js").string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" 0 failed"), std::string::npos) << r.out;
}

TEST(WebPlayerTest, SampleKeyRunsAsTheEngineDoes) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    ToolFixture t;
    std::string scripts;
    for (const char* rule : {"fewest", "spread", "ahead"})
        for (int seed = 1; seed <= (std::string(rule) == "ahead" ? 10 : 25); ++seed)
            scripts +=
                std::string(scripts.empty() ? "" : ";") + rule + "," + std::to_string(seed) + ",30";
    // A copy: other tests open the sample key at the same time.
    fs::copy_file(TARSEL_SAMPLE_KEY, t.key());
    EXPECT_GT(compareRuns(t, t.key(), scripts), 120);
}

TEST(WebPlayerTest, DeltaDataSetsRunAsTheEngineDoes) {
    const fs::path root = TARSEL_SHARED_DATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no shared data at " << root;
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    for (const char* set : {"delta-sample", "delta-ponerini"}) {
        SCOPED_TRACE(set);
        ToolFixture t;
        t.ok({"import-delta", (root / set).string(), "{key}"});
        std::string scripts;
        for (const char* rule : {"fewest", "spread", "ahead"})
            for (int seed = 1; seed <= 8; ++seed)
                scripts += std::string(scripts.empty() ? "" : ";") + rule + "," +
                           std::to_string(seed) + ",40";
        EXPECT_GT(compareRuns(t, t.key(), scripts), 60);
        if (t.run({"answer", "--help"}).out.find("--tolerance") == std::string::npos) continue;
        // With one or two mismatches allowed, changed now and then.
        std::string tolerant;
        for (const char* rule : {"fewest", "spread", "ahead"})
            for (int seed = 1; seed <= 2; ++seed)
                tolerant += std::string(tolerant.empty() ? "" : ";") + rule + "," +
                            std::to_string(seed) + ",30," + std::to_string(seed);
        EXPECT_GT(compareRuns(t, t.key(), tolerant), 60);
    }
}

// A small random key, where the rules' ties, solutions with several examples
// of one question or none, branches and eliminated solutions coming back
// after a clear all occur often. Returns the ranges that make its first
// question numeric, by hand: its leaf examples stand for 0-10, 10-20 ...
// and the last for anything from there on.
std::string buildRandomKey(const ToolFixture& t, std::mt19937& rng) {
    t.ok({"new", "{key}"});
    const int questions = 3 + static_cast<int>(rng() % 4),
              solutions = 4 + static_cast<int>(rng() % 7);
    std::vector<std::int64_t> qrec, srec;
    std::vector<std::vector<std::int64_t>> leaves(questions);
    // The record number a command prints under its header.
    auto number = [](const std::string& out) { return std::stoll(out.substr(out.find('\n') + 1)); };
    for (int q = 0; q < questions; ++q)
        qrec.push_back(number(t.ok({"add-question", "{key}", "Q" + std::to_string(q)})));
    for (int s = 0; s < solutions; ++s)
        srec.push_back(number(t.ok({"add-solution", "{key}", "S" + std::to_string(s)})));
    for (int q = 0; q < questions; ++q) {
        const int examples = 2 + static_cast<int>(rng() % 3);
        for (int e = 0; e < examples; ++e) {
            const std::string qs = std::to_string(qrec[static_cast<std::size_t>(q)]);
            const std::int64_t ex =
                number(t.ok({"add-example", "{key}", qs, "e" + std::to_string(e)}));
            if (rng() % 4 == 0) {  // a branch of two
                for (const char* b : {"b1", "b2"})
                    leaves[static_cast<std::size_t>(q)].push_back(number(
                        t.ok({"add-example", "{key}", qs, b, "--branch-of", std::to_string(ex)})));
            } else {
                leaves[static_cast<std::size_t>(q)].push_back(ex);
            }
        }
    }
    for (std::int64_t s : srec) {
        std::vector<std::string> words = {"link", "{key}", std::to_string(s)};
        for (const auto& l : leaves) {
            if (rng() % 5 == 0) continue;  // unknown
            words.push_back(std::to_string(l[rng() % l.size()]));
            if (rng() % 3 == 0) words.push_back(std::to_string(l[rng() % l.size()]));
        }
        t.ok(words);
    }
    std::string sub, qst, lo, hi;
    const auto& first = leaves[0];
    for (std::size_t j = 0; j < first.size(); ++j) {
        const std::string sep = j ? "," : "";
        sub += sep + std::to_string(first[j]);
        qst += sep + std::to_string(qrec[0]);
        lo += sep + std::to_string(10 * j);
        hi += sep + (j + 1 == first.size() ? "null" : std::to_string(10 * (j + 1)));
    }
    return "{\"sub\":[" + sub + "],\"qst\":[" + qst + "],\"lo\":[" + lo + "],\"hi\":[" + hi + "]}";
}

TEST(WebPlayerTest, RandomKeysRunAsTheEngineDoes) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    std::mt19937 rng(20);
    int steps = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("random key " + std::to_string(k));
        ToolFixture t;
        const std::string ranges = buildRandomKey(t, rng);
        std::string scripts;
        for (const char* rule : {"fewest", "spread", "ahead"})
            for (int seed = 1; seed <= 3; ++seed)
                scripts += std::string(scripts.empty() ? "" : ";") + rule + "," +
                           std::to_string(seed + 10 * k) + ",25";
        steps += compareRuns(t, t.key(), scripts, ranges);
    }
    EXPECT_GT(steps, 100);
}

// With mismatches allowed (1 to 3, set with the page's control at the start
// of each scripted run and changed now and then during it), every step of
// the page is compared with the tool's, given the same --tolerance: the
// solutions left, their mismatches, the counts and the proposed question.
TEST(WebPlayerTest, MismatchesAllowedRunAsTheEngineDoes) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    ToolFixture sample;
    if (sample.run({"answer", "--help"}).out.find("--tolerance") == std::string::npos)
        GTEST_SKIP() << "tarsel-key answer takes no --tolerance";
    auto scriptsFor = [](int seeds, int from, int steps) {
        std::string scripts;
        for (const char* rule : {"fewest", "spread", "ahead"})
            for (int seed = from; seed < from + seeds; ++seed)
                scripts += std::string(scripts.empty() ? "" : ";") + rule + "," +
                           std::to_string(seed) + "," + std::to_string(steps) + "," +
                           std::to_string(1 + seed % 3);
        return scripts;
    };
    fs::copy_file(TARSEL_SAMPLE_KEY, sample.key());  // others open the sample key meanwhile
    EXPECT_GT(compareRuns(sample, sample.key(), scriptsFor(6, 1, 30)), 100);
    std::mt19937 rng(26);
    int steps = 0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("random key " + std::to_string(k));
        ToolFixture t;
        const std::string ranges = buildRandomKey(t, rng);
        steps += compareRuns(t, t.key(), scriptsFor(2, 1 + 10 * k, 25), ranges);
    }
    EXPECT_GT(steps, 100);
}

// Every shared data set and the sample key, exported, opens from the disk
// with the run started and nothing in the browser's console.
TEST(WebPlayerTest, EveryDataSetOpensWithoutConsoleMessages) {
    const fs::path root = TARSEL_SHARED_DATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no shared data at " << root;
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    std::vector<std::pair<std::string, std::vector<std::string>>> keys = {{"sample key", {}}};
    for (const auto& e : fs::directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory() && name.rfind("delta-", 0) == 0)
            keys.push_back({name, {"import-delta", e.path().string(), "{key}"}});
        if (e.is_directory() && name.rfind("sdd-", 0) == 0)
            for (const auto& f : fs::directory_iterator(e.path()))
                if (f.path().extension() == ".xml")
                    keys.push_back(
                        {f.path().filename().string(), {"import-sdd", f.path().string(), "{key}"}});
    }
    ASSERT_GT(keys.size(), 5u);
    for (const auto& [name, import] : keys) {
        SCOPED_TRACE(name);
        ToolFixture t;
        const std::string key = t.key();
        if (import.empty()) {
            fs::copy_file(TARSEL_SAMPLE_KEY, key);  // others open the sample key meanwhile
        } else {
            // A file that makes no key (an SDD file of identification keys
            // only, without a character matrix) has no page either.
            const ToolResult made = t.run(import);
            if (made.status != 0) {
                std::printf("%s makes no key: %s", name.c_str(), made.err.c_str());
                continue;
            }
        }
        const fs::path site = t.dir() / "site";
        t.ok({"export-web", key, site.string()});
        const PageDom page = loadPage(site / "index.html");
        EXPECT_EQ(page.consoleLines, "");
        EXPECT_NE(page.dom.find("Sol = "), std::string::npos);
    }
}

// Texts reach the page as the key has them: quotes, backslashes, markup,
// line separators and any script.
TEST(WebPlayerTest, TextsReachThePageUnchanged) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " or no node at " << node()
                     << " (scripts/setup installs them)";
    ToolFixture t;
    t.ok({"new", "{key}"});
    t.ok({"add-question", "{key}", "Blüte \"Form\""});
    const std::vector<std::string> titles = {"Ästhetik \\ \"zitiert\"", "<b>not bold</b> & co",
                                             "木蓮 \xE2\x80\xA8 line", "Ελιά"};
    for (const auto& s : titles) t.ok({"add-solution", "{key}", s});
    t.ok({"add-example", "{key}", "1", "röhrig"});
    t.ok({"add-example", "{key}", "1", "flach"});
    t.ok({"link", "{key}", "2", "1", "1"});
    t.ok({"link", "{key}", "3", "1", "2"});
    const fs::path site = t.dir() / "site";
    t.ok({"export-web", "{key}", site.string()});
    const PageDom page = loadPage(site / "index.html");
    EXPECT_EQ(page.consoleLines, "");
    for (const std::string& s : {std::string("Ästhetik \\ \"zitiert\""),
                                 std::string("&lt;b&gt;not bold&lt;/b&gt; &amp; co"),
                                 std::string("木蓮 \xE2\x80\xA8 line"), std::string("Ελιά"),
                                 std::string("Blüte \"Form\""), std::string("röhrig")})
        EXPECT_NE(page.dom.find(s), std::string::npos) << s;
}

TEST(WebPlayerTest, AnExistingFolderIsRefusedAndNothingIsLeftBehind) {
    ToolFixture t;
    t.buildTrees();
    const fs::path site = t.dir() / "site";
    fs::create_directory(site);
    ToolResult r = t.run({"export-web", "{key}", site.string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(site));
    fs::remove(site);
    t.ok({"export-web", "{key}", site.string()});
    for (const char* f : {"index.html", "engine.js", "player.js", "player.css", "key-data.js"})
        EXPECT_TRUE(fs::is_regular_file(site / f)) << f;
    int entries = 0;
    for (const auto& e : fs::directory_iterator(t.dir().path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // the key and the site, no half-written folder
}

}  // namespace
}  // namespace tarsel::cli
