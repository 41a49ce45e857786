// The ranges of values the examples of numeric questions stand for, kept in
// the key's own optional table example_range (see schema.h): a question is
// numeric when its examples have ranges. The ranges of one question do not
// overlap, so a measured value picks at most one example. A key without
// numeric questions has no such table, and every reader here then gives
// nothing. Failures throw KeyError.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarsel::keydb {

class KeyDatabase;

struct ExampleRange {
    std::int64_t example = 0;
    std::int64_t question = 0;
    std::optional<double> lo;  // included; none for no lower bound
    std::optional<double> hi;  // excluded; none for no upper bound
};

// Writes the ranges (creating the table first when the key has none), in
// the caller's transaction when one is open. Writes nothing, and creates
// no table, for an empty list.
void writeExampleRanges(KeyDatabase& db, const std::vector<ExampleRange>& ranges);

// Every range of the key whose example still belongs to its question, by
// question and then by lower bound; empty when the key has none.
std::vector<ExampleRange> readExampleRanges(KeyDatabase& db);

// Whether `question` is numeric (its examples have ranges).
bool isNumericQuestion(KeyDatabase& db, std::int64_t question);

// The example of `question` whose range holds `value`; nullopt when the
// question is not numeric or no range holds the value.
std::optional<std::int64_t> exampleHolding(KeyDatabase& db, std::int64_t question, double value);

}  // namespace tarsel::keydb
