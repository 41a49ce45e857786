// The population standard deviation (divisor n) of the key's stdevp
// aggregate, from the count, sum and sum of squares of its values (summed in
// long double). The aggregate and the run held in memory both finish with
// it, so equal inputs rank alike in both.
#pragma once

#include <cmath>

namespace tarsel::keydb {

inline double stdevpOf(long double n, long double sum, long double sumSq) {
    long double var = (n * sumSq - sum * sum) / (n * n);
    if (var < 0) var = 0;
    return static_cast<double>(std::sqrt(var));
}

}  // namespace tarsel::keydb
