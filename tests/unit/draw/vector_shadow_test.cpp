// Raster operations on SVG and PDF pages: what combines with the destination is done on the
// page's raster shadow and appears as one image of just the area it touched, while the rest of
// the picture stays vector; rasterised, the page shows what the PNG render shows.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "draw/picture.h"
#include "draw/render_file.h"
#include "draw/vector_shadow.h"
#include "tests/support/emf_builder.h"
#include "tests/support/wmf_builder.h"
#include "tests/unit/draw/canvas.h"

namespace kavo::test {
namespace {

constexpr std::uint32_t kDstInvert = 0x00550009, kPatInvert = 0x005A0049,
                        kSrcInvert = 0x00660046, kSrcAnd = 0x008800C6;

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The canvas: the frame of the page below at one canvas pixel per device unit of the builder's
// reference device (1024 x 768 pixels on 271 x 203 mm), so that shapes land on whole pixels.
constexpr int kW = 256, kH = 192;

// A red square over the top-left 64 x 64 pixels, drawn as a vector shape, then the record under
// test.
EmfBuilder Page() {
    EmfBuilder e;
    e.Bounds(0, 0, kW - 1, kH - 1).Frame(0, 0, kW * 27100 / 1024, kH * 20300 / 768).Handles(4);
    e.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x0000FF, 0});
    e.Add(EMR_SELECTOBJECT, {1});
    e.Add(EMR_SELECTOBJECT, {0x80000000u | NULL_PEN});
    e.Add(EMR_RECTANGLE, Payload().Rect(0, 0, 64, 64));
    return e;
}

// A bit-block transfer without a source bitmap (pattern and destination only).
void Blt(EmfBuilder& e, int x, int y, int w, int h, std::uint32_t rop) {
    Payload p;
    p.Rect(x, y, x + w - 1, y + h - 1).S32(x).S32(y).S32(w).S32(h).U32(rop).S32(0).S32(0);
    p.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    e.Add(EMR_BITBLT, p);
}

// A 2 x 2 bitmap of grey 0x404040 stretched over the rectangle under `rop`.
void StretchDib(EmfBuilder& e, int x, int y, int w, int h, std::uint32_t rop) {
    Payload p;
    p.Rect(x, y, x + w - 1, y + h - 1).S32(x).S32(y).S32(0).S32(0).S32(2).S32(2);
    p.U32(80).U32(40).U32(120).U32(16).U32(DIB_RGB_COLORS).U32(rop).S32(w).S32(h);
    p.Bytes(DibHeader(2, 2, 24)).Bytes(DibBits(2, 2, 24, 0x40));
    e.Add(EMR_STRETCHDIBITS, p);
}

struct Case {
    const char* name;
    void (*add)(EmfBuilder&);
    int imageW, imageH;  // the one image the page holds; 0 x 0: none
};

const Case kCases[] = {
    {"dstinvert blit over half the square", [](EmfBuilder& e) { Blt(e, 32, 16, 64, 32, kDstInvert); },
     64, 32},
    {"patinvert blit with a green brush",
     [](EmfBuilder& e) {
         e.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, 0x00FF00, 0});
         e.Add(EMR_SELECTOBJECT, {2});
         Blt(e, 8, 40, 40, 40, kPatInvert);
     },
     40, 40},
    {"srcinvert of a bitmap", [](EmfBuilder& e) { StretchDib(e, 48, 48, 48, 24, kSrcInvert); },
     48, 24},
    {"srcand of a bitmap", [](EmfBuilder& e) { StretchDib(e, 0, 56, 24, 16, kSrcAnd); }, 24, 16},
    {"xor pen mode filling a rectangle",
     [](EmfBuilder& e) {
         e.Add(EMR_SETROP2, {7});  // R2_XORPEN
         e.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, 0xFFFF00, 0});
         e.Add(EMR_SELECTOBJECT, {2});
         e.Add(EMR_RECTANGLE, Payload().Rect(16, 8, 48, 24));
     },
     32, 16},
    {"inverted region",
     [](EmfBuilder& e) {
         Payload p;
         p.Rect(40, 40, 80, 72).U32(48);                               // bounds, cbRgnData
         p.U32(32).U32(1).U32(1).U32(16).Rect(40, 40, 80, 72);          // region header
         p.Rect(40, 40, 80, 72);                                        // its one rectangle
         e.Add(EMR_INVERTRGN, p);
     },
     40, 32},
    {"a plain copy stays vector", [](EmfBuilder& e) { Blt(e, 32, 16, 64, 32, BLACKNESS); }, 0, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class VectorShadow : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/kavo-shadow-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

// The sizes of the images an SVG file holds.
std::vector<std::pair<int, int>> SvgImages(const std::string& svg) {
    std::vector<std::pair<int, int>> sizes;
    static const std::regex image(R"re(<image[^>]*\bwidth="(\d+)" height="(\d+)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), image); it != std::sregex_iterator();
         ++it) {
        sizes.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    }
    return sizes;
}

