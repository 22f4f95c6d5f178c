// Recordings that exercise every kind of record the recorder writes. Each must read back through
// SetEnhMetaFileBits; with KAVO_ENGINE_FIXTURE_DIR set they are also written there, so that
// tests/scripts/uemf_recordings.sh can hand them to independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/gdi.h"
#include "tests/unit/engine/engine_test_util.h"

namespace {

using kavo::test::BytesOf;

// Draws a table of small pictures through the GDI calls, closes each recording into bytes and
// loads those bytes again. The same shapes are reused under several mappings, so only the setup
// before them differs. One more picture is recorded, played into a second recording and put
// through the same check. BytesOf deletes the closed handle, so the test loads a fresh one from
// the bytes and deletes that too.
void Shapes(HDC dc) {
    Rectangle(dc, 10, 10, 200, 120);
    Ellipse(dc, 50, 50, 150, 100);
    const POINT pts[] = {{0, 0}, {100, 30}, {30, 100}, {250, 250}};
    Polyline(dc, pts, 4);
    Polygon(dc, pts, 3);
    PolyBezier(dc, pts, 4);
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 300, 40);
}

// Each call passes a buffer of one 64-byte row, with the start scan and source y both set to that
// row. In plain pixel units the rows can join one EMR_STRETCHDIBITS band; under the scaled mapping
// in Played they stay EMR_SETDIBITSTODEVICE records.
void Rows(HDC dc) {
    const int w = 16, h = 8;
    BITMAPINFO bmi{};
    bmi.bmiHeader = {40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetStretchBltMode(dc, COLORONCOLOR);
    for (int row = 0; row < h; ++row) {
        std::vector<std::uint8_t> bits(w * 4, static_cast<std::uint8_t>(row * 30));
        SetDIBitsToDevice(dc, 0, row, w, 1, 0, row, row, 1, bits.data(), &bmi, DIB_RGB_COLORS);
    }
}

struct Fixture {
    const char* name;
    // When false, no frame is passed and the recorder derives one from the drawn bounds.
    bool frame;
    std::function<void(HDC)> draw;
};

const Fixture kFixtures[] = {
    {"empty", false, [](HDC) {}},
    {"shapes_text_mode", false, Shapes},
    {"shapes_lometric", true,
     [](HDC dc) {
         SetMapMode(dc, MM_LOMETRIC);
         Shapes(dc);
     }},
    {"shapes_isotropic_flipped", false,
     [](HDC dc) {
         SetMapMode(dc, MM_ISOTROPIC);
         SetWindowExtEx(dc, 1000, 1000, nullptr);
         SetViewportExtEx(dc, 300, -300, nullptr);
         // Device y is 300 - 0.3 x logical y, so 0 lands on 300 and 1000 on 0.
         SetViewportOrgEx(dc, 0, 300, nullptr);
         Shapes(dc);
     }},
    {"shapes_world_rotated", false,
     [](HDC dc) {
         // GDI refuses a world transform while the DC is in compatible mode.
         SetGraphicsMode(dc, GM_ADVANCED);
         // A pure rotation, as 0.8² + 0.6² = 1, then a shift of 100: (100, 30) goes to (162, 84).
         const XFORM x{0.8f, 0.6f, -0.6f, 0.8f, 100, 0};
         SetWorldTransform(dc, &x);
         SaveDC(dc);
         Shapes(dc);
         RestoreDC(dc, -1);
     }},
    {"bitmap_rows", true, Rows},
    {"comment", false,
     [](HDC dc) {
         const BYTE data[] = "kavo test comment";
         // The size counts the terminating zero: 18 bytes, which do not end on a four-byte
         // boundary, so the record needs padding.
         GdiComment(dc, sizeof data, data);
         Rectangle(dc, 0, 0, 10, 10);
     }},
};

// A picture with a frame, played into a rectangle of another recording (the loader's
// re-recording as well).
std::vector<std::uint8_t> Played() {
    const RECT frame{0, 0, 5000, 3000};
    HDC inner = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    SetMapMode(inner, MM_ANISOTROPIC);
    SetWindowExtEx(inner, 500, 300, nullptr);
    // The frame in pixels of the default 1024 x 768, 271 x 203 mm device: 50 mm x 1024 / 271 is
    // about 189, and 30 mm x 768 / 203 about 113.
    SetViewportExtEx(inner, 189, 113, nullptr);
    Shapes(inner);
    Rows(inner);
    HENHMETAFILE picture = CloseEnhMetaFile(inner);
    const RECT rect{10, 20, 310, 200};
    // The rectangle times 31, in hundredths of a millimetre: 10 becomes 310 and 200 becomes 6200.
    const RECT outerFrame{310, 620, 9610, 6200};
    HDC outer = CreateEnhMetaFileA(nullptr, nullptr, &outerFrame, nullptr);
    PlayEnhMetaFile(outer, picture, &rect);
    DeleteEnhMetaFile(picture);
    return BytesOf(CloseEnhMetaFile(outer));
}

void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const char* dir = std::getenv("KAVO_ENGINE_FIXTURE_DIR");
    if (!dir || !*dir) return;
    const std::string path = std::string(dir) + "/" + name + ".emf";
    FILE* f = std::fopen(path.c_str(), "wb");
    // The directory must already exist. A failed assertion returns from this function only, so the
    // remaining fixtures still run.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(EngineFixtures, RecordingsReadBack) {
    for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(fx.name);
        const RECT frame{0, 0, 8000, 6000};
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, fx.frame ? &frame : nullptr, nullptr);
        fx.draw(dc);
        const auto bytes = BytesOf(CloseEnhMetaFile(dc));
        HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        EXPECT_NE(h, nullptr);
        DeleteEnhMetaFile(h);
        Write(fx.name, bytes);
    }
    const auto played = Played();
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(played.size()), played.data());
    EXPECT_NE(h, nullptr);
    DeleteEnhMetaFile(h);
    Write("played_into_rect", played);
}

}  // namespace
