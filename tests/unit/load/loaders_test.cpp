// The load converters on memory streams: the page size each rule gives, the frame of a picture
// recorded anew, the placeable mapping on a known screen, and that every failure leaves no
// handle of any kind behind.
#include "load/load_meta_file.h"
#include "load/loaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/allocation.h"
#include "load/normalize.h"
#include "platform/engine/metrics.h"
#include "platform/engine/registry.h"
#include "stream/vmem_stream.h"
#include "tests/support/emf_builder.h"
#include "tests/support/wmf_builder.h"

namespace {

using kavo::engine::HandleKind;
using kavo::engine::LiveHandleCount;
using kavo::test::Bytes;
using kavo::test::EmfBuilder;
using kavo::test::Payload;
using kavo::test::Placeable;
using kavo::test::WmfBuilder;

// One shape serves frames in hundredths of a millimetre, bounds in device units and the box of a
// placeable header. The sides are signed because an origin may be negative, as in the frame
// starting at -100.
struct Rect {
    std::int32_t l, t, r, b;
};

// Live handles of every kind, so that a test can show a call left nothing behind.
struct LiveHandles {
    // The default initialisers read the counters when an object is made, so declaring a
    // LiveHandles takes the snapshot. Where it is declared therefore decides which handles count
    // as already there.
    std::size_t emf = LiveHandleCount(HandleKind::EnhMetaFile);
    std::size_t wmf = LiveHandleCount(HandleKind::MetaFile);
    std::size_t dc = LiveHandleCount(HandleKind::Dc);
};

// Takes a second snapshot and compares it with the first. Only enhanced metafiles may grow, by the
// given number; a metafile or device context used on the way must be gone by now.
void ExpectOnlyNewPictures(const LiveHandles& before, std::size_t pictures) {
    const LiveHandles now;
    EXPECT_EQ(now.emf, before.emf + pictures);
    EXPECT_EQ(now.wmf, before.wmf);
    EXPECT_EQ(now.dc, before.dc);
}

// The checks here must be EXPECT, since ASSERT cannot be used in a function that returns a value.
// The header starts zeroed, so a failed call gives an empty rectangle and not stray memory.
Rect FrameOf(HENHMETAFILE h) {
    ENHMETAHEADER header{};
    EXPECT_NE(GetEnhMetaFileHeader(h, sizeof header, &header), 0u);
    return {header.rclFrame.left, header.rclFrame.top, header.rclFrame.right,
            header.rclFrame.bottom};
}

// The handle belongs to the caller of Load, which has to delete it after its checks.
struct Loaded {
    HENHMETAFILE handle = nullptr;
    PageSize size{-7, -7};  // neither rule gives these
};

using Loader = HENHMETAFILE (*)(VStream*, glib::WMFLoad*, PageSize&);

// The bytes are taken by value because the stream wants a writable pointer and the cases should
// stay as they are. Stream and bytes both end with this call, so the picture returned has to stand
// without them.
Loaded Load(Bytes bytes, Loader loader, glib::WMFLoad* options = nullptr) {
    VMemStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Loaded out;
    out.handle = loader(&stream, options, out.size);
    return out;
}

void SetResolution(glib::WMFLoad& options, double x, double y) {
    options.resolutionX = x;
    options.resolutionY = y;
}

// A picture with a line in it, so that a re-recorded picture has something to play.
Bytes Emf(Rect frame, Rect bounds) {
    EmfBuilder b;
    b.Frame(frame.l, frame.t, frame.r, frame.b).Bounds(bounds.l, bounds.t, bounds.r, bounds.b);
    // The line runs from corner to corner of the bounds, so the drawing and the bounds in the
    // header agree.
    b.Add(EMR_MOVETOEX, Payload().Pt(bounds.l, bounds.t));
    b.Add(EMR_LINETO, Payload().Pt(bounds.r, bounds.b));
    return b.Build();
}

// Every ordered comparison with NaN is false, so a range check that only asks whether a value is
// too large would let it through. That is why it has its own case beside infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// When loads is false, the width, height and final frame are not looked at, and the rows just fill
// them with zeros.
struct NormalizeCase {
    const char* name;
    Rect frame;
    Rect bounds;
    std::optional<std::pair<double, double>> resolution;  // none: no options
    bool loads;
    std::int32_t width, height;
    Rect finalFrame;
};

TEST(NormalizeEnhMetaFile, PageSizeFromTheFrameOrTheBounds) {
    // Usable bounds that must lose to a usable frame. Taken from these, the width would be 99 x 31
    // = 3069, which at 72 dpi gives 86 and not the 72 of the first case.
    const Rect some{0, 0, 99, 99};
    // The page is the frame's extent times the resolution over 2540, cut to a whole number: 1000 x
    // 96 / 2540 = 37.8 gives 37. Without a usable frame each bound is multiplied by 31 to make
    // one: 100 x 31 = 3100, and 3100 x 72 / 2540 = 87.9 gives 87. The bounds 70000000 x 31 =
    // 2170000000 go past 2147483647, so that picture is refused.
    const NormalizeCase cases[] = {
        {"72 dpi default", {0, 0, 2540, 5080}, some, {}, true, 72, 144, {0, 0, 2540, 5080}},
        {"96 dpi truncates",
         {0, 0, 1000, 1000},
         some,
         {{96, 96}},
         true,
         37,
         37,
         {0, 0, 1000, 1000}},
        {"width is right minus left",
         {-100, 200, 2440, 5280},
         some,
         {},
         true,
         72,
         144,
         {-100, 200, 2440, 5280}},
        {"axes apart", {0, 0, 2540, 2540}, some, {{300, 150}}, true, 300, 150, {0, 0, 2540, 2540}},
        {"resolution 0", {0, 0, 2540, 2540}, some, {{0, 0}}, true, 0, 0, {0, 0, 2540, 2540}},
        {"empty frame: from the bounds",
         {0, 0, 0, 0},
         {0, 0, 100, 50},
         {},
         true,
         87,
         43,
         {0, 0, 3100, 1550}},
        {"flat frame: from the bounds",
         {0, 10, 2540, 10},
         {10, 20, 110, 70},
         {},
         true,
         87,
         43,
         {310, 620, 3410, 2170}},
        {"inverted frame: from the bounds",
         {2540, 0, 0, 2540},
         {0, 0, 100, 50},
         {},
         true,
         87,
         43,
         {0, 0, 3100, 1550}},
        {"empty frame and bounds", {0, 0, 0, 0}, {5, 5, 5, 9}, {}, false, 0, 0, {}},
        // What the plain arithmetic would overflow.
        {"bounds x 31 past 32 bits", {0, 0, 0, 0}, {0, 0, 70000000, 10}, {}, false, 0, 0, {}},
        {"frame wider than 32 bits", {-2000000000, 0, 2000000000, 2540}, some, {}, false, 0, 0, {}},
        {"page wider than 32 bits", {0, 0, 2540, 2540}, some, {{3e9, 72}}, false, 0, 0, {}},
        {"page exactly 2^31 - 1",
         {0, 0, 2540, 2540},
         some,
         {{2147483647.0, 72}},
         true,
         2147483647,
         72,
         {0, 0, 2540, 2540}},
        {"negative resolution", {0, 0, 2540, 2540}, some, {{72, -72}}, false, 0, 0, {}},
        {"resolution not a number", {0, 0, 2540, 2540}, some, {{kNaN, 72}}, false, 0, 0, {}},
        {"infinite resolution", {0, 0, 2540, 2540}, some, {{INFINITY, 72}}, false, 0, 0, {}},
    };
    for (const NormalizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Emf(c.frame, c.bounds);
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(h, nullptr);
        // The snapshot is taken with the source picture already live, so the count expected at the
        // end is unchanged whether that picture is kept or replaced.
        const LiveHandles before;
        HENHMETAFILE original = h;
        glib::WMFLoad options;
        if (c.resolution) SetResolution(options, c.resolution->first, c.resolution->second);
        PageSize size{-7, -7};
        // A case without a resolution passes null and not default options, which is how the 72 dpi
        // default is reached.
        const bool ok = NormalizeEnhMetaFile(h, c.resolution ? &options : nullptr, size);
        ASSERT_EQ(ok, c.loads);
        if (ok) {
            EXPECT_EQ(size.width, c.width);
            EXPECT_EQ(size.height, c.height);
            const Rect f = FrameOf(h);
            EXPECT_EQ(f.l, c.finalFrame.l);
            EXPECT_EQ(f.t, c.finalFrame.t);
            EXPECT_EQ(f.r, c.finalFrame.r);
            EXPECT_EQ(f.b, c.finalFrame.b);
        } else {
            EXPECT_EQ(size.width, -7) << "the size is written only on success";
        }
        // A re-recording replaces the picture; anything else keeps it.
        if (h != original) {
            // Asked with no buffer, the call returns the size needed for a live picture and 0 for
            // a dead handle, so 0 shows that the replaced picture was deleted.
            EXPECT_EQ(GetEnhMetaFileHeader(original, 0, nullptr), 0u);
        }
        // This holds for refused pictures too: the call must neither delete the caller's picture
        // nor add one of its own.
        ExpectOnlyNewPictures(before, 0);
        if (h) DeleteEnhMetaFile(h);
    }
}

TEST(LoadEnhMetaFile, TheFileMustBeExactlyThePicture) {
    const Bytes good = Emf({0, 0, 2540, 5080}, {0, 0, 10, 10});
    Bytes trailing = good;
    trailing.insert(trailing.end(), {0, 0, 0, 0});
    Bytes longer = good;
    // Offset 48 is nBytes, the header's own count of the file's length. Here it claims four bytes
    // more than the stream holds.
    kavo::test::Poke32(longer, 48, static_cast<std::uint32_t>(good.size() + 4));
    Bytes ninetyNine = good;
    // Length and nBytes agree at 99, so this case cannot be refused for a mismatch, only for being
    // too short.
    ninetyNine.resize(99);
    kavo::test::Poke32(ninetyNine, 48, 99);
    const struct {
        const char* name;
        Bytes bytes;
        bool loads;
    } cases[] = {
        {"whole", good, true},
        {"trailing bytes", trailing, false},
        {"nBytes past the end", longer, false},
        {"99 bytes", ninetyNine, false},
        {"header only, cut", Bytes(good.begin(), good.begin() + 100), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveHandles before;
        Loaded out = Load(c.bytes, LoadEnhMetaFile);
        EXPECT_EQ(out.handle != nullptr, c.loads);
        ExpectOnlyNewPictures(before, c.loads ? 1 : 0);
        if (out.handle) {
            EXPECT_EQ(out.size.width, 72);
            EXPECT_EQ(out.size.height, 144);
            DeleteEnhMetaFile(out.handle);
        } else {
            EXPECT_EQ(out.size.width, -7);
        }
    }
}

// The screen of the worked example: 1280 x 960 pixels on 320 x 240 mm, 96 dpi.
class PlaceableLoad : public ::testing::Test {
  protected:
    // These numbers make one pixel 320 mm / 1280 = 0.25 mm, or 25 frame units, on both axes. The
    // expected frames below rest on that, so changing a metric means working them out again.
    void SetUp() override {
        kavo::engine::DeviceMetrics m;
        m.horzRes = 1280;
        m.vertRes = 960;
        m.horzSize = 320;
        m.vertSize = 240;
        m.logPixelsX = 96;
        m.logPixelsY = 96;
        kavo::engine::SetDisplayMetricsForTesting(&m);
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so the fixed screen does
    // not stay set for later tests.
    void TearDown() override { kavo::engine::SetDisplayMetricsForTesting(nullptr); }

    // A bare metafile without the placeable header, whose window matches the 1440 x 720 box of the
    // worked example.
    static Bytes Drawing() {
        return WmfBuilder().SetWindowExt(1440, 720).Rectangle(0, 0, 1440, 720).Build();
    }
};

TEST_F(PlaceableLoad, FrameFromTheHeaderAndTheScreen) {
    // The box over its units per inch, times 96 dpi, gives pixels, and a pixel is 25 frame units:
    // 1440 / 1440 x 96 = 96, doubled to 192, makes 4800. The page then follows at 72 dpi: 4800 x
    // 72 / 2540 = 136.06 gives 136. Doubling stops for both sides as soon as one reaches 16384.
    const struct {
        const char* name;
        Rect box;
        int units;
        Rect frame;
        std::int32_t width, height;
    } cases[] = {
        // cx = 96, cy = 48, doubled.
        {"worked example", {0, 0, 1440, 720}, 1440, {0, 0, 4800, 2400}, 136, 68},
        // Read at 72 units per inch: cx = 1920, cy = 960, doubled.
        {"units 0 counts as 72", {0, 0, 1440, 720}, 0, {0, 0, 96000, 48000}, 2721, 1360},
        {"origin does not move the frame",
         {-720, 100, 720, 820},
         1440,
         {0, 0, 4800, 2400},
         136,
         68},
        // cx = 16383 is still doubled.
        {"cx 16383 doubled", {0, 0, 16383, 96}, 96, {0, 0, 819150, 4800}, 23220, 136},
        // cx = 16384: neither side is doubled.
        {"cx 16384 not doubled", {0, 0, 16384, 96}, 96, {0, 0, 409600, 2400}, 11610, 68},
        {"cy 16384 not doubled", {0, 0, 96, 16384}, 96, {0, 0, 2400, 409600}, 68, 11610},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiveHandles before;
        Loaded out = Load(Placeable(Drawing(), c.box.l, c.box.t, c.box.r, c.box.b, c.units),
                          LoadPlaceableMetaFile);
        ASSERT_NE(out.handle, nullptr);
        const Rect f = FrameOf(out.handle);
        EXPECT_EQ(f.l, c.frame.l);
        EXPECT_EQ(f.t, c.frame.t);
        EXPECT_EQ(f.r, c.frame.r);
        EXPECT_EQ(f.b, c.frame.b);
        EXPECT_EQ(out.size.width, c.width);
        EXPECT_EQ(out.size.height, c.height);
        ExpectOnlyNewPictures(before, 1);
        DeleteEnhMetaFile(out.handle);
    }
}

TEST_F(PlaceableLoad, ABrokenHeaderOrMetafileFallsBackToThePlainConversion) {
    const Bytes wmf = Drawing();
    Bytes padded = wmf;  // what the fallback hands over: the metafile and four zero bytes
    padded.insert(padded.end(), 4, 0);
    // The plain conversion gives the frame to compare with, so the test does not fix what that
    // frame is.
    Loaded plain = Load(padded, LoadWinMetaFile);
    ASSERT_NE(plain.handle, nullptr);
    const Rect plainFrame = FrameOf(plain.handle);
    DeleteEnhMetaFile(plain.handle);

    // The checksum is worked out from a well-formed header, and flipping its lowest bit below
    // makes sure that the one stored is wrong.
    const std::uint16_t right =
        kavo::test::PlaceableChecksum(Placeable(wmf, 0, 0, 1440, 720, 1440).data());
    const LiveHandles before;
    Loaded out = Load(Placeable(wmf, 0, 0, 1440, 720, 1440, std::uint16_t(right ^ 1)),
                      LoadPlaceableMetaFile);
    ASSERT_NE(out.handle, nullptr);
    const Rect f = FrameOf(out.handle);
    EXPECT_EQ(f.r, plainFrame.r);
    EXPECT_EQ(f.b, plainFrame.b);
    EXPECT_NE(f.r, 4800) << "the header's box must not be used after a bad checksum";
    ExpectOnlyNewPictures(before, 1);
    DeleteEnhMetaFile(out.handle);
}

TEST_F(PlaceableLoad, TooShortOrEmptyFilesGiveNothing) {
    const Bytes full = Placeable(Drawing(), 0, 0, 1440, 720, 1440);
    // The placeable header takes 22 bytes and the metafile header 18. The lengths therefore stop
    // inside the first, right at its end, one byte after it, and at 40, where both headers are
    // whole but no record follows.
    for (std::size_t length : {0u, 4u, 18u, 21u, 22u, 23u, 40u}) {
        SCOPED_TRACE(length);
        const LiveHandles before;
        Bytes cut(full.begin(), full.begin() + length);
        Loaded out = Load(cut, LoadPlaceableMetaFile);
        EXPECT_EQ(out.handle, nullptr);
        ExpectOnlyNewPictures(before, 0);
    }
}

// Each allocation of a load failing in turn: the loader gives up cleanly or succeeds, and
// leaves no handle or block behind either way (the sanitizer build sees the blocks).
TEST_F(PlaceableLoad, AFailedAllocationAnywhereLeavesNothingBehind) {
    // One input for each route: an enhanced metafile with a usable frame, one whose frame must
    // come from its bounds, a plain metafile and a placeable one.
    const Bytes inputs[] = {
        Emf({0, 0, 2540, 2540}, {0, 0, 10, 10}),
        Emf({0, 0, 0, 0}, {0, 0, 100, 50}),
        Drawing(),
        Placeable(Drawing(), 0, 0, 1440, 720, 1440),
    };
    for (const Bytes& input : inputs) {
        bool succeeded = false;
        // Each round lets one more allocation through, until a load succeeds. The limit of 20 ends
        // the loop if none ever does.
        for (long n = 0; n < 20 && !succeeded; ++n) {
            SCOPED_TRACE(n);
            const LiveHandles before;
            // Each attempt gets a fresh copy, so nothing done to the bytes by a failed load can
            // reach the next one.
            Bytes bytes = input;
            VMemStream stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            PageSize size;
            // Armed only after the copy and the stream exist and reset right after the load, so
            // that the load alone meets the failure.
            gen::fail_allocation_after(n);
            HENHMETAFILE h = LoadMetaFile(&stream, nullptr, size);
            gen::fail_allocation_after(-1);
            succeeded = h != nullptr;
            ExpectOnlyNewPictures(before, succeeded ? 1 : 0);
            if (h) DeleteEnhMetaFile(h);
        }
        // Without this, a loader that returned null every time would pass.
        EXPECT_TRUE(succeeded);
    }
}

TEST(LoadMetaFile, UnknownBytesGiveNothing) {
    // Eight bytes that begin with the GIF signature, a real format but not a metafile.
    Loaded out = Load(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, LoadMetaFile);
    EXPECT_EQ(out.handle, nullptr);
}

}  // namespace
