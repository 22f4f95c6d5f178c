// Rendering a picture into files: the canvas size rules, the three formats, and files that
// appear whole or not at all.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "tests/support/emf_builder.h"
#include "tests/support/wmf_builder.h"
#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

// One inch square (2540 hundredths of a millimetre), a red rectangle over its left half.
std::vector<std::uint8_t> RedHalf() {
    return RedRectangleEmf(95, 2539, 0, 0, 48, 96);
}

// Reads in binary, so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, which the comparisons below then reject.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class RenderFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char dir[] = "/tmp/kavo-render-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // Stored before the picture is opened, so TearDown removes the directory even when opening
        // fails.
        dir_ = dir;
        std::string why;
        ASSERT_TRUE(draw::OpenPicture(RedHalf(), &picture_, &why)) << why;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    // The picture's own size at 96 pixels per inch, 96 x 96 for the one inch square; the other
    // settings keep their defaults.
    draw::RenderSettings Settings() {
        draw::RenderSettings s;
        draw::NaturalSize(picture_, 96, &s.width, &s.height);
        return s;
    }
    std::string dir_;
    draw::Picture picture_;
};

TEST_F(RenderFile, PngHoldsThePixelsAndTheResolution) {
    draw::RenderSettings s = Settings();
    EXPECT_EQ(s.width, 96);
    EXPECT_EQ(s.height, 96);
    s.exact = true;
    const std::string out = dir_ + "/a.png";
    std::string why;
    ASSERT_EQ(draw::RenderToFile(picture_, s, draw::OutputFormat::Png, out, &why),
              draw::RenderResult::Ok)
        << why;
    FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    EXPECT_EQ(png_get_image_width(png, info), 96u);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    ASSERT_TRUE(png_get_pHYs(png, info, &rx, &ry, &unit));
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    // 96 / 0.0254 is 3779.5 pixels per metre, rounded up.
    EXPECT_EQ(rx, 3780u);  // 96 per inch
    // RGB without alpha takes three bytes a pixel, which is why the colour type is checked first.
    std::vector<png_byte> row(96 * 3);
    // Rows can only be read in sequence, and each overwrites the last, so the buffer ends up
    // holding row 40.
    for (int y = 0; y <= 40; ++y) png_read_row(png, row.data(), nullptr);
    EXPECT_EQ(row[10 * 3], 255);      // red on the left
    EXPECT_EQ(row[10 * 3 + 1], 0);
    // Red is 255 on both sides of the edge at x = 48, so green is what tells white from red.
    EXPECT_EQ(row[80 * 3 + 1], 255);  // white on the right
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
}

TEST_F(RenderFile, VectorFormatsAndATransparentBackground) {
    draw::RenderSettings s = Settings();
    std::string why;
    ASSERT_EQ(draw::RenderToFile(picture_, s, draw::OutputFormat::Svg, dir_ + "/a.svg", &why),
              draw::RenderResult::Ok);
    const std::string svg = Slurp(dir_ + "/a.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("72pt"), std::string::npos) << "one inch at 72 points";
    ASSERT_EQ(draw::RenderToFile(picture_, s, draw::OutputFormat::Pdf, dir_ + "/a.pdf", &why),
              draw::RenderResult::Ok);
    EXPECT_EQ(Slurp(dir_ + "/a.pdf").substr(0, 5), "%PDF-");

    s.transparent = true;
    bool played = false;
    cairo_surface_t* img = draw::RenderToImage(picture_, s, &played);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(played);
    // Cairo may still hold back drawing; the flush has to come before the pixels are read
    // directly.
    cairo_surface_flush(img);
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(img));
    // Pixels are 32-bit words with alpha in the top byte, and a row is 96 of them without padding,
    // so y * 96 + x finds a pixel.
    EXPECT_EQ(px[40 * 96 + 80] >> 24, 0u) << "nothing drawn: transparent";
    EXPECT_EQ(px[40 * 96 + 10], 0xFFFF0000u);
    // The caller owns the returned surface.
    cairo_surface_destroy(img);
}

