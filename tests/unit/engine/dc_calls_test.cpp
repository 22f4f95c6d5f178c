// The device-context calls on screen and memory DCs: metrics, handle checks, the mapping state
// (every map mode, isotropic adjustment, negative extents, world transform, save / restore).
#include <gtest/gtest.h>

#include "platform/engine/objects.h"
#include "platform/engine/registry.h"
#include "platform/gdi.h"
#include "tests/unit/engine/engine_test_util.h"

namespace {

using kavo::engine::HandleKind;
using kavo::engine::LiveHandleCount;
using kavo::test::Metrics;
using kavo::test::ScopedDisplay;

// The sizes in millimetres agree with 96 pixels per inch: 1024 / 96 * 25.4 is 270.9, and 768 / 96
// * 25.4 is 203.2. The last entry is an index that does not exist, which answers 0.
TEST(Devices, DisplayAndMemoryDcReportTheDefaultDisplay) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(memory, nullptr);
    const struct {
        int index, value;
    } caps[] = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {HORZSIZE, 271},
                {VERTSIZE, 203},  {HORZRES, 1024},  {VERTRES, 768},
                {BITSPIXEL, 32},  {PLANES, 1},      {TECHNOLOGY, DT_RASDISPLAY},
                {12345, 0}};
    for (const auto& c : caps) {
        EXPECT_EQ(GetDeviceCaps(screen, c.index), c.value) << c.index;
        EXPECT_EQ(GetDeviceCaps(memory, c.index), c.value) << c.index;
    }
    // Each DC has its own way out: GetDC is paired with ReleaseDC and CreateCompatibleDC with
    // DeleteDC. The wrong pairing is refused.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(DeleteDC(memory), TRUE);
}

TEST(Devices, TestMetricsReachEveryKindOfDc) {
    // Has to stand before the DCs, so that all three are created and queried under the replaced
    // display. Width and height in pixels come first, then in millimetres.
    ScopedDisplay display(Metrics(1280, 960, 320, 240));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    for (HDC dc : {screen, memory, recording}) {
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 240);
    }
    // A recording takes its sizes from the display, as no reference DC is given, but still
    // identifies itself as a metafile.
    EXPECT_EQ(GetDeviceCaps(recording, TECHNOLOGY), DT_METAFILE);
    ReleaseDC(nullptr, screen);
    DeleteDC(memory);
    DeleteDC(recording);
}

TEST(Devices, StaleForgedAndWrongKindHandlesAreRefused) {
    // Compared with the count at the end, which shows that the refused calls neither leak a DC nor
    // free one twice.
    const std::size_t before = LiveHandleCount(HandleKind::Dc);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x10)), nullptr);  // there are no windows
    EXPECT_EQ(DeleteDC(screen), FALSE);                       // the screen DC is released
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);                 // a memory DC is deleted
    EXPECT_EQ(CloseEnhMetaFile(memory), nullptr);             // only recordings close

    ASSERT_EQ(ReleaseDC(nullptr, screen), 1);
    ASSERT_EQ(DeleteDC(memory), TRUE);
    // Closing uses up the recording's DC and gives a picture handle in its place, so from here on
    // the DC value is stale like the two released above.
    HENHMETAFILE picture = CloseEnhMetaFile(recording);
    ASSERT_NE(picture, nullptr);

    HDC forged = reinterpret_cast<HDC>(0x4B560008);
    // The list mixes handles that were valid once, one made up, null, and a live handle of another
    // kind. No DC is created before the loop ends, so a stale value cannot come back to life
    // through reuse.
    for (HDC dead : {screen, memory, recording, forged, static_cast<HDC>(nullptr),
                     reinterpret_cast<HDC>(picture)}) {
        // Each call must answer with its own failure value, which is 0, FALSE or null depending on
        // its return type.
        EXPECT_EQ(GetDeviceCaps(dead, HORZRES), 0);
        EXPECT_EQ(SetMapMode(dead, MM_TEXT), 0);
        EXPECT_EQ(SaveDC(dead), 0);
        EXPECT_EQ(Rectangle(dead, 0, 0, 1, 1), FALSE);
        EXPECT_EQ(DeleteDC(dead), FALSE);
        EXPECT_EQ(ReleaseDC(nullptr, dead), 0);
        EXPECT_EQ(CloseEnhMetaFile(dead), nullptr);
    }
    RECT r{0, 0, 10, 10};
    HDC target = CreateCompatibleDC(nullptr);
    // The kind check works in the other direction too: a live DC is not accepted as a picture.
    EXPECT_EQ(PlayEnhMetaFile(target, reinterpret_cast<HENHMETAFILE>(target), &r), FALSE);
    EXPECT_EQ(PlayEnhMetaFile(target, picture, nullptr), FALSE);
    // The same target and picture succeed once the arguments are right, so the two refusals above
    // were due to the wrong handle and the null rectangle.
    EXPECT_EQ(PlayEnhMetaFile(target, picture, &r), TRUE);
    DeleteDC(target);
    DeleteEnhMetaFile(picture);
    EXPECT_EQ(LiveHandleCount(HandleKind::Dc), before);
}

