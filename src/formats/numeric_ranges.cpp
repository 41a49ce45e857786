/*
 * Cuts the number line into ranges that tell spans of values apart, and turns such ranges into
 * labels and back. Ranges include their lower bound and exclude their upper one, and the outermost
 * are open to infinity; the lookups and the labels both rest on this. For whole numbers a label
 * shows the last value included, so writing takes one off the upper bound and reading adds it
 * again. Reading accepts only labels that rangeLabel would write identically, so a change to the
 * wording there must be matched in rangeOfLabel.
 */
#include "formats/numeric_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

namespace tarsel::formats {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The index of the range (between sorted `cuts`) that holds `v`.
std::size_t indexOf(const std::vector<double>& cuts, double v) {
    // A value equal to a cut belongs to the range above it: with cuts 5 and 10, 4.9 gives 0, 5
    // gives 1 and 10 gives 2.
    return static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), v) - cuts.begin());
}

// How many pairs of spans no range holds values of both, under `cuts`.
long long pairsApart(const std::vector<ValueSpan>& spans, const std::vector<double>& cuts) {
    // Two spans are apart when one starts in a later range than the other ends in. Counting, for
    // each span, the starts beyond its last range finds such a pair once, from its lower span.
    // With a cut at 5, the spans 1 to 3, 4 to 6 and 7 to 9 give 1: only the first and third share
    // no range.
    std::vector<std::size_t> firsts;
    firsts.reserve(spans.size());
    for (const auto& s : spans) firsts.push_back(indexOf(cuts, s.lo));
    std::sort(firsts.begin(), firsts.end());
    long long apart = 0;
    for (const auto& s : spans) {
        std::size_t last = indexOf(cuts, s.hi);
        apart += firsts.end() - std::upper_bound(firsts.begin(), firsts.end(), last);
    }
    return apart;
}

std::vector<double> candidateCuts(const std::vector<ValueSpan>& spans, bool integer) {
    std::set<double> ends;
    for (const auto& s : spans) {
        ends.insert(s.lo);
        // For whole numbers the cut goes after the last value, so a span ending at 7 offers 8 and
        // keeps 7 below the cut.
        ends.insert(integer ? std::floor(s.hi) + 1 : s.hi);
    }
    return {ends.begin(), ends.end()};
}

}  // namespace

// Greedy: each round adds the one cut that sets the most pairs apart, and never moves an earlier
// one. The whole-number spans 1 to 2 and 5 to 6 offer 1, 3, 5 and 7; 3 separates them, 5 does no
// better, and the next round finds no gain, leaving "up to 2" and "3 or more".
std::vector<NumericRange> cutIntoRanges(const std::vector<ValueSpan>& spans, bool integer,
                                        std::size_t maxRanges) {
    std::vector<double> candidates = candidateCuts(spans, integer);
    std::vector<double> cuts;
    long long best = 0;
    // n cuts make n + 1 ranges. A maxRanges of 0 is treated as 1, so the result holds at least the
    // range of all values.
    while (cuts.size() + 1 < std::max<std::size_t>(maxRanges, 1)) {
        std::optional<double> pick;
        for (double c : candidates) {
            if (std::binary_search(cuts.begin(), cuts.end(), c)) continue;
            std::vector<double> trial = cuts;
            trial.insert(std::upper_bound(trial.begin(), trial.end(), c), c);
            long long apart = pairsApart(spans, trial);
            // `best` carries over between rounds, so a further cut must separate more pairs than
            // before. On a tie the lowest candidate stays, as they come in ascending order.
            if (apart > best) {
                best = apart;
                pick = c;
            }
        }
        if (!pick) break;
        cuts.insert(std::upper_bound(cuts.begin(), cuts.end(), *pick), *pick);
    }
    std::vector<NumericRange> out;
    double lo = -kInf;
    for (double c : cuts) {
        out.push_back({lo, c});
        lo = c;
    }
    out.push_back({lo, kInf});
    return out;
}

// The span includes both its ends, hence the unequal comparisons: 3 to 5 meets the ranges from 3
// to 5 and from 5 up, but not the one from 1 to 3.
std::vector<std::size_t> rangesMeeting(const std::vector<NumericRange>& ranges, ValueSpan span) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].lo <= span.hi && span.lo < ranges[i].hi) out.push_back(i);
    return out;
}

std::optional<std::size_t> rangeHolding(const std::vector<NumericRange>& ranges, double value) {
    // Without this, minus infinity would pass as a value of the lowest range.
    if (!std::isfinite(value)) return std::nullopt;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].lo <= value && value < ranges[i].hi) return i;
    return std::nullopt;
}

std::string numberText(double value) {
    std::ostringstream out;
    out.precision(12);
    out << value;
    return out.str();
}

