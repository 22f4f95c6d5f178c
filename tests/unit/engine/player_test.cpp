// The EMF player: a picture played into a rectangle of a recording, with its mapping turned into
// a world transform, its objects renumbered, its regions moved, and its save levels kept apart
// from the target's.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/engine/dc_state.h"
#include "platform/engine/emf_player.h"
#include "platform/engine/emf_recorder.h"
#include "platform/gdi.h"
#include "tests/support/emf_builder.h"
#include "tests/unit/engine/engine_test_util.h"

namespace {

using kavo::engine::Get32;
using kavo::engine::GetFloat;
using kavo::engine::GetS32;
using kavo::test::BytesOf;
using kavo::test::EmfBuilder;
using kavo::test::FindRecord;
using kavo::test::Metrics;
using kavo::test::Payload;
using kavo::test::Records;
using kavo::test::RectAt;
using kavo::test::ScopedDisplay;
using kavo::test::Types;

// Ten pixels per millimetre, so that frames in hundredths of a millimetre are a tenth of a pixel.
kavo::engine::DeviceMetrics TenPerMm() {
    return Metrics(1000, 1000, 100, 100);
}

HENHMETAFILE Load(const std::vector<std::uint8_t>& bytes) {
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

std::vector<std::uint8_t> PlayInto(HENHMETAFILE picture, RECT rect, const RECT* frame = nullptr) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, frame, nullptr);
    EXPECT_TRUE(PlayEnhMetaFile(dc, picture, &rect));
    return BytesOf(CloseEnhMetaFile(dc));
}

XFORM XformAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    XFORM x;
    std::memcpy(&x, b.data() + at, sizeof x);
    return x;
}

// A 100 x 50 pixel picture (frame 1000 x 500 hundredths of a millimetre) of one rectangle, drawn
// in its own anisotropic mapping of ten logical units per pixel.
std::vector<std::uint8_t> MappedPicture() {
    const RECT frame{0, 0, 1000, 500};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 500, nullptr);
    SetViewportExtEx(dc, 100, 50, nullptr);
    Rectangle(dc, 0, 0, 1000, 500);
    return BytesOf(CloseEnhMetaFile(dc));
}

TEST(Player, MapsTheFrameOntoTheRectangle) {
    ScopedDisplay display(TenPerMm());
    HENHMETAFILE picture = Load(MappedPicture());
    ASSERT_NE(picture, nullptr);
    const auto out = PlayInto(picture, {200, 100, 400, 200});
    DeleteEnhMetaFile(picture);

    // The picture's mapping is absorbed: one transform of logical units to the target's.
    EXPECT_EQ(Types(out), (std::vector<std::uint32_t>{EMR_HEADER, EMR_SAVEDC, EMR_SETWORLDTRANSFORM,
                                                      EMR_SETWORLDTRANSFORM, EMR_RECTANGLE,
                                                      EMR_RESTOREDC, EMR_EOF}));
    const auto all = Records(out);
    // The last transform before the drawing: 0.1 (picture mapping) x 2 (frame to rectangle).
    const XFORM x = XformAt(out, all[3].offset + 8);
    EXPECT_FLOAT_EQ(x.eM11, 0.2f);
    EXPECT_FLOAT_EQ(x.eM22, 0.2f);
    EXPECT_FLOAT_EQ(x.eM12, 0.0f);
    EXPECT_FLOAT_EQ(x.eDx, 200.0f);
    EXPECT_FLOAT_EQ(x.eDy, 100.0f);
    EXPECT_EQ(GetS32(out.data() + all[5].offset + 8), -1);
    EXPECT_EQ(RectAt(out, 8), (RECT{200, 100, 399, 199}));
    EXPECT_EQ(RectAt(out, 24), (RECT{2000, 1000, 3990, 1990}));
}

TEST(Player, PlacementFollowsTheTargetsOwnMapping) {
    ScopedDisplay display(TenPerMm());
    HENHMETAFILE picture = Load(MappedPicture());
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // The target draws in a mapping that halves and flips y: the rectangle is in its units.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 1, -1, nullptr);
    SetViewportOrgEx(dc, 0, 500, nullptr);
    const RECT rect{0, 0, 200, 100};
    ASSERT_TRUE(PlayEnhMetaFile(dc, picture, &rect));
    POINT p{10, 10};
    LPtoDP(dc, &p, 1);  // the target's state is what it was before playback
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 495);
    EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_COMPATIBLE);
    const auto out = BytesOf(CloseEnhMetaFile(dc));
    DeleteEnhMetaFile(picture);
    EXPECT_EQ(RectAt(out, 8), (RECT{0, 450, 99, 499}));
}