// One logical point through every map mode of a device whose physical size makes the metric
// units come out in whole pixels: 1000 x 1000 pixels.
TEST(Mapping, EveryMapModeMapsByTheDeviceSize) {
    // The window extent is the device's physical size in the mode's units: 100 mm is 1000 units of
    // 0.1 mm, and 254 mm is 10 inches, or 14400 twips. In the metric, English and twips modes y
    // points up, so device y comes out negative.
    const struct {
        int mode;
        int mm;  // physical size of the 1000-pixel device
        POINT logical;
        POINT device;
        SIZE windowExt;
    } cases[] = {
        {MM_TEXT, 100, {30, 40}, {30, 40}, {1, 1}},
        {MM_LOMETRIC, 100, {300, 400}, {300, -400}, {1000, 1000}},  // 0.1 mm = 1 px
        {MM_HIMETRIC, 100, {3000, 4000}, {300, -400}, {10000, 10000}},
        {MM_LOENGLISH, 254, {300, 400}, {300, -400}, {1000, 1000}},  // 0.01 in = 1 px
        {MM_HIENGLISH, 254, {3000, 4000}, {300, -400}, {10000, 10000}},
        {MM_TWIPS, 254, {1440, 2880}, {100, -200}, {14400, 14400}},
        {MM_ISOTROPIC, 100, {300, 400}, {300, -400}, {1000, 1000}},  // starts as LOMETRIC
    };
    for (const auto& c : cases) {
        ScopedDisplay display(Metrics(1000, 1000, c.mm, c.mm));
        HDC dc = CreateCompatibleDC(nullptr);
        // SetMapMode returns the previous mode, so 0 can only mean failure.
        ASSERT_NE(SetMapMode(dc, c.mode), 0);
        EXPECT_EQ(GetMapMode(dc), c.mode);
        SIZE ext;
        GetWindowExtEx(dc, &ext);
        EXPECT_EQ(ext.cx, c.windowExt.cx) << c.mode;
        EXPECT_EQ(ext.cy, c.windowExt.cy) << c.mode;
        // LPtoDP converts in place, so it works on a copy of the table's point.
        POINT p = c.logical;
        ASSERT_TRUE(LPtoDP(dc, &p, 1));
        EXPECT_EQ(p.x, c.device.x) << c.mode;
        EXPECT_EQ(p.y, c.device.y) << c.mode;
        DeleteDC(dc);
    }
}

TEST(Mapping, ExtentsOnlyCountInTheScalableModes) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_LOMETRIC);
    EXPECT_TRUE(SetWindowExtEx(dc, 10, 10, nullptr));  // accepted, without effect
    SIZE ext;
    GetWindowExtEx(dc, &ext);
    // Still the extent of MM_LOMETRIC, 271 mm in tenths, and not the 10 just set.
    EXPECT_EQ(ext.cx, 2710);
    // A zero extent is refused in any case, as it would leave the mapping without a usable scale.
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 10, nullptr));
    EXPECT_FALSE(SetViewportExtEx(dc, 10, 0, nullptr));
    // MM_ANISOTROPIC keeps the extents of the mode it replaces.
    SetMapMode(dc, MM_ANISOTROPIC);
    // These are the viewport extents MM_LOMETRIC had set: the display's pixels, with y negative
    // because that mode points up.
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 1024);
    EXPECT_EQ(ext.cy, -768);
    // The modes run from 1 to 8, so 0 and 9 are the nearest values outside. A refused mode leaves
    // the current one in place.
    EXPECT_EQ(SetMapMode(dc, 0), 0);
    EXPECT_EQ(SetMapMode(dc, 9), 0);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    DeleteDC(dc);
}

TEST(Mapping, NegativeExtentsAndOriginsFlipAndShift) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    // Starts at -1 so that the 0 expected below proves the old origin was really written.
    POINT previous{-1, -1};
    SetWindowOrgEx(dc, 100, 50, &previous);
    EXPECT_EQ(previous.x, 0);
    SetWindowExtEx(dc, 100, 100, nullptr);
    // Against a window of 100 x 100 this gives a scale of -2 in x and 3 in y. The negative extent
    // mirrors x around the origin.
    SetViewportExtEx(dc, -200, 300, nullptr);
    SetViewportOrgEx(dc, 500, 10, nullptr);
    POINT p[2] = {{100, 50}, {150, 60}};
    LPtoDP(dc, p, 2);
    // The window origin lands exactly on the viewport origin, whatever the scale.
    EXPECT_EQ(p[0].x, 500);
    EXPECT_EQ(p[0].y, 10);
    EXPECT_EQ(p[1].x, 400);  // 500 - 2 * 50
    EXPECT_EQ(p[1].y, 40);   // 10 + 3 * 10
    DeleteDC(dc);
}

