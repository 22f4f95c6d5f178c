// Output coordinates rounded to 16 bits: the rule itself on the values where rounding and
// clamping decide, and the vector form of it giving the same words as the rule, point for point,
// whatever the values and however many points (pairs and an odd one at the end).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine/bytes.h"
#include "platform/wmf/round16.h"

namespace {

using kavo::wmfrec::PointD;
using kavo::wmfrec::Round16;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Round16, HalvesGoAwayFromZeroAndTheEndsClamp) {
    const struct {
        double v;
        int expected;
    } cases[] = {
        {0.0, 0},          {-0.0, 0},          {0.5, 1},           {-0.5, -1},
        {2.5, 3},          {-2.5, -3},         {2.4999, 2},        {-2.4999, -2},
        {32766.4, 32766},  {32766.5, 32767},   {32767.0, 32767},   {40000.0, 32767},
        {-32767.4, -32767}, {-32767.5, -32768}, {-32768.0, -32768}, {-32768.5, -32768},
        {-1e300, -32768},  {1e300, 32767},     {kInf, 32767},      {-kInf, -32768},
        {kNaN, 0},         {-kNaN, 0},         {1e-310, 0},        {-1e-310, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Round16(c.v), c.expected) << c.v;
}

TEST(Round16, PointsTakeTheRuleTwoAtATime) {
    // Every value where a lane could part from the rule, in every position of a pair; the
    // largest double below 0.5 rounds as the rule's own addition does (to 1).
    const double values[] = {0.0,      -0.0,     0.5,       -0.5,     0.49999999999999994,
                             -2.5,     32766.5,  32767.0,   32767.49, 1e300,
                             kInf,     -32767.5, -32768.0,  -32768.5, -kInf,
                             -1e300,   kNaN,     -kNaN,     1e-310,   12345.678,
                             -4321.25, 7.5,      -7.49999,  100.0,    -100.5};
    std::vector<PointD> points;
    for (double x : values) {
        for (double y : values) points.push_back({x, y});
    }
    for (std::size_t n : {points.size(), points.size() - 1, std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> out(4 * n + 4, 0xCD);
        kavo::wmfrec::Round16Points(points.data(), n, out.data());
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(kavo::engine::GetS16(&out[4 * i]), Round16(points[i].x)) << points[i].x;
            EXPECT_EQ(kavo::engine::GetS16(&out[4 * i + 2]), Round16(points[i].y)) << points[i].y;
        }
        EXPECT_EQ(out[4 * n], 0xCD);  // nothing past the last point
    }
}

}  // namespace
