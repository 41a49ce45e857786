#include "run/fewest_left.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace tarsel::run {

namespace {

struct Candidate {
    std::int64_t question = 0;
    double sum = 0;  // n times the expected number left
    std::int64_t covered = 0;
};

bool nearlyEqual(double a, double b) {
    return std::fabs(a - b) <= kFewestLeftTolerance * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// a before b: the smaller value, then more solutions covered, then the
// smaller record number.
bool better(const Candidate& a, const Candidate& b) {
    if (!nearlyEqual(a.sum, b.sum)) return a.sum < b.sum;
    if (a.covered != b.covered) return a.covered > b.covered;
    return a.question < b.question;
}

struct ExampleShare {
    std::int64_t sub = 0;
    double weight = 0;  // 1/m of one link
};

}  // namespace

std::optional<FewestLeftChoice> fewestLeft(std::span<const OpenLink> links, std::int64_t n) {
    if (links.empty() || n <= 0) return std::nullopt;
    // Question, then solution, then example: each question is one run, each
    // solution's links on it one run within, and repeated links sit together.
    std::vector<OpenLink> sorted(links.begin(), links.end());
    std::sort(sorted.begin(), sorted.end(), [](const OpenLink& a, const OpenLink& b) {
        return std::tie(a.qst, a.sol, a.sub) < std::tie(b.qst, b.sol, b.sub);
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    std::optional<Candidate> best;
    std::vector<ExampleShare> shares;
    const double nd = static_cast<double>(n);
    for (std::size_t i = 0; i < sorted.size();) {
        const std::int64_t q = sorted[i].qst;
        shares.clear();
        std::int64_t d = 0;
        std::size_t j = i;
        while (j < sorted.size() && sorted[j].qst == q) {
            // One solution's links on q: m of them.
            std::size_t k = j;
            while (k < sorted.size() && sorted[k].qst == q && sorted[k].sol == sorted[j].sol) ++k;
            const double w = 1.0 / static_cast<double>(k - j);
            for (std::size_t x = j; x < k; ++x) shares.push_back({sorted[x].sub, w});
            ++d;
            j = k;
        }
        i = j;

        std::sort(shares.begin(), shares.end(),
                  [](const ExampleShare& a, const ExampleShare& b) { return a.sub < b.sub; });
        const double stay = nd - static_cast<double>(d);  // solutions without a link on q
        double sum = stay * nd;
        bool removesSomeone = false;
        for (std::size_t a = 0; a < shares.size();) {
            std::size_t b = a;
            double w = 0;
            while (b < shares.size() && shares[b].sub == shares[a].sub) w += shares[b++].weight;
            const auto c = static_cast<std::int64_t>(b - a);
            if (c < d) removesSomeone = true;
            sum += w * (static_cast<double>(c) + stay);
            a = b;
        }
        if (!removesSomeone) continue;
        Candidate cand{q, sum, d};
        if (!best || better(cand, *best)) best = cand;
    }
    if (!best) return std::nullopt;
    return FewestLeftChoice{best->question, best->sum / nd, static_cast<int>(best->covered)};
}

}  // namespace tarsel::run
