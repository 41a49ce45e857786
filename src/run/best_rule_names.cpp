/*
 * Translates between rules and their names by searching one small table, in lower case for the
 * tool and in capitals for the setting.
 */
#include "run/best_rule_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace tarsel::run {

namespace {

// Order matters: the first entry heads the list of names and is the fallback for unknown settings.
// The array size must grow with a new entry.
constexpr std::array<std::pair<BestRule, std::string_view>, 3> kNames{{
    {BestRule::Spread, "spread"},
    {BestRule::FewestLeft, "fewest"},
    {BestRule::LookAhead, "ahead"},
}};

std::string inCapitals(std::string_view name) {
    std::string out(name);
    // Taken as unsigned char because toupper is undefined for negative values other than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace

std::vector<std::string> bestRuleNames() {
    std::vector<std::string> out;
    for (const auto& [rule, name] : kNames) out.emplace_back(name);
    return out;
}

std::optional<BestRule> bestRuleNamed(std::string_view name) {
    for (const auto& [rule, ruleName] : kNames)
        if (name == ruleName) return rule;
    return std::nullopt;
}

BestRule bestRuleFromSetting(const std::string& value) {
    for (const auto& [rule, name] : kNames)
        if (value == inCapitals(name)) return rule;
    return kNames.front().first;
}

}  // namespace tarsel::run
