// The exported web page against the run engine: headless Chromium (started
// here, one page load per key) drives the page through scripted
// identifications with its own buttons, and after every step the solutions
// left, the two counts and the proposed question must be what tarsel-key
// gives after the same operations on a copy of the key. Skipped, saying
// why, where Chromium or the real DELTA data sets (../shared/data) are absent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "cli/tool_fixture.h"
#include "keydb/key_database.h"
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

struct PageLoad {
    std::string dom;
    std::string consoleLines;  // what the page wrote to its console
};

// Loads `page` (a file path plus its #fragment) in a fresh headless browser.
PageLoad loadPage(const tarsel::testing::TempDir& tmp, const fs::path& page,
                  const std::string& fragment) {
    const fs::path profile = tmp / "profile";
    const fs::path log = tmp / "chromium.log";
    const std::string command = std::string(chromium()) +
                                " --headless --no-sandbox --disable-gpu --no-first-run"
                                " --enable-logging=stderr --v=0 --user-data-dir='" +
                                profile.string() + "' --dump-dom 'file://" + page.string() +
                                fragment + "' 2>'" + log.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    if (!p) throw std::runtime_error("cannot start " + command);
    PageLoad out;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.dom.append(buf, n);
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(":CONSOLE") != std::string::npos) out.consoleLines += line + "\n";
    return out;
}

// The element "trace" of a dumped page, its lines.
std::vector<std::string> traceLines(const std::string& dom) {
    const auto open = dom.find("<pre id=\"trace\"");
    if (open == std::string::npos || dom.find("data-done=\"1\"", open) == std::string::npos)
        return {};
    const auto start = dom.find('>', open) + 1;
    const auto end = dom.find("</pre>", start);
    std::vector<std::string> lines;
    std::istringstream in(dom.substr(start, end - start));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// What the engine says after an operation, in the trace's words: the best
// question (0 for none), whether the solutions cannot be told apart, the two
// counts and the record numbers of the solutions still possible.
std::string engineState(const ToolFixture& t, const std::string& key, const std::string& rule) {
    ToolResult best = t.run({"best", "--rule", rule, key});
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

// Exports `key`, runs the scripts in the page and replays every step on a
// copy of the key. Returns the number of steps compared.
int compareRuns(const ToolFixture& t, const std::string& key, const std::string& scripts) {
    const fs::path site = t.dir() / "site";
    t.ok({"export-web", key, site.string()});
    const PageLoad page = loadPage(t.dir(), site / "index.html", "#selftest=" + scripts);
    EXPECT_EQ(page.consoleLines, "") << key;
    const std::vector<std::string> lines = traceLines(page.dom);
    EXPECT_FALSE(lines.empty()) << "the page wrote no trace:\n" << page.dom.substr(0, 2000);
    const std::string copy = (t.dir() / "copy.mdb").string();
    fs::copy_file(key, copy, fs::copy_options::overwrite_existing);
    std::string rule;
    int steps = 0;
    for (const std::string& line : lines) {
        if (line.rfind("run ", 0) == 0) {
            rule = split(line, ' ').at(1);
            continue;
        }
        // op|q|e|best|indistinct|sol|qst|left
        const auto f = split(line, '|');
        const std::string& op = f.at(0);
        if (op == "start")
            t.ok({"start", copy});
        else if (op == "answer")
            t.ok({"answer", copy, f.at(1), f.at(2)});
        else if (op == "skip" || op == "clear")
            t.ok({op, copy, f.at(1)});
        else
            ADD_FAILURE() << "unknown step " << line;
        const std::string page =
            f.at(3) + "|" + f.at(4) + "|" + f.at(5) + "|" + f.at(6) + "|" + f.at(7);
        EXPECT_EQ(page, engineState(t, copy, rule)) << "after " << line << " (" << rule << ")";
        ++steps;
    }
    fs::remove_all(site);
    std::printf("%d steps compared on %s\n", steps, key.c_str());
    return steps;
}

bool haveChromium() { return fs::exists(chromium()); }

TEST(WebPlayerTest, SampleKeyRunsAsTheEngineDoes) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " (scripts/setup installs it)";
    ToolFixture t;
    std::string scripts;
    for (const char* rule : {"fewest", "spread"})
        for (int seed = 1; seed <= 25; ++seed)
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
        GTEST_SKIP() << "no Chromium at " << chromium() << " (scripts/setup installs it)";
    for (const char* set : {"delta-sample", "delta-ponerini"}) {
        SCOPED_TRACE(set);
        ToolFixture t;
        t.ok({"import-delta", (root / set).string(), "{key}"});
        std::string scripts;
        for (const char* rule : {"fewest", "spread"})
            for (int seed = 1; seed <= 8; ++seed)
                scripts += std::string(scripts.empty() ? "" : ";") + rule + "," +
                           std::to_string(seed) + ",40";
        EXPECT_GT(compareRuns(t, t.key(), scripts), 60);
    }
}

// Small random keys, where the rules' ties, solutions with several examples
// of one question or none, branches and eliminated solutions coming back
// after a clear all occur often.
TEST(WebPlayerTest, RandomKeysRunAsTheEngineDoes) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " (scripts/setup installs it)";
    std::mt19937 rng(20);
    int steps = 0;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("random key " + std::to_string(k));
        ToolFixture t;
        t.ok({"new", "{key}"});
        const int questions = 3 + static_cast<int>(rng() % 4),
                  solutions = 4 + static_cast<int>(rng() % 7);
        std::vector<std::int64_t> qrec, srec;
        std::vector<std::vector<std::int64_t>> leaves(questions);
        // The record number a command prints under its header.
        auto number = [](const std::string& out) {
            return std::stoll(out.substr(out.find('\n') + 1));
        };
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
                        leaves[static_cast<std::size_t>(q)].push_back(number(t.ok(
                            {"add-example", "{key}", qs, b, "--branch-of", std::to_string(ex)})));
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
        std::string scripts;
        for (const char* rule : {"fewest", "spread"})
            for (int seed = 1; seed <= 3; ++seed)
                scripts += std::string(scripts.empty() ? "" : ";") + rule + "," +
                           std::to_string(seed + 10 * k) + ",25";
        steps += compareRuns(t, t.key(), scripts);
    }
    EXPECT_GT(steps, 100);
}

// Every shared data set and the sample key, exported, opens from the disk
// with the run started and nothing in the browser's console.
TEST(WebPlayerTest, EveryDataSetOpensWithoutConsoleMessages) {
    const fs::path root = TARSEL_SHARED_DATA;
    if (!fs::is_directory(root)) GTEST_SKIP() << "no shared data at " << root;
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " (scripts/setup installs it)";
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
        const PageLoad page = loadPage(t.dir(), site / "index.html", "");
        EXPECT_EQ(page.consoleLines, "");
        EXPECT_NE(page.dom.find("Sol = "), std::string::npos);
    }
}

// Texts reach the page as the key has them: quotes, backslashes, markup,
// line separators and any script.
TEST(WebPlayerTest, TextsReachThePageUnchanged) {
    if (!haveChromium())
        GTEST_SKIP() << "no Chromium at " << chromium() << " (scripts/setup installs it)";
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
    const PageLoad page = loadPage(t.dir(), site / "index.html", "");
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
