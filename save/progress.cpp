/*
 * Turns a unit count into progress steps, returning early below 90000 so the unsigned subtraction
 * cannot wrap.
 */
#include "save/progress.h"

#include <cmath>

namespace kavo::save {

std::uint32_t ProgressStepCount(std::uint32_t n) {
    if (n < 90000) return 0;
    const double t = std::sqrt(static_cast<double>(n - 90000)) * 0.009;
    const auto steps = static_cast<std::uint32_t>(t);
    return steps < 2 ? 0 : steps;
}

}  // namespace kavo::save
