// The "fewest left" best-question rule: the question whose answer leaves the
// fewest solutions on average, computed from the open links and the number
// of solutions still possible, and nothing else. No key, no SQL: the run
// engine hands it the links it reads from the key, and a run held in memory
// can hand it its own.
//
// With n solutions still possible, for a question q with open links: d_q is
// the number of distinct solutions with open links on q; for each example e
// of q, c_e is its number of open links and w_e the sum over them of 1/m,
// where m is that link's solution's number of open links on q. Asking q
// leaves on average
//     ( sum_e w_e * (c_e + n - d_q) + (n - d_q) * n ) / n
// solutions: a solution without a link on q stays whatever the answer, and
// one with several examples counts for each in proportion. A question
// qualifies only when some example has c_e < d_q, so that some answer
// removes a solution. The winner has the smallest value; ties go to the
// larger d_q, then the smaller question record number.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tarsel::run {

// One open link (tof 0), by the record numbers it holds.
struct OpenLink {
    std::int64_t qst = 0;
    std::int64_t sub = 0;
    std::int64_t sol = 0;
    bool operator==(const OpenLink&) const = default;
};

struct FewestLeftChoice {
    std::int64_t question = 0;
    double expectedLeft = 0;  // the value above
    int covered = 0;          // d_q
    bool operator==(const FewestLeftChoice&) const = default;
};

// The winning question, or nullopt when no question qualifies (no open link,
// or none whose answer can remove a solution).
//
// `links` are the open links of solutions still possible on questions, in
// any order; a pair of question and example repeated for one solution counts
// once. `n` is the number of solutions still possible (at least the number
// of distinct solutions in `links`). Runs in one pass over `links` plus a
// sort of a copy of them.
std::optional<FewestLeftChoice> fewestLeft(std::span<const OpenLink> links, std::int64_t n);

// Two values of the rule count as equal when they differ by no more than
// this fraction of the larger (the sums are of fractions 1/m).
inline constexpr double kFewestLeftTolerance = 1e-9;

}  // namespace tarsel::run