TEST(Mapping, IsotropicShrinksTheViewportOfTheLargerScale) {
    const struct {
        kavo::engine::DeviceMetrics metrics;
        // The last size is what the viewport reads back as after the adjustment. In the third case
        // y spans 203 mm and x 271 mm, so x shrinks to 203 mm, and 203 * 1024 / 271 is 767.06,
        // giving 767. In the fourth the x scale is 8 against 4, so x is halved.
        SIZE window, viewport, expected;
    } cases[] = {
        // Square pixels: the y scale (400 / 50) is larger, so y shrinks to 400 * 50 / 100.
        {Metrics(1000, 1000, 100, 100), {100, 50}, {400, 400}, {400, 200}},
        // The signs stay: a flipped y keeps its flip.
        {Metrics(1000, 1000, 100, 100), {100, 50}, {400, -400}, {400, -200}},
        // The default display's pixels are not square: 0.2646 mm wide, 0.2643 mm high.
        {Metrics(1024, 768, 271, 203), {1000, 1000}, {1024, 768}, {767, 768}},
        {Metrics(1000, 1000, 100, 100), {50, 100}, {400, 400}, {200, 400}},
    };
    for (const auto& c : cases) {
        ScopedDisplay display(c.metrics);
        HDC dc = CreateCompatibleDC(nullptr);
        SetMapMode(dc, MM_ISOTROPIC);
        // The window extent is set first because the viewport is then fitted to its proportions.
        SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr);
        SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr);
        SIZE v;
        GetViewportExtEx(dc, &v);
        EXPECT_EQ(v.cx, c.expected.cx);
        EXPECT_EQ(v.cy, c.expected.cy);
        DeleteDC(dc);
    }
}

TEST(Mapping, WorldTransformNeedsAdvancedModeAndComposesAsThePlatform) {
    HDC dc = CreateCompatibleDC(nullptr);
    const XFORM scale2{2, 0, 0, 2, 0, 0};
    const XFORM shift{1, 0, 0, 1, 10, 20};
    // In GM_COMPATIBLE the world transform is refused, so the graphics mode has to change before
    // the transform can.
    EXPECT_FALSE(SetWorldTransform(dc, &scale2));  // GM_COMPATIBLE
    EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
    ASSERT_TRUE(SetWorldTransform(dc, &scale2));

    // Right-multiplying applies the new transform after the old one: (1, 1) -> (2, 2) -> (12, 22).
    ASSERT_TRUE(ModifyWorldTransform(dc, &shift, MWT_RIGHTMULTIPLY));
    POINT p{1, 1};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 22);

    // Left-multiplying applies it first: (1, 1) -> (11, 21) -> (22, 42), then the shift above.
    ASSERT_TRUE(SetWorldTransform(dc, &scale2));
    // SetWorldTransform replaced the earlier product, so this starts from the plain scale again.
    ASSERT_TRUE(ModifyWorldTransform(dc, &shift, MWT_LEFTMULTIPLY));
    p = {1, 1};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 22);
    EXPECT_EQ(p.y, 42);

    // The determinant is 1 * 4 - 2 * 2 = 0, so the transform has no inverse and is refused.
    const XFORM singular{1, 2, 2, 4, 0, 0};
    EXPECT_FALSE(SetWorldTransform(dc, &singular));
    EXPECT_FALSE(ModifyWorldTransform(dc, &shift, 7));
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);  // not while the transform is set
    // Resetting to identity takes no matrix, hence the null pointer. It has to come before the
    // return to GM_COMPATIBLE, which was refused a moment ago.
    ASSERT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
    XFORM x;
    GetWorldTransform(dc, &x);
    EXPECT_EQ(x.eM11, 1.0f);
    EXPECT_EQ(x.eDx, 0.0f);
    DeleteDC(dc);
}

