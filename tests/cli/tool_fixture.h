// Runs tarsel-key in-process on a key in a temporary directory, as the
// shell would: words in, exit status and the two output streams back.
// "{key}" in a word stands for the key's path, "{dir}" for the directory.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/tool.h"
#include "common/temp_dir.h"

namespace tarsel::cli::testing {

struct ToolResult {
    int status = 0;
    std::string out;
    std::string err;
};

class ToolFixture {
public:
    std::string key() const { return (m_dir / "key.mdb").string(); }
    const tarsel::testing::TempDir& dir() const { return m_dir; }

    ToolResult run(std::vector<std::string> words, const std::string& input = "") const {
        for (auto& w : words) {
            replace(w, "{key}", key());
            replace(w, "{dir}", m_dir.path().string());
        }
        std::istringstream in(input);
        std::ostringstream out, err;
        int status = runTool(words, in, out, err);
        return {status, out.str(), err.str()};
    }

    // The output of a command that must succeed.
    std::string ok(std::vector<std::string> words, const std::string& input = "") const {
        ToolResult r = run(words, input);
        if (r.status != 0) {
            std::string line;
            for (const auto& w : words) line += w + " ";
            throw std::runtime_error(line + "failed: " + r.err);
        }
        return r.out;
    }

    // A key of three trees: questions 1 Leaf (examples 1 needle, 2 broad) and
    // 2 Fruit (3 cone, 4 nut, 5 berry); solutions 3 Pine (needle, cone),
    // 4 Yew (needle, berry) and 5 Oak (broad, nut).
    void buildTrees() const {
        ok({"new", "{key}"});
        ok({"add-question", "{key}", "Leaf"});
        ok({"add-question", "{key}", "Fruit"});
        for (const char* s : {"Pine", "Yew", "Oak"}) ok({"add-solution", "{key}", s});
        for (const char* e : {"needle", "broad"}) ok({"add-example", "{key}", "1", e});
        for (const char* e : {"cone", "nut", "berry"}) ok({"add-example", "{key}", "2", e});
        ok({"link", "{key}", "3", "1", "3"});
        ok({"link", "{key}", "4", "1", "5"});
        ok({"link", "{key}", "5", "2", "4"});
    }

private:
    static void replace(std::string& s, const std::string& from, const std::string& to) {
        for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
            s.replace(pos, from.size(), to);
    }

    tarsel::testing::TempDir m_dir;
};

}  // namespace tarsel::cli::testing
