// The tolerance of mismatches of an identification run: how many answered
// questions may disagree with a solution before it is eliminated
// (MemoryRun says how). 0, the default, eliminates a solution at the first
// answer that disagrees with it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarsel::run {

// More than any key has questions worth answering wrongly.
inline constexpr int kMaxTolerance = 99;

// The tolerance a setting's text gives: a whole number from 0 to
// kMaxTolerance; anything else (empty, a sign, a fraction, a word) is 0, and
// a larger number is kMaxTolerance.
int toleranceFromSetting(const std::string& text);

// "1 mismatch", "2 mismatches".
std::string mismatchText(int count);

// The solutions with mismatches (record number, number of mismatches), by
// record number, as RunSession::mismatches() gives them.
using MismatchList = std::vector<std::pair<std::int64_t, int>>;

// The mismatches of `solution` in `list`; 0 when it has none.
int mismatchesOf(const MismatchList& list, std::int64_t solution);

// `name`, followed by its mismatches when it has some: "Pine (1 mismatch)".
std::string withMismatches(const std::string& name, int count);

}  // namespace tarsel::run
