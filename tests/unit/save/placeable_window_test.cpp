// The window of a WMF that goes behind a placeable header: the platform's window-and-scaling
// pair becomes the scaled window and a scaling by one, with the same sum of words; any other
// run of records, and records that do not fit, are left alone.
#include "save/placeable_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Words = std::vector<std::uint16_t>;

// An 18-byte header (9 words, contents unused here) and the records given as words.
std::vector<std::uint8_t> Wmf(const std::vector<Words>& records) {
    Words w(9, 0);
    for (const Words& r : records) {
        w.push_back(static_cast<std::uint16_t>(r.size() + 2));  // size in words, low half
        w.push_back(0);
        w.insert(w.end(), r.begin(), r.end());
    }
    std::vector<std::uint8_t> b;
    for (std::uint16_t v : w) b.insert(b.end(), {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)});
    return b;
}

std::uint16_t Sum(const std::vector<std::uint8_t>& b) {
    std::uint16_t s = 0;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) s += std::uint16_t(b[i] | b[i + 1] << 8);
    return s;
}

constexpr std::uint16_t kOrg = 0x020B, kExt = 0x020C, kScale = 0x0410, kMode = 0x0103;

TEST(NameScaledWindow, WritesTheScaledWindowAndKeepsTheWordSum) {
    // Window 82 x 61, scaled to 1226 x 918: yDenom, yNum, xDenom, xNum.
    auto wmf = Wmf({{kMode, 8}, {kOrg, 0, 0}, {kExt, 61, 82}, {kScale, 61, 918, 82, 1226}, {0}});
    const std::uint16_t before = Sum(wmf);
    kavo::save::NameScaledWindow(wmf.data(), wmf.size());
    EXPECT_EQ(wmf,
              Wmf({{kMode, 8}, {kOrg, 0, 0}, {kExt, 918, 1226}, {kScale, 61, 61, 82, 82}, {0}}));
    EXPECT_EQ(Sum(wmf), before);
}

TEST(NameScaledWindow, LeavesEverythingElseAlone) {
    const std::vector<std::vector<Words>> cases = {
        {{kExt, 61, 82}, {kMode, 8}, {kScale, 61, 918, 82, 1226}},  // not right after
        {{kExt, 61, 82}, {kScale, 60, 918, 82, 1226}},              // scales another window
        {{kExt, 61, 82}, {kScale, 61, 918, 81, 1226}},
        {{kExt, 61, 82}},                               // last record
        {{kScale, 61, 918, 82, 1226}, {kExt, 61, 82}},  // order
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto wmf = Wmf(cases[i]);
        const auto before = wmf;
        kavo::save::NameScaledWindow(wmf.data(), wmf.size());
        EXPECT_EQ(wmf, before) << i;
    }
    // Cut inside the scaling record, and a record claiming more than there is: nothing is read
    // past the end (the sanitizer build says so) and nothing changes.
    auto whole = Wmf({{kExt, 61, 82}, {kScale, 61, 918, 82, 1226}});
    for (std::size_t cut = whole.size() - 1; cut >= 18; --cut) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        const auto before = part;
        kavo::save::NameScaledWindow(part.data(), part.size());
        EXPECT_EQ(part, before) << cut;
    }
    auto lying = Wmf({{kMode, 8}, {kExt, 61, 82}, {kScale, 61, 918, 82, 1226}});
    lying[18] = 0xFF;  // the first record's size
    const auto before = lying;
    kavo::save::NameScaledWindow(lying.data(), lying.size());
    EXPECT_EQ(lying, before);
}

}  // namespace
