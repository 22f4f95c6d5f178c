// kavo samples DIR: writes the bundled sample metafiles (samples/*.emf, *.wmf, *.apm). Each is
// put together byte by byte from the published record layouts, so the samples do not depend on
// the engine they are used to exercise: a few filled shapes, a line of text and a small bitmap.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/placeable_header.h"
#include "tools/command.h"
#include "tools/options.h"
#include "tools/output_file.h"

namespace kavo::tool {
namespace {

class Bytes {
  public:
    Bytes& u8(std::uint8_t v) {
        b_.push_back(v);
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& f32(float v) {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof v);
        __builtin_memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    Bytes& rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        return i32(l).i32(t).i32(r).i32(b);
    }
    Bytes& append(const Bytes& other) {
        b_.insert(b_.end(), other.b_.begin(), other.b_.end());
        return *this;
    }
    Bytes& pad4() {
        while (b_.size() % 4) u8(0);
        return *this;
    }
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = (v >> (8 * i)) & 0xFF;
    }
    void put16(std::size_t at, std::uint16_t v) {
        b_[at] = v & 0xFF;
        b_[at + 1] = v >> 8;
    }
    std::size_t size() const { return b_.size(); }
    const std::vector<std::uint8_t>& data() const { return b_; }

  private:
    std::vector<std::uint8_t> b_;
};

constexpr std::uint32_t Rgb(int r, int g, int b) {
    return r | g << 8 | b << 16;
}

// A 4 x 4 24-bit bottom-up DIB: a checkerboard of two colours.
constexpr int kDib = 4;
Bytes DibHeader() {
    Bytes h;
    h.u32(40).i32(kDib).i32(kDib).u16(1).u16(24).u32(0).u32(kDib * kDib * 3).i32(2835).i32(2835);
    return h.u32(0).u32(0);
}
Bytes DibBits() {
    Bytes bits;  // 12 bytes a row: already a multiple of 4
    for (int y = 0; y < kDib; ++y) {
        for (int x = 0; x < kDib; ++x) {
            const bool dark = (x + y) % 2;
            bits.u8(dark ? 0x80 : 0x20).u8(dark ? 0x20 : 0xC0).u8(dark ? 0x20 : 0xF0);  // B G R
        }
    }
    return bits;
}

// ---- EMF -------------------------------------------------------------------------------------

class EmfWriter {
  public:
    void Record(std::uint32_t type, const Bytes& params) {
        Bytes r;
        r.u32(type).u32(static_cast<std::uint32_t>(8 + params.size())).append(params);
        records_.append(r);
        ++count_;
    }
    // bounds in device pixels (inclusive); frame in hundredths of a millimetre.
    std::vector<std::uint8_t> Finish(std::uint16_t handles) {
        Record(14, Bytes().u32(0).u32(16).u32(20));  // EMR_EOF: no palette, nSizeLast 20
        const char16_t description[] = u"kavo\0sample\0";
        Bytes desc;
        for (char16_t c : description) desc.u16(c);
        desc.pad4();
        const std::uint32_t headerSize = 108 + static_cast<std::uint32_t>(desc.size());
        Bytes h;
        h.u32(1).u32(headerSize);
        h.rect(0, 0, 199, 99);     // rclBounds, device units
        h.rect(0, 0, 6250, 3125);  // rclFrame: 200 x 100 pixels of 0.3125 mm
        h.u32(0x464D4520).u32(0x10000);
        h.u32(static_cast<std::uint32_t>(headerSize + records_.size()));
        h.u32(count_ + 1).u16(handles).u16(0);
        h.u32(static_cast<std::uint32_t>(desc.size() / 2)).u32(108);
        h.u32(0);                   // nPalEntries
        h.i32(1024).i32(768);       // szlDevice
        h.i32(320).i32(240);        // szlMillimeters
        h.u32(0).u32(0).u32(0);     // no pixel format, not OpenGL
        h.i32(320000).i32(240000);  // szlMicrometers
        h.append(desc);
        h.append(records_);
        return h.data();
    }

