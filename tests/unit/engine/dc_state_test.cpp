// The DC state fed with records a hostile picture may hold: extents that leave 32 bits.
#include "platform/engine/dc_state.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"

namespace {

using kavo::engine::DcState;
using kavo::engine::DeviceMetrics;

// Builds records word by word and feeds them to a DcState to test its arithmetic at the edge of 32
// bits. A record is its type and total size, eight bytes, then the given signed words, so four
// scale factors make 24 bytes. One test selects metric modes on a device with enormous millimetre
// sizes; the other sets known extents, scales them and compares both pairs.
std::vector<std::uint8_t> Record(std::uint32_t type, std::vector<std::int32_t> words) {
    std::vector<std::uint8_t> r(8 + 4 * words.size());
    kavo::engine::Put32(r.data(), type);
    kavo::engine::Put32(r.data() + 4, static_cast<std::uint32_t>(r.size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        kavo::engine::Put32(r.data() + 8 + 4 * i, static_cast<std::uint32_t>(words[i]));
    }
    return r;
}

void Apply(DcState& s, const std::vector<std::uint8_t>& r) {
    s.Apply(r.data(), static_cast<std::uint32_t>(r.size()));
}

TEST(DcState, MetricModesOfAHugeDeviceSaturateInsteadOfWrapping) {
    // A played picture's header names the device; its millimetres can be anything positive.
    DeviceMetrics m;
    m.horzSize = 0x7FFFFFFF;
    m.vertSize = 0x40000000;
    for (int mode : {MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS}) {
        SCOPED_TRACE(mode);
        DcState s(m);
        Apply(s, Record(EMR_SETMAPMODE, {mode}));
        ASSERT_EQ(s.MapMode(), mode);
        EXPECT_EQ(s.WindowExt().cx, 0x7FFFFFFF);
        // At ten units to the millimetre 0x40000000 becomes 10 x 2^30, whose low 32 bits read as a
        // negative number; at a hundred they are zero. A wrapped extent would fail here.
        EXPECT_GT(s.WindowExt().cy, 0);
        // Still y-up, and a finite mapping.
        EXPECT_GT(s.WorldToDevice().m11, 0);
        EXPECT_LT(s.WorldToDevice().m22, 0);
    }
}

TEST(DcState, ScaledExtentsThatLeave32BitsAreNotApplied) {
    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<std::int32_t> factors;  // xNum, xDenom, yNum, yDenom
        SIZEL viewport, window;
    };
    // 1000 x 3000000 is 3000000000, above 2147483647, and its negative is below -2147483648, so
    // those extents stay at 1000. The last case gives 1000 x 3 / 1 = 3000 and 1000 x -1 / 2 =
    // -500.
    const Case cases[] = {
        {"viewport grows past 2^31",
         EMR_SCALEVIEWPORTEXTEX,
         {3000000, 1, 1, 1},
         {1000, 1000},
         {1000, 1000}},
        {"window shrinks past -2^31",
         EMR_SCALEWINDOWEXTEX,
         {1, 1, -3000000, 1},
         {1000, 1000},
         {1000, 1000}},
        {"a fitting scale still applies",
         EMR_SCALEVIEWPORTEXTEX,
         {3, 1, -1, 2},
         {3000, -500},
         {1000, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcState s(DeviceMetrics{});
        // GDI lets window and viewport extents be set only in the isotropic and anisotropic modes,
        // so this record comes first.
        Apply(s, Record(EMR_SETMAPMODE, {MM_ANISOTROPIC}));
        Apply(s, Record(EMR_SETWINDOWEXTEX, {1000, 1000}));
        Apply(s, Record(EMR_SETVIEWPORTEXTEX, {1000, 1000}));
        Apply(s, Record(c.type, c.factors));
        EXPECT_EQ(s.ViewportExt().cx, c.viewport.cx);
        EXPECT_EQ(s.ViewportExt().cy, c.viewport.cy);
        EXPECT_EQ(s.WindowExt().cx, c.window.cx);
        EXPECT_EQ(s.WindowExt().cy, c.window.cy);
    }
}

}  // namespace