// The sizes of the images a PDF file holds, as pdfimages lists them.
std::vector<std::pair<int, int>> PdfImages(const std::string& pdf) {
    std::vector<std::pair<int, int>> sizes;
    const std::string list = Run("pdfimages -list '" + pdf + "' 2>/dev/null");
    static const std::regex row(R"(^\s*\d+\s+\d+\s+\w+\s+(\d+)\s+(\d+)\s)");
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t nl = list.find('\n', at);
        const std::string line = list.substr(at, nl == std::string::npos ? nl : nl - at);
        std::smatch m;
        if (std::regex_search(line, m, row)) sizes.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return sizes;
}

// How many pixels of two PNG files of one size differ by more than a rasteriser's rounding in
// any channel; -1 when they cannot be read or differ in size.
int DifferingPixels(const std::string& a, const std::string& b) {
    cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
    cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
    int n = -1;
    if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
        cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
        n = 0;
        const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
        for (int y = 0; y < h; ++y) {
            auto row = [y](cairo_surface_t* s) {
                return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                              y * cairo_image_surface_get_stride(s));
            };
            const std::uint32_t *ra = row(sa), *rb = row(sb);
            for (int x = 0; x < w; ++x) {
                for (unsigned shift : {0u, 8u, 16u}) {
                    const int d = int((ra[x] >> shift) & 0xFF) - int((rb[x] >> shift) & 0xFF);
                    if (d > 24 || d < -24) {
                        ++n;
                        break;
                    }
                }
            }
        }
    }
    cairo_surface_destroy(sa);
    cairo_surface_destroy(sb);
    return n;
}