  private:
    Bytes records_;
    std::uint32_t count_ = 0;
};

std::vector<std::uint8_t> SampleEmf() {
    EmfWriter w;
    w.Record(39, Bytes().u32(1).u32(0).u32(Rgb(0x30, 0x90, 0xE0)).u32(0));         // brush 1, solid
    w.Record(38, Bytes().u32(2).u32(0).i32(3).i32(0).u32(Rgb(0x10, 0x20, 0x60)));  // pen 2
    w.Record(37, Bytes().u32(1));                // EMR_SELECTOBJECT brush
    w.Record(37, Bytes().u32(2));                // pen
    w.Record(43, Bytes().rect(10, 10, 90, 90));  // EMR_RECTANGLE
    w.Record(39, Bytes().u32(3).u32(0).u32(Rgb(0xF0, 0xB0, 0x20)).u32(0));
    w.Record(37, Bytes().u32(3));
    w.Record(42, Bytes().rect(100, 10, 190, 90));  // EMR_ELLIPSE
    w.Record(18, Bytes().u32(1));                  // EMR_SETBKMODE transparent
    w.Record(24, Bytes().u32(Rgb(0, 0, 0)));       // EMR_SETTEXTCOLOR

    // EMR_EXTTEXTOUTW "kavo" at (20, 40): the string and its advances follow the record's
    // 76 fixed bytes.
    const char16_t text[] = u"kavo";
    const std::uint32_t chars = 4;
    Bytes t;
    t.rect(20, 40, 60, 56).u32(1).f32(1.0f).f32(1.0f);
    t.i32(20).i32(40).u32(chars).u32(76).u32(0).rect(0, 0, -1, -1).u32(76 + 8);
    for (std::uint32_t i = 0; i < chars; ++i) t.u16(text[i]);
    for (std::uint32_t i = 0; i < chars; ++i) t.u32(9);
    w.Record(84, t);

    // EMR_STRETCHDIBITS: the checkerboard, 4 x 4 pixels stretched to 40 x 20 at (80, 70).
    const Bytes header = DibHeader();
    const Bytes bits = DibBits();
    Bytes s;
    s.rect(80, 70, 119, 89);
    s.i32(80).i32(70).i32(0).i32(0).i32(kDib).i32(kDib);
    s.u32(80).u32(static_cast<std::uint32_t>(header.size()));
    s.u32(static_cast<std::uint32_t>(80 + header.size()))
        .u32(static_cast<std::uint32_t>(bits.size()));
    s.u32(0).u32(0x00CC0020).i32(40).i32(20);  // DIB_RGB_COLORS, SRCCOPY
    s.append(header).append(bits);
    w.Record(81, s);

    w.Record(40, Bytes().u32(3));  // EMR_DELETEOBJECT
    return w.Finish(4);
}

// ---- WMF -------------------------------------------------------------------------------------

class WmfWriter {
  public:
    // params must be a whole number of 16-bit words.
    void Record(std::uint16_t function, const Bytes& params) {
        const auto words = static_cast<std::uint32_t>(3 + params.size() / 2);
        Bytes r;
        r.u32(words).u16(function).append(params);
        records_.append(r);
        if (words > maxRecord_) maxRecord_ = words;
    }
    std::vector<std::uint8_t> Finish(std::uint16_t objects) {
        Record(0x0000, Bytes());  // META_EOF
        Bytes h;
        h.u16(1).u16(9).u16(0x0300);
        h.u32(static_cast<std::uint32_t>(9 + records_.size() / 2));
        h.u16(objects).u32(maxRecord_).u16(0);
        h.append(records_);
        return h.data();
    }