TEST(Player, RenumbersObjectsIntoTheTargetsTable) {
    // The picture creates a pen in slot 1 and a brush in slot 2, uses a slot it never filled
    // (skipped), and leaves both objects alive.
    EmfBuilder b;
    b.Handles(3);
    b.Add(EMR_CREATEPEN, Payload{1, 0, 1, 0, 0x0000FF});
    b.Add(EMR_CREATEBRUSHINDIRECT, Payload{2, 0, 0x00FF00, 0});
    b.Add(EMR_SELECTOBJECT, Payload{1});
    b.Add(EMR_SELECTOBJECT, Payload{2});
    b.Add(EMR_SELECTOBJECT, Payload{ENHMETA_STOCK_OBJECT | NULL_BRUSH});
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    b.Add(EMR_DELETEOBJECT, Payload{1});
    b.Add(EMR_SELECTOBJECT, Payload{1});  // deleted: skipped
    HENHMETAFILE picture = Load(b.Build());
    ASSERT_NE(picture, nullptr);

    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    const RECT rect{0, 0, 99, 99};
    ASSERT_TRUE(PlayEnhMetaFile(dc, picture, &rect));
    ASSERT_TRUE(PlayEnhMetaFile(dc, picture, &rect));  // slots are free again afterwards
    const auto out = BytesOf(CloseEnhMetaFile(dc));
    DeleteEnhMetaFile(picture);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> uses;
    for (const auto& r : Records(out)) {
        if (r.type == EMR_CREATEPEN || r.type == EMR_CREATEBRUSHINDIRECT ||
            r.type == EMR_SELECTOBJECT || r.type == EMR_DELETEOBJECT) {
            uses.emplace_back(r.type, Get32(out.data() + r.offset + 8));
        }
    }
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> once = {
        {EMR_CREATEPEN, 1},
        {EMR_CREATEBRUSHINDIRECT, 2},
        {EMR_SELECTOBJECT, 1},
        {EMR_SELECTOBJECT, 2},
        {EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | NULL_BRUSH},
        {EMR_DELETEOBJECT, 1},
        {EMR_DELETEOBJECT, 2},  // the picture's leftovers die with its playback
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(uses, twice);
    EXPECT_EQ(Get32(out.data() + 56) & 0xFFFF, 3u);
}

TEST(Player, DropsAnObjectTheTargetCannotHoldWithItsUses) {
    EmfBuilder b;
    b.Handles(2);
    b.Add(EMR_CREATEBRUSHINDIRECT, Payload{1, 0, 0x00FF00, 0});
    b.Add(EMR_SELECTOBJECT, Payload{1});
    b.Add(EMR_FILLRGN, Payload()
                           .Rect(0, 0, 9, 9)
                           .U32(48)
                           .U32(1)
                           .U32(32)
                           .U32(1)
                           .U32(1)
                           .U32(16)
                           .Rect(0, 0, 10, 10)
                           .Rect(0, 0, 10, 10));
    const auto bytes = b.Build();

    // A device whose table is full.
    struct Full : kavo::engine::Device {
        std::unique_ptr<kavo::engine::EmfRecorder> inner =
            kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
        std::vector<std::uint32_t> types;
        void Emit(const std::uint8_t* r, std::uint32_t size) override {
            types.push_back(Get32(r));
            inner->Emit(r, size);
        }
        std::uint32_t AllocObjectIndex() override { return 0; }
        const kavo::engine::DcState& State() const override { return inner->State(); }
        const kavo::engine::DeviceMetrics& Metrics() const override { return inner->Metrics(); }
    } full;
    ASSERT_TRUE(kavo::engine::PlayEnhRecords(bytes.data(), bytes.size(), {}, full, {}));
    EXPECT_EQ(full.types,
              (std::vector<std::uint32_t>{EMR_SAVEDC, EMR_SETWORLDTRANSFORM, EMR_RESTOREDC}));
}

TEST(Player, MovesClipRegionsIntoDeviceUnitsAndKeepsPaintRegionsLogical) {
    EmfBuilder b;
    b.Frame(0, 0, 2710, 2030);  // 102.4 x 76.8 pixels of its 1024 x 768 device: ten times less
    b.Add(EMR_EXTSELECTCLIPRGN, Payload()
                                    .U32(48)
                                    .U32(RGN_COPY)
                                    .U32(32)
                                    .U32(1)
                                    .U32(1)
                                    .U32(16)
                                    .Rect(0, 0, 100, 50)
                                    .Rect(0, 0, 100, 50));
    b.Add(EMR_PAINTRGN, Payload()
                            .Rect(0, 0, 9, 9)
                            .U32(48)
                            .U32(32)
                            .U32(1)
                            .U32(1)
                            .U32(16)
                            .Rect(10, 10, 20, 20)
                            .Rect(10, 10, 20, 20));
    b.Add(EMR_EXTSELECTCLIPRGN, Payload().U32(0).U32(RGN_COPY));  // a reset has no data
    HENHMETAFILE picture = Load(b.Build());
    ASSERT_NE(picture, nullptr);
    const auto out = PlayInto(picture, {100, 50, 1124, 818});
    DeleteEnhMetaFile(picture);
    const auto all = Records(out);
    const auto* clip = FindRecord(all, EMR_EXTSELECTCLIPRGN);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(RectAt(out, clip->offset + 16 + 16), (RECT{100, 50, 1100, 550}));  // rcBound
    EXPECT_EQ(RectAt(out, clip->offset + 16 + 32), (RECT{100, 50, 1100, 550}));
    const auto* paint = FindRecord(all, EMR_PAINTRGN);
    ASSERT_NE(paint, nullptr);
    // A painting record's region is in logical units: the played world transform maps it, so
    // its data stay as the picture gave them while its bounds are the target's device box.
    EXPECT_EQ(RectAt(out, paint->offset + 28 + 32), (RECT{10, 10, 20, 20}));
    EXPECT_EQ(RectAt(out, paint->offset + 8), (RECT{200, 150, 299, 249}));
    EXPECT_EQ(RectAt(out, 8), (RECT{200, 150, 299, 249}));
}

TEST(Player, NeverRestoresBelowItsOwnLevel) {
    EmfBuilder b;
    b.Add(EMR_RESTOREDC, Payload{static_cast<std::uint32_t>(-1)});  // nothing of its own saved
    b.Add(EMR_SAVEDC);
    b.Add(EMR_SAVEDC);
    b.Add(EMR_RESTOREDC, Payload{static_cast<std::uint32_t>(-3)});  // one more than it has
    b.Add(EMR_RESTOREDC, Payload{1});                               // its first level: up 2
    HENHMETAFILE picture = Load(b.Build());
    ASSERT_NE(picture, nullptr);
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SaveDC(dc);
    SetWindowOrgEx(dc, 7, 7, nullptr);
    const RECT rect{0, 0, 99, 99};
    ASSERT_TRUE(PlayEnhMetaFile(dc, picture, &rect));
    POINT org;
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(org.x, 7);
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, -1));  // the playback left the target's stack as it was
    const auto out = BytesOf(CloseEnhMetaFile(dc));
    DeleteEnhMetaFile(picture);
    std::vector<std::int32_t> restores;
    for (const auto& r : Records(out)) {
        if (r.type == EMR_RESTOREDC) restores.push_back(GetS32(out.data() + r.offset + 8));
    }
    // The picture's level 1, then the playback's own bracket, then the caller's.
    EXPECT_EQ(restores, (std::vector<std::int32_t>{-2, -1, -1}));
}

