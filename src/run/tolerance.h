// The tolerance of mismatches of an identification run: how many answered
// questions may disagree with a solution before it is eliminated
// (MemoryRun says how). 0, the default, eliminates a solution at the first
// answer that disagrees with it.
#pragma once

#include <string>

namespace tarsel::run {

// More than any key has questions worth answering wrongly.
inline constexpr int kMaxTolerance = 99;

// The tolerance a setting's text gives: a whole number from 0 to
// kMaxTolerance; anything else (empty, a sign, a fraction, a word) is 0, and
// a larger number is kMaxTolerance.
int toleranceFromSetting(const std::string& text);

// "1 mismatch", "2 mismatches".
std::string mismatchText(int count);

}  // namespace tarsel::run