TEST(Mapping, SaveAndRestoreByRelativeAndAbsoluteLevels) {
    HDC dc = CreateCompatibleDC(nullptr);
    // The window origin's x serves as a label for the state: level n is saved with 10 * n, so one
    // number tells which level came back.
    auto org = [&] {
        POINT p;
        GetWindowOrgEx(dc, &p);
        return p.x;
    };
    for (int level = 1; level <= 4; ++level) {
        SetWindowOrgEx(dc, level * 10, 0, nullptr);
        EXPECT_EQ(SaveDC(dc), level);
    }
    // A value that is never saved. It must survive the three refused restores and vanish with the
    // first one that succeeds.
    SetWindowOrgEx(dc, 99, 0, nullptr);
    EXPECT_FALSE(RestoreDC(dc, -5));  // only four levels
    EXPECT_FALSE(RestoreDC(dc, 5));
    EXPECT_FALSE(RestoreDC(dc, 0));
    EXPECT_EQ(org(), 99);
    // Restoring also removes the level, so three remain after this.
    ASSERT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(org(), 40);
    // A positive number names the level itself. Going back to level 2 drops level 3 as well, which
    // is why the next SaveDC returns 2.
    ASSERT_TRUE(RestoreDC(dc, 2));  // the state the second SaveDC kept
    EXPECT_EQ(org(), 20);
    EXPECT_EQ(SaveDC(dc), 2);  // level 1 is still there
    // Two levels exist now, so -2 reaches the first one and leaves the stack empty. The restore
    // after it has nothing to go back to.
    ASSERT_TRUE(RestoreDC(dc, -2));
    EXPECT_EQ(org(), 10);
    EXPECT_FALSE(RestoreDC(dc, -1));
    DeleteDC(dc);
}

TEST(Mapping, CurrentPositionFollowsMovesAndLines) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    POINT previous;
    MoveToEx(dc, 5, 6, &previous);
    EXPECT_EQ(previous.x, 0);
    // LineTo ends at (30, 40) and makes that the current position, which the last MoveToEx reports
    // as the previous one.
    LineTo(dc, 30, 40);
    const POINT pts[] = {{1, 2}, {3, 4}};
    Polyline(dc, pts, 2);  // Polyline leaves the position alone
    MoveToEx(dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, 30);
    EXPECT_EQ(previous.y, 40);
    DeleteDC(dc);
}

TEST(Kernel, MulDivRoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit) {
    // Facts of the platform (the oracle's table); the last exact case is where it is wrong.
    const struct {
        // The product needs 64 bits: 2147483647 squared, divided by 2147483647, must come back
        // whole. 65536 * 65536 / 2 is 2^31, one more than an int holds, and gives -1. As -1 is
        // also a true result, as in -2 * 1 / 3, a caller cannot tell the two apart by the value.
        int a, b, c, expected;
    } cases[] = {
        {1, 1, 2, 1},
        {3, 1, 2, 2},
        {5, 1, 2, 3},
        {-1, 1, 2, -1},
        {-3, 1, 2, -2},
        {1, -1, 2, -1},
        {1, 1, -2, -1},
        {-1, -1, 2, 1},
        {2, 1, 3, 1},
        {1, 1, 3, 0},
        {-2, 1, 3, -1},
        {7, 1, 4, 2},
        {5, 1, 4, 1},
        {-7, 1, 4, -2},
        {1000, 96, 1440, 67},
        {204800, 271, 1024, 54200},
        {0, 5, 0, -1},
        {5, 7, 0, -1},
        {2147483647, 1, 1, 2147483647},
        {2147483647, 2, 1, -1},
        {2147483647, 2, 2, 2147483647},
        {2147483647, 2147483647, 2147483647, 2147483647},
        {-2147483647 - 1, 1, 1, -1},  // the platform treats -2^31 as not fitting
        {65536, 65536, 2, -1},
        {46341, 46341, 1, -1},
        {1073741823, 2, 1, 2147483646},
        {2147483647, 2147483647, 1073741824, -1},
        {1, -2147483647 - 1, -2147483647 - 1, 1},  // exact: 1 (the oracle says 0)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

TEST(Kernel, VirtualAllocGivesWholeCommittedBlocks) {
    auto* p = static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, 10000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // Both bytes are unsigned, so the sum is 0 only if each of them is. They are the first and
    // last byte asked for.
    EXPECT_EQ(p[0] + p[9999], 0);  // committed pages read as zeros
    p[0] = 1;
    p[9999] = 2;
    // The refused releases must leave the block allocated, because the correct call below still
    // has to succeed.
    EXPECT_FALSE(VirtualFree(p + 4096, 0, MEM_RELEASE));  // not the start of a block
    EXPECT_FALSE(VirtualFree(p, 10000, MEM_RELEASE));     // release takes size 0
    EXPECT_FALSE(VirtualFree(p, 0, MEM_DECOMMIT));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));  // already gone

    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 16, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 16, MEM_COMMIT, 0x40), nullptr);
    // A size this large would wrap to a small one if it were rounded up to whole pages, so it has
    // to fail instead of returning a tiny block.
    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_FALSE(VirtualFree(nullptr, 0, MEM_RELEASE));
}

}  // namespace