// What the loader does for a picture without a frame: a new recording with frame = bounds x 31,
// the old picture played onto the bounds.
TEST(Player, ReRecordsAPictureWithoutAFrameFromItsBounds) {
    EmfBuilder b;
    b.Frame(0, 0, 0, 0);
    b.Bounds(0, 0, 100, 50);
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 101, 51));
    HENHMETAFILE old = Load(b.Build());
    ASSERT_NE(old, nullptr);
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(old, sizeof h, &h);
    const RECT bounds = h.rclBounds;
    const RECT frame{bounds.left * 31, bounds.top * 31, bounds.right * 31, bounds.bottom * 31};
    const auto out = PlayInto(old, bounds, &frame);
    DeleteEnhMetaFile(old);
    EXPECT_EQ(RectAt(out, 24), (RECT{0, 0, 3100, 1550}));
    EXPECT_EQ(RectAt(out, 8), (RECT{0, 0, 100, 50}));
    const auto all = Records(out);
    const auto* t = FindRecord(all, EMR_SETWORLDTRANSFORM);
    ASSERT_NE(t, nullptr);
    const XFORM x = XformAt(out, t->offset + 8);
    EXPECT_FLOAT_EQ(x.eM11, 1.0f);
    EXPECT_FLOAT_EQ(x.eM22, 1.0f);
    EXPECT_FLOAT_EQ(x.eDx, 0.0f);
    HENHMETAFILE again = Load(out);
    EXPECT_NE(again, nullptr);
    DeleteEnhMetaFile(again);
}

TEST(Player, PlacementForRectScalesTheFrameInDeviceUnits) {
    EmfBuilder b;                     // a 1024 x 768 device of 271 x 203 mm
    b.Frame(2710, 2030, 5420, 4060);  // (102.4, 76.8) to (204.8, 153.6) pixels
    const auto bytes = b.Build();
    const auto a = kavo::engine::PlacementForRect(bytes.data(), bytes.size(), {0, 0, 512, 384});
    EXPECT_NEAR(a.m11, 5.0, 1e-9);
    EXPECT_NEAR(a.m22, 5.0, 1e-9);
    EXPECT_NEAR(a.dx, -512.0, 1e-9);
    EXPECT_NEAR(a.dy, -384.0, 1e-9);
    // Bytes that are no EMF place nothing and play nothing.
    const std::uint8_t junk[100] = {};
    EXPECT_TRUE(kavo::engine::PlacementForRect(junk, sizeof junk, {0, 0, 5, 5}).IsIdentity());
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    EXPECT_FALSE(kavo::engine::PlayEnhRecords(junk, sizeof junk, {}, *rec, {}));
}