std::string rangeLabel(const NumericRange& r, bool integer, const std::string& unit) {
    const std::string u = unit.empty() ? "" : " " + unit;
    const bool from = std::isfinite(r.lo), to = std::isfinite(r.hi);
    if (!from && !to) return "any value" + (unit.empty() ? "" : " (" + unit + ")");
    if (integer) {
        // The last whole number below the excluded bound: 8 gives 7, and 7.5 gives 7 as well. From
        // 3 to 8 thus reads "3–7", and from 3 to 4 just "3".
        double last = std::ceil(r.hi) - 1;
        if (!from) return "up to " + numberText(last) + u;
        if (!to) return numberText(r.lo) + u + " or more";
        if (last <= r.lo) return numberText(r.lo) + u;
        return numberText(r.lo) + "\xE2\x80\x93" + numberText(last) + u;
    }
    if (!from) return "below " + numberText(r.hi) + u;
    if (!to) return numberText(r.lo) + u + " or more";
    return numberText(r.lo) + "\xE2\x80\x93" + numberText(r.hi) + u;
}

namespace {

// Takes the text only if all of it is one finite number; despite the name, "2.5" passes. The copy
// supplies the terminating zero that strtod needs.
std::optional<double> wholeNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::string text(s);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The range one label names, read as `integer` labels or not, with its unit.
std::optional<NumericRange> rangeOfLabel(std::string label, bool integer, std::string& unit) {
    const std::string dash = "\xE2\x80\x93";
    std::optional<double> lo, hi;
    // Splits at the first blank, so a unit may itself contain blanks: "5 mm long" leaves "5" and
    // the unit "mm long".
    auto takeUnit = [&](std::string& rest) {
        auto blank = rest.find(' ');
        unit = blank == std::string::npos ? "" : rest.substr(blank + 1);
        rest = rest.substr(0, blank);
    };
    if (label == "any value" || label.starts_with("any value (")) {
        unit = label.size() > 11 ? label.substr(11, label.size() - 12) : "";
        return NumericRange{-kInf, kInf};
    }
    const std::string below = integer ? "up to " : "below ";
    const std::string more = " or more";
    if (label.starts_with(below)) {
        std::string rest = label.substr(below.size());
        takeUnit(rest);
        hi = wholeNumber(rest);
        if (!hi) return std::nullopt;
        return NumericRange{-kInf, integer ? *hi + 1 : *hi};
    }
    if (label.ends_with(more)) {
        std::string rest = label.substr(0, label.size() - more.size());
        takeUnit(rest);
        lo = wholeNumber(rest);
        if (!lo) return std::nullopt;
        return NumericRange{*lo, kInf};
    }
    takeUnit(label);
    // Ranges are joined by an en dash, not a hyphen, so the minus signs of negative bounds do not
    // split the label.
    auto d = label.find(dash);
    if (d == std::string::npos) {
        lo = wholeNumber(label);
        if (!lo || !integer) return std::nullopt;
        return NumericRange{*lo, *lo + 1};
    }
    lo = wholeNumber(label.substr(0, d));
    hi = wholeNumber(label.substr(d + dash.size()));
    if (!lo || !hi) return std::nullopt;
    return NumericRange{*lo, integer ? *hi + 1 : *hi};
}

std::optional<std::vector<NumericRange>> rangesAs(const std::vector<std::string>& labels,
                                                  bool integer) {
    std::vector<NumericRange> out;
    std::string unit, first;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto r = rangeOfLabel(labels[i], integer, unit);
        if (!r) return std::nullopt;
        if (i == 0) first = unit;
        if (unit != first) return std::nullopt;
        out.push_back(*r);
    }
    // The run must cover every number without gap or overlap: open at both ends, and each range
    // starting exactly where the one before it stops. "up to 4", "5–7", "8 or more" passes, since
    // the bounds become 5 and 8.
    if (out.empty() || std::isfinite(out.front().lo) || std::isfinite(out.back().hi))
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i].hi != out[i + 1].lo || !(out[i].lo < out[i].hi)) return std::nullopt;
    // Only labels exactly as rangeLabel writes them.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (rangeLabel(out[i], integer, first) != labels[i]) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::vector<NumericRange>> rangesFromLabels(const std::vector<std::string>& labels) {
    // The order does not affect the result: a run of several ranges begins with "below" in one
    // reading and "up to" in the other, and a lone "any value" means the same in both.
    if (auto r = rangesAs(labels, false)) return r;
    return rangesAs(labels, true);
}

std::optional<double> boundOrNone(double bound) {
    if (!std::isfinite(bound)) return std::nullopt;
    return bound;
}

std::string describeCut(const std::vector<NumericRange>& ranges, const std::string& unit) {
    std::string out = std::to_string(ranges.size()) + (ranges.size() == 1 ? " range" : " ranges");
    if (ranges.size() < 2) return out + " (the data give no cut that tells taxa apart)";
    out += ", cut at ";
    // Starts at 1 because the first range has no lower bound; the lower bounds of the others are
    // the cuts, as in "3 ranges, cut at 3, 8 mm".
    for (std::size_t i = 1; i < ranges.size(); ++i)
        out += (i > 1 ? ", " : "") + numberText(ranges[i].lo);
    return out + (unit.empty() ? "" : " " + unit);
}

}  // namespace tarsel::formats
