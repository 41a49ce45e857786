// The names of the best-question rules, in one table that the tool's --rule
// and the program's BestRule setting both read: the tool takes a rule's name
// ("spread", "fewest"), the setting the same name in capitals ("SPREAD",
// "FEWEST"). A rule added to BestRule gets its name here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_engine.h"

namespace tarsel::run {

// Every rule's name, the default rule (Spread) first.
std::vector<std::string> bestRuleNames();

// The rule called `name` (lower case, as the tool takes it); nullopt for
// any other text.
std::optional<BestRule> bestRuleNamed(std::string_view name);

// The rule a BestRule setting names: exactly a rule's name in capitals;
// every other value (empty included, "fewest" too) is the default rule, so
// that an older or mistyped settings file keeps working.
BestRule bestRuleFromSetting(const std::string& value);

}  // namespace tarsel::run
