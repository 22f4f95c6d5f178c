// Small pictures that use every family of drawing record, converted to EMF: each conversion
// must hold its expected records and pass the EMF validation. With KAVO_WMF_OUT set to a folder,
// each picture is written there as NAME.wmf beside its conversion NAME.emf, for the
// interoperability script (independent readers, and the platform's renderer drawing both).
// The text picture is not compared by drawing: without the fonts' metrics kavo writes no
// spacing array, and a renderer lays the text out again at its own size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/emf/emf_reader.h"
#include "platform/engine/bytes.h"
#include "platform/gdi.h"
#include "tests/support/wmf_builder.h"

namespace kavo::test {
namespace {

void Write(const std::string& path, const Bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

struct Fixture {
    const char* name;
    std::function<void(WmfBuilder&)> draw;
    std::vector<std::uint32_t> expected;  // EMF record types that must appear
};

WmfBuilder Page() {
    WmfBuilder b;
    b.SetMapMode(MM_ANISOTROPIC).SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    b.SetBkMode(1);
    return b;
}

const Fixture kFixtures[] = {
    {"shapes",
     [](WmfBuilder& b) {
         b.CreatePen(0, 8, 0x000000FF).SelectObject(0);
         b.CreateBrush(0, 0x0000FF00).SelectObject(1);
         b.Rectangle(50, 50, 300, 250)
             .Ellipse(350, 50, 600, 250)
             .RoundRect(650, 50, 950, 250, 60, 60);
         b.Polygon({{100, 350}, {250, 300}, {300, 450}, {120, 480}});
         b.Polyline({{350, 300}, {450, 480}, {550, 300}, {650, 480}});
         b.PolyPolygon({{{700, 300}, {950, 300}, {950, 480}, {700, 480}},
                        {{760, 350}, {890, 350}, {890, 430}, {760, 430}}});
         b.ArcLike(META_ARC, 50, 550, 300, 800, 300, 675, 175, 550);
         b.ArcLike(META_PIE, 350, 550, 600, 800, 600, 675, 475, 550);
         b.ArcLike(META_CHORD, 650, 550, 900, 800, 900, 675, 775, 550);
         b.MoveTo(50, 900).LineTo(950, 900);
         b.SelectObject(0).DeleteObject(1);
     },
     {EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT, EMR_RECTANGLE, EMR_ELLIPSE, EMR_ROUNDRECT,
      EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYPOLYGON16, EMR_ARC, EMR_PIE, EMR_CHORD, EMR_MOVETOEX,
      EMR_LINETO}},
    {"text",
     [](WmfBuilder& b) {
         b.CreateFont(-90, 0, "Arial", 700).SelectObject(0);
         b.SetTextColor(0x00800000);
         b.TextOut(60, 100, "Kavo WMF text");
         b.SetBkMode(2).SetBkColor(0x0000FFFF);
         b.ExtTextOut(60, 400, 2, {50, 380, 900, 520}, "Opaque box", {});
         b.CreateFont(-90, 238, "Arial").SelectObject(1);
         b.TextOut(60, 700, "\x8A\xB9\xEA");
     },
     {EMR_EXTCREATEFONTINDIRECTW, EMR_EXTTEXTOUTW, EMR_SETTEXTCOLOR, EMR_SETBKCOLOR}},
    {"bitmaps",
     [](WmfBuilder& b) {
         b.StretchDib(50, 50, 400, 400, 0, 0, 8, 8, MakeDib(8, 8, 24));
         b.DibStretchBlt(500, 50, 400, 400, 0, 0, 8, 8, MakeDib(8, 8, 8));
         Bytes mono;
         for (int y = 0; y < 16; ++y) {
             mono.push_back(y % 2 ? 0xF0 : 0x0F);
             mono.push_back(y % 2 ? 0x0F : 0xF0);
         }
         b.BitBlt16(50, 500, 16, 16, 0, 0, 16, 16, 1, mono);
         b.CreateBrush(0, 0x00FF00FF).SelectObject(0);
         b.PatBlt(500, 500, 400, 400, 0x00F00021);
     },
     {EMR_STRETCHDIBITS, EMR_BITBLT}},
    {"clipping",
     [](WmfBuilder& b) {
         b.CreateBrush(0, 0x000000FF).SelectObject(0);
         b.SaveDC();
         b.IntersectClipRect(100, 100, 500, 500);
         b.Rectangle(0, 0, 1000, 1000);
         b.RestoreDC(-1);
         b.CreateRectRegion(600, 600, 900, 900);
         b.CreateBrush(0, 0x00FF0000);
         b.FillRegion(1, 2);
         // No clip region here: the format gives it in device units, which two renderings of
         // different sizes cannot share (the unit tests cover it).
         b.ExcludeClipRect(650, 100, 750, 400);
         b.CreateBrush(0, 0x0000FF00).SelectObject(3);
         b.Ellipse(550, 50, 950, 450);
     },
     {EMR_INTERSECTCLIPRECT, EMR_EXCLUDECLIPRECT, EMR_SAVEDC, EMR_RESTOREDC, EMR_FILLRGN}},
};

TEST(WmfInteropFixtures, ConvertWithTheirExpectedRecords) {
    const char* dir = std::getenv("KAVO_WMF_OUT");
    for (const Fixture& f : kFixtures) {
        WmfBuilder b = Page();
        f.draw(b);
        Bytes wmf = b.Build();
        // A size for the picture, so that its frame is the WMF's whole window (with no size the
        // frame is what was drawn, and a renderer would scale the two pictures differently).
        METAFILEPICT mfp{MM_ANISOTROPIC, 10000, 10000, nullptr};
        HENHMETAFILE h = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, &mfp);
        ASSERT_NE(h, nullptr) << f.name;
        Bytes emf(GetEnhMetaFileBits(h, 0, nullptr));
        GetEnhMetaFileBits(h, UINT(emf.size()), emf.data());
        DeleteEnhMetaFile(h);
        emf::Fault fault;
        EXPECT_TRUE(emf::ValidateEmf(emf.data(), emf.size(), &fault))
            << f.name << ": " << (fault.reason ? fault.reason : "");
        std::vector<std::uint32_t> types;
        for (std::size_t at = engine::Get32(emf.data() + 4); at + 8 <= emf.size();) {
            types.push_back(engine::Get32(emf.data() + at));
            std::uint32_t size = engine::Get32(emf.data() + at + 4);
            if (size < 8) break;
            at += size;
        }
        for (std::uint32_t t : f.expected) {
            EXPECT_NE(std::find(types.begin(), types.end(), t), types.end())
                << f.name << " lacks EMF record " << t;
        }
        if (dir && *dir) {
            Write(std::string(dir) + "/" + f.name + ".wmf", wmf);
            Write(std::string(dir) + "/" + f.name + ".emf", emf);
        }
    }
}

}  // namespace
}  // namespace kavo::test