TEST(Player, LeavesOutRecordTypesTheFormatDoesNotDefine) {
    EmfBuilder b;
    for (std::uint32_t type : {69u, 107u, 117u, 123u, 250u, 0x80000001u}) b.Add(type, Payload{1});
    b.Add(EMR_SETBKMODE, Payload{1});
    const auto bytes = b.Build();
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    ASSERT_TRUE(kavo::engine::PlayEnhRecords(bytes.data(), bytes.size(), {}, *rec, {}));
    EXPECT_EQ(Types(rec->Finish()),
              (std::vector<std::uint32_t>{EMR_HEADER, EMR_SAVEDC, EMR_SETWORLDTRANSFORM,
                                          EMR_SETBKMODE, EMR_RESTOREDC, EMR_EOF}));
}

TEST(Player, StopsAtABrokenFrameInBytesThatWereNotValidated) {
    EmfBuilder b;
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 10, 10));
    b.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 20, 20));
    auto bytes = b.Build();
    kavo::test::Poke32(bytes, b.RecordOffset(2) + 4, 0x7FFFFFF0);  // past the end
    auto rec = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    ASSERT_TRUE(kavo::engine::PlayEnhRecords(bytes.data(), bytes.size(), {}, *rec, {}));
    const auto out = rec->Finish();
    EXPECT_EQ(Types(out), (std::vector<std::uint32_t>{EMR_HEADER, EMR_SAVEDC, EMR_SETWORLDTRANSFORM,
                                                      EMR_RECTANGLE, EMR_RESTOREDC, EMR_EOF}));
}

}  // namespace

// A picture's records assume a new DC. Whatever the target was left with (a wide pen, a text
// colour, an alignment, a transparent background) is put back to the defaults for the picture,
// and comes back after it.
TEST(Player, PictureStartsFromTheDefaultStateWhateverTheTargetHolds) {
    EmfBuilder b;
    b.Add(EMR_RECTANGLE, Payload().Rect(10, 10, 20, 20));
    const auto picture = b.Build();

    auto target = kavo::engine::EmfRecorder::Create(kavo::engine::DisplayMetrics(), nullptr);
    auto& t = *target;
    auto emitT = [&](std::uint32_t type, std::initializer_list<std::uint32_t> words) {
        std::vector<std::uint8_t> r(8 + 4 * words.size());
        kavo::engine::Put32(r.data(), type);
        kavo::engine::Put32(r.data() + 4, static_cast<std::uint32_t>(r.size()));
        std::size_t at = 8;
        for (auto w : words) kavo::engine::Put32(r.data() + (at += 4) - 4, w);
        t.Emit(r.data(), static_cast<std::uint32_t>(r.size()));
    };
    emitT(EMR_CREATEPEN, {t.AllocObjectIndex(), 0, 40, 0, 0x0000FF});
    emitT(EMR_SELECTOBJECT, {1});
    emitT(EMR_SETTEXTCOLOR, {0x0000FF});
    emitT(EMR_SETBKMODE, {1});
    emitT(EMR_SETTEXTALIGN, {1 | 2});
    ASSERT_TRUE(kavo::engine::PlayEnhRecords(picture.data(), picture.size(), {}, t, {}));
    EXPECT_EQ(t.State().Current().pen, 1u);  // the target's own state once the picture is done
    EXPECT_EQ(t.State().Current().textColor, 0x0000FFu);
    EXPECT_EQ(t.State().TextAlign(), 3u);
    const auto out = target->Finish();

    const auto all = Records(out);
    std::size_t save = 0;
    while (save < all.size() && all[save].type != EMR_SAVEDC) ++save;
    ASSERT_LT(save, all.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resets;
    std::size_t i = save + 1;
    for (; i < all.size() && all[i].type != EMR_SETWORLDTRANSFORM; ++i) {
        resets.emplace_back(all[i].type, Get32(out.data() + all[i].offset + 8));
    }
    EXPECT_EQ(resets, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                          {EMR_SETTEXTCOLOR, 0},
                          {EMR_SETBKMODE, 2},
                          {EMR_SETTEXTALIGN, 0},
                          {EMR_SELECTOBJECT, ENHMETA_STOCK_OBJECT | BLACK_PEN}}));
    // The rectangle is drawn with the one-pixel stock pen, not the target's 40-unit one.
    EXPECT_EQ(RectAt(out, 8), (RECT{10, 10, 19, 19}));
}
