// The name of a parameterized test case from its description: each word
// capitalised, anything but letters and digits left out ("two leaf pages of
// link" -> "TwoLeafPagesOfLink"), so ctest and --gtest_filter show a name a
// reader can take apart.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tarsel::testing {

inline std::string caseName(std::string_view description) {
    std::string name;
    bool wordStart = true;
    for (char ch : description) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c)) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(c)) : ch;
        wordStart = false;
    }
    return name;
}

}  // namespace tarsel::testing
