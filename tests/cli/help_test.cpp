// The tool's own --help names every subcommand with its description, and the
// user's help (tarsel.hlp) names each of them too, so a command added to the
// tool without a word in the help is found.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tool_fixture.h"

namespace tarsel::cli {
namespace {

// The subcommands --help lists: the first word of each indented line of
// its "Subcommands:" block.
std::vector<std::string> subcommandsOf(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        if (line == "Subcommands:") {
            inBlock = true;
        } else if (inBlock && line.starts_with("  ")) {
            std::istringstream words(line);
            std::string name, description;
            words >> name >> description;
            EXPECT_FALSE(description.empty()) << name << " has no description";
            names.push_back(name);
        } else if (inBlock) {
            break;
        }
    }
    return names;
}

TEST(ToolHelp, EverySubcommandIsDescribedInTheUsersHelp) {
    testing::ToolFixture tool;
    const std::vector<std::string> names = subcommandsOf(tool.ok({"--help"}));
    ASSERT_FALSE(names.empty());
    std::ifstream in(TARSEL_HELP_FILE);
    const std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(help.empty()) << TARSEL_HELP_FILE;
    std::string missing;
    for (const std::string& name : names)
        if (help.find("<tt>" + name + "</tt>") == std::string::npos) missing += " " + name;
    EXPECT_EQ("", missing);
}

}  // namespace
}  // namespace tarsel::cli