// A bitmap on a vector page: the page keeps its picture until it is finished, after the record
// that drew it is gone (the sanitizer build checks that no freed pixels are read then).
TEST(RenderVector, BitmapsOutliveTheirRecordOnVectorPages) {
    EmfBuilder b;
    // Both rectangles include their last edge: 10 pixels, and about 2.65 mm, which is 10 pixels at
    // 96 per inch.
    b.Bounds(0, 0, 9, 9).Frame(0, 0, 265, 265);
    Payload p;
    p.Rect(0, 0, 9, 9).S32(0).S32(0).S32(0).S32(0).S32(2).S32(2);
    // Offsets count from the start of the record: 8 bytes of type and size, 16 of bounds and 14
    // fields of 4 bytes put the bitmap header at 80. Its 40 bytes put the bits at 120. A row of
    // two 24-bit pixels is 6 bytes padded to 8, so two rows take 16.
    p.U32(80).U32(40).U32(120).U32(16).U32(DIB_RGB_COLORS).U32(SRCCOPY).S32(10).S32(10);
    p.Bytes(DibHeader(2, 2, 24)).Bytes(DibBits(2, 2, 24, 0x40));
    b.Add(EMR_STRETCHDIBITS, p);
    draw::Picture picture;
    std::string why;
    ASSERT_TRUE(draw::OpenPicture(b.Build(), &picture, &why)) << why;
    char dir[] = "/tmp/kavo-vector-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    draw::RenderSettings s;
    s.width = s.height = 10;
    for (auto [format, name] : {std::pair{draw::OutputFormat::Svg, "/a.svg"},
                                std::pair{draw::OutputFormat::Pdf, "/a.pdf"}}) {
        EXPECT_EQ(draw::RenderToFile(picture, s, format, std::string(dir) + name, &why),
                  draw::RenderResult::Ok)
            << why;
        // Success alone would not show that the page was written out, so the file must also have
        // some content.
        EXPECT_GT(Slurp(std::string(dir) + name).size(), 100u);
        // rmdir only removes an empty directory, so each output goes as soon as it is checked.
        std::remove((std::string(dir) + name).c_str());
    }
    rmdir(dir);
}

TEST_F(RenderFile, AFailedRenderLeavesNoFileAndKeepsTheOldOne) {
    draw::RenderSettings s = Settings();
    std::string why;
    // The parent directory does not exist, so the output cannot be created; the failure must also
    // leave a reason in why.
    EXPECT_EQ(draw::RenderToFile(picture_, s, draw::OutputFormat::Png, dir_ + "/no/such/a.png", &why),
              draw::RenderResult::WriteFailed);
    EXPECT_FALSE(why.empty());

    const std::string out = dir_ + "/kept.png";
    { std::ofstream(out) << "old"; }
    s.progress = [](std::uint64_t) { return false; };  // interrupted at the first record
    EXPECT_EQ(draw::RenderToFile(picture_, s, draw::OutputFormat::Png, out, &why),
              draw::RenderResult::Interrupted);
    // The target existed before the attempt, so its old content shows that an interrupted render
    // never replaced it.
    EXPECT_EQ(Slurp(out), "old");
    // With the callback cleared, the width alone decides the next result.
    s.progress = nullptr;
    s.width = 100000;
    // The size limit holds for vector output too, although it has no pixel buffer of that width.
    EXPECT_EQ(draw::RenderToFile(picture_, s, draw::OutputFormat::Svg, out, &why),
              draw::RenderResult::TooLarge);
    EXPECT_EQ(Slurp(out), "old");
    // Nothing of the attempts is left beside it.
    int entries = 0;
    for (const char* name : {"kept.png"}) entries += std::ifstream(dir_ + "/" + name).good();
    EXPECT_EQ(entries, 1);
    // grep -c prints a count even when nothing matches, so there is a line to read, and "0" means
    // no leftover name contains "partial".
    const std::string ls = "ls '" + dir_ + "' | grep -c partial";
    FILE* p = popen(ls.c_str(), "r");
    char buf[16] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(buf), "0\n");
}

TEST(RenderPicture, SizesFollowEachFormatsFrame) {
    std::string why;
    draw::Picture p;
    // A placeable picture of 2880 x 1440 units at 1440 per inch: 2 x 1 inches.
    WmfBuilder w;
    w.SetWindowExt(2880, 1440).Rectangle(0, 0, 100, 100);
    ASSERT_TRUE(draw::OpenPicture(Placeable(w.Build(), 0, 0, 2880, 1440, 1440), &p, &why)) << why;
    EXPECT_EQ(p.kind, draw::Picture::Kind::Apm);
    int width, height;
    // 2880 / 1440 is 2 inches, so 192 pixels at 96 per inch and 600 at 300; the height is 1 inch,
    // so 96.
    draw::NaturalSize(p, 96, &width, &height);
    EXPECT_EQ(width, 192);
    EXPECT_EQ(height, 96);
    draw::NaturalSize(p, 300, &width, &height);
    EXPECT_EQ(width, 600);
    // A plain WMF: its window, one unit a pixel at 96 per inch.
    WmfBuilder plain;
    // A negative extent only turns the axis round; the size takes its magnitude, so -200 gives a
    // height of 200.
    plain.SetWindowExt(300, -200).Rectangle(0, 0, 10, 10);
    ASSERT_TRUE(draw::OpenPicture(plain.Build(), &p, &why));
    draw::NaturalSize(p, 96, &width, &height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    // Neither.
    EXPECT_FALSE(draw::OpenPicture({1, 2, 3, 4, 5, 6, 7, 8}, &p, &why));
    // Bytes of neither format are refused with a reason, and empty input is refused as well.
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(draw::OpenPicture({}, &p, &why));
}

}  // namespace
}  // namespace kavo::test
