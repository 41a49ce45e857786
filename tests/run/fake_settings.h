// Settings for the run tests: a map of key to value that logs every read and,
// like the settings file, reports "Variable not found" for a missing key and
// returns "".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run/run_session.h"

namespace tarsel::testing {

struct FakeSettings {
    std::map<std::string, std::string> values = {
        {"AutoCount", "ON"},       {"AutoBestQuestion", "ON"}, {"AutoUpdateForms", "ON"},
        {"WarnNoQuestions", "ON"}, {"LinkWindow", "OPEN"},     {"SolutWindow", "OPEN"},
        {"QuestWindow", "OPEN"},   {"BestRule", "SPREAD"},     {"Tolerance", "0"},
    };
    std::vector<std::string> reads;     // every key read, in order
    std::vector<std::string> messages;  // one per read of a missing key

    run::SettingReader reader() {
        return [this](const std::string& key) -> std::string {
            reads.push_back(key);
            auto it = values.find(key);
            if (it == values.end()) {
                messages.push_back("Variable not found");
                return "";
            }
            return it->second;
        };
    }

    // The keys read since the last call, space-separated.
    std::string takeReads() {
        std::string out;
        for (const std::string& r : reads) out += (out.empty() ? "" : " ") + r;
        reads.clear();
        return out;
    }
};

}  // namespace tarsel::testing