  private:
    Bytes records_;
    std::uint32_t maxRecord_ = 0;
};

std::vector<std::uint8_t> SampleWmf() {
    WmfWriter w;
    w.Record(0x020B, Bytes().i16(0).i16(0));                             // META_SETWINDOWORG y, x
    w.Record(0x020C, Bytes().i16(100).i16(200));                         // META_SETWINDOWEXT y, x
    w.Record(0x02FC, Bytes().u16(0).u32(Rgb(0x30, 0x90, 0xE0)).u16(0));  // brush -> object 0
    w.Record(0x02FA, Bytes().u16(0).i16(3).i16(0).u32(Rgb(0x10, 0x20, 0x60)));  // pen -> 1
    w.Record(0x012D, Bytes().u16(0));                                           // META_SELECTOBJECT
    w.Record(0x012D, Bytes().u16(1));
    w.Record(0x041B, Bytes().i16(90).i16(90).i16(10).i16(10));  // META_RECTANGLE b, r, t, l
    w.Record(0x01F0, Bytes().u16(0));                           // META_DELETEOBJECT brush
    w.Record(0x02FC, Bytes().u16(0).u32(Rgb(0xF0, 0xB0, 0x20)).u16(0));  // -> object 0 again
    w.Record(0x012D, Bytes().u16(0));
    w.Record(0x0418, Bytes().i16(90).i16(190).i16(10).i16(100));  // META_ELLIPSE
    w.Record(0x0102, Bytes().u16(1).u16(0));                      // META_SETBKMODE transparent
    w.Record(0x0209, Bytes().u32(Rgb(0, 0, 0)));                  // META_SETTEXTCOLOR
    w.Record(0x0521, Bytes().u16(4).u8('k').u8('a').u8('v').u8('o').i16(40).i16(20));  // TEXTOUT

    // META_STRETCHDIB: raster op, colour usage, source h, w, y, x, destination h, w, y, x, DIB.
    Bytes s;
    s.u32(0x00CC0020).u16(0);
    s.i16(kDib).i16(kDib).i16(0).i16(0).i16(20).i16(40).i16(70).i16(80);
    s.append(DibHeader()).append(DibBits());
    w.Record(0x0F43, s);
    w.Record(0x01F0, Bytes().u16(0));
    w.Record(0x01F0, Bytes().u16(1));
    return w.Finish(2);
}

// The placeable header in front of the WMF: 200 x 100 logical units at 96 per inch.
std::vector<std::uint8_t> SampleApm() {
    Bytes h;
    h.u32(gen::kPlaceableKey).u16(0).i16(0).i16(0).i16(200).i16(100).u16(96).u32(0);
    h.u16(gen::PlaceableChecksum(h.data().data()));
    std::vector<std::uint8_t> out = h.data();
    const auto wmf = SampleWmf();
    out.insert(out.end(), wmf.begin(), wmf.end());
    return out;
}

int RunSamples(int argc, char** argv) {
    Options options("samples", {});
    if (!options.Parse(argc, argv)) return kExitUsage;
    if (options.Arguments().size() != 1) return options.Fail("name one DIR");
    const std::string dir = options.Arguments()[0];
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kavo samples: %s: %s\n", dir.c_str(), std::strerror(errno));
        return kExitWrite;
    }
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } samples[] = {
        {"shapes.emf", SampleEmf()},
        {"shapes.wmf", SampleWmf()},
        {"shapes.apm", SampleApm()},
    };
    for (const auto& s : samples) {
        const std::string path = dir + "/" + s.name;
        std::string error;
        if (!WriteOutput(path, s.bytes.data(), s.bytes.size(), &error)) {
            std::fprintf(stderr, "kavo samples: %s\n", error.c_str());
            return kExitWrite;
        }
        std::printf("%s (%zu bytes)\n", path.c_str(), s.bytes.size());
    }
    return kExitOk;
}

const Registration reg{"samples", "DIR", "write the bundled sample metafiles into DIR",
                       RunSamples, "DIR is made when it does not exist; files in it are replaced.\n"};

}  // namespace
}  // namespace kavo::tool