TEST_P(VectorShadow, OneImageOfTheTouchedAreaAndThePixelsOfThePng) {
    const Case& c = GetParam();
    EmfBuilder e = Page();
    c.add(e);
    // A blue band drawn after the operation, across it: the page must keep the order.
    e.Add(EMR_CREATEBRUSHINDIRECT, {3, 0, 0xFF0000, 0});
    e.Add(EMR_SELECTOBJECT, {3});
    e.Add(EMR_SETROP2, {13});  // R2_COPYPEN
    e.Add(EMR_RECTANGLE, Payload().Rect(40, 0, 56, 96));
    draw::Picture picture;
    std::string why;
    ASSERT_TRUE(draw::OpenPicture(e.Build(), &picture, &why)) << why;
    draw::RenderSettings s;
    s.width = kW;
    s.height = kH;
    for (auto [format, name] : {std::pair{draw::OutputFormat::Png, "/page.png"},
                                std::pair{draw::OutputFormat::Svg, "/page.svg"},
                                std::pair{draw::OutputFormat::Pdf, "/page.pdf"}}) {
        ASSERT_EQ(draw::RenderToFile(picture, s, format, dir_ + name, &why), draw::RenderResult::Ok)
            << why;
    }
    const std::vector<std::pair<int, int>> expected =
        c.imageW ? std::vector<std::pair<int, int>>{{c.imageW, c.imageH}}
                 : std::vector<std::pair<int, int>>{};
    const std::string svg = Slurp(dir_ + "/page.svg");
    EXPECT_EQ(SvgImages(svg), expected);
    // The shapes around it are vector: the red square and the blue band are filled paths.
    EXPECT_NE(svg.find("fill:rgb(100%,0%,0%)"), std::string::npos);
    EXPECT_NE(svg.find("fill:rgb(0%,0%,100%)"), std::string::npos);

    if (!Have("pdfimages") || !Have("pdftocairo") || !Have("rsvg-convert"))
        GTEST_SKIP() << "poppler-utils or librsvg2-bin missing";
    EXPECT_EQ(PdfImages(dir_ + "/page.pdf"), expected);
    ASSERT_EQ(std::system(("rsvg-convert '" + dir_ + "/page.svg' -o '" + dir_ + "/svg.png'").c_str()), 0);
    // Poppler's Cairo output: its Splash output (pdftoppm) spreads an image by a pixel row and
    // column at its edges.
    ASSERT_EQ(std::system(("pdftocairo -r 96 -png -singlefile '" + dir_ + "/page.pdf' '" + dir_ +
                           "/pdf'").c_str()),
              0);
    // Anti-aliased edges may round apart; a missing or misplaced operation changes hundreds.
    const int svgDiff = DifferingPixels(dir_ + "/page.png", dir_ + "/svg.png");
    const int pdfDiff = DifferingPixels(dir_ + "/page.png", dir_ + "/pdf.png");
    EXPECT_GE(svgDiff, 0);
    EXPECT_LE(svgDiff, 10);
    EXPECT_GE(pdfDiff, 0);
    EXPECT_LE(pdfDiff, 10);
}

// Which pictures a vector page keeps a shadow for: those with an operation that needs the
// destination, in whichever format it comes (the WMF player's records reach the probe as EMF
// ones); the others are drawn once.
TEST(VectorShadowProbe, FindsTheOperationsThatNeedTheDestination) {
    draw::Picture picture;
    std::string why;
    for (const Case& c : kCases) {
        EmfBuilder e = Page();
        c.add(e);
        ASSERT_TRUE(draw::OpenPicture(e.Build(), &picture, &why)) << why;
        EXPECT_EQ(draw::PictureNeedsShadow(picture, kW, kH, {}), c.imageW > 0) << c.name;
    }
    EmfBuilder copyPenAgain = Page();
    copyPenAgain.Add(EMR_SETROP2, {13});
    ASSERT_TRUE(draw::OpenPicture(copyPenAgain.Build(), &picture, &why)) << why;
    EXPECT_FALSE(draw::PictureNeedsShadow(picture, kW, kH, {})) << "R2_COPYPEN";

    constexpr std::uint16_t kMetaSetRop2 = 0x0104;
    const struct {
        const char* name;
        void (*add)(WmfBuilder&);
        bool needs;
    } wmfCases[] = {
        {"shapes only", [](WmfBuilder&) {}, false},
        {"patcopy", [](WmfBuilder& w) { w.PatBlt(0, 0, 10, 10, PATCOPY); }, false},
        {"patinvert", [](WmfBuilder& w) { w.PatBlt(0, 0, 10, 10, kPatInvert); }, true},
        {"dstinvert", [](WmfBuilder& w) { w.PatBlt(0, 0, 10, 10, kDstInvert); }, true},
        {"xor pen", [](WmfBuilder& w) { w.Words(kMetaSetRop2, {7}).Rectangle(5, 5, 20, 20); }, true},
    };
    for (const auto& c : wmfCases) {
        WmfBuilder w;
        w.SetWindowExt(100, 100).CreateBrush(0, 0x0000FF).SelectObject(0).Rectangle(0, 0, 50, 50);
        c.add(w);
        ASSERT_TRUE(draw::OpenPicture(w.Build(), &picture, &why)) << why;
        EXPECT_EQ(draw::PictureNeedsShadow(picture, 100, 100, {}), c.needs) << "WMF " << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rops, VectorShadow, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* c = info.param.name; *c; ++c)
                                 n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

}  // namespace
}  // namespace kavo::test
