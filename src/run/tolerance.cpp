/*
 * Turns the tolerance setting into a number and puts counts of mismatches into words, with a
 * lookup in a list of them.
 */
#include "run/tolerance.h"

#include <algorithm>
#include <string>

namespace tarsel::run {

int toleranceFromSetting(const std::string& text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const auto first = text.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    // Decided by length, so std::stoi is not given a number it cannot hold: "100" gives 99 and
    // "007" gives 7.
    if (text.size() - first > 2) return kMaxTolerance;
    return std::min(std::stoi(text.substr(first)), kMaxTolerance);
}

std::string mismatchText(int count) {
    return std::to_string(count) + (count == 1 ? " mismatch" : " mismatches");
}

int mismatchesOf(const MismatchList& list, std::int64_t solution) {
    // The binary search relies on the list being sorted by record number.
    const auto it =
        std::lower_bound(list.begin(), list.end(), solution,
                         [](const auto& entry, std::int64_t s) { return entry.first < s; });
    return it != list.end() && it->first == solution ? it->second : 0;
}

std::string withMismatches(const std::string& name, int count) {
    return count > 0 ? name + " (" + mismatchText(count) + ")" : name;
}

}  // namespace tarsel::run
