// Cutting the values of a numeric character into ranges that become a
// question's examples. Each taxon gives the span of its values (both ends
// included); the cut points are chosen among the distinct ends of those
// spans (for integers, a span's upper end plus one), one at a time, each
// time the one that tells the most pairs of taxa apart (two taxa are told
// apart when no range holds values of both), until no cut point tells more
// apart or the ranges reach the most allowed. The ranges do not overlap:
// range i holds the values v with lo <= v < hi, the first starting at minus
// infinity and the last ending at infinity, so every value lies in exactly
// one. A taxon is linked to every range that holds some value of its span.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::formats {

inline constexpr std::size_t kDefaultMaxRanges = 8;

struct ValueSpan {
    double lo = 0;
    double hi = 0;  // lo <= hi
};

struct NumericRange {
    double lo = 0;  // included; minus infinity for the first range
    double hi = 0;  // excluded; infinity for the last range
};

// At most `maxRanges` ranges (at least one) cut from the spans of the taxa.
std::vector<NumericRange> cutIntoRanges(const std::vector<ValueSpan>& spans, bool integer,
                                        std::size_t maxRanges = kDefaultMaxRanges);

// The indexes of the ranges that hold some value of `span`, ascending.
std::vector<std::size_t> rangesMeeting(const std::vector<NumericRange>& ranges, ValueSpan span);

// The index of the range that holds `value`; nullopt for no finite value.
std::optional<std::size_t> rangeHolding(const std::vector<NumericRange>& ranges, double value);

// The example text of a range: "below 2 mm", "2–5 mm", "12 mm or more";
// integers name their values: "up to 1", "2–4", "3", "5 or more".
std::string rangeLabel(const NumericRange& range, bool integer, const std::string& unit);

// A number as a text, without needless digits: 2, 0.5, 12.25.
std::string numberText(double value);

// The ranges a question's example texts name, when every text is the label
// rangeLabel gives one of a run of ranges that follow on from each other
// (real or integer, one unit): what an exported numeric question reads as
// once imported again. nullopt for any other texts.
std::optional<std::vector<NumericRange>> rangesFromLabels(const std::vector<std::string>& labels);

// A range's bound as the key stores it: none for an infinite one.
std::optional<double> boundOrNone(double bound);

// How a character was cut, for the report: "3 ranges, cut at 2, 5 mm".
std::string describeCut(const std::vector<NumericRange>& ranges, const std::string& unit);

}  // namespace tarsel::formats
