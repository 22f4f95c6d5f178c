#include "platform/wmf/wmf_codepage.h"

#include <iconv.h>

#include <array>
#include <cstring>

namespace kavo::wmf {
namespace {

using Upper = std::array<std::uint16_t, 128>;  // bytes 0x80..0xFF; 0 where the page has none

// The 0x80..0x9F block that the Latin pages share, with the page's own letters patched in.
constexpr Upper Latin1Based() {
    Upper t{};
    constexpr std::uint16_t c1[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) t[i] = c1[i];
    for (int i = 32; i < 128; ++i) t[i] = std::uint16_t(0x80 + i);
    return t;
}

constexpr Upper k1252 = Latin1Based();

constexpr Upper Make1254() {
    Upper t = Latin1Based();
    t[0x8E - 0x80] = 0;
    t[0x9E - 0x80] = 0;
    t[0xD0 - 0x80] = 0x011E;
    t[0xDD - 0x80] = 0x0130;
    t[0xDE - 0x80] = 0x015E;
    t[0xF0 - 0x80] = 0x011F;
    t[0xFD - 0x80] = 0x0131;
    t[0xFE - 0x80] = 0x015F;
    return t;
}
constexpr Upper k1254 = Make1254();

constexpr Upper k1250 = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

constexpr Upper Make1251() {
    Upper t{};
    constexpr std::uint16_t head[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    for (int i = 0; i < 64; ++i) t[i] = head[i];
    for (int i = 64; i < 128; ++i) t[i] = std::uint16_t(0x0410 + (i - 64));
    return t;
}
constexpr Upper k1251 = Make1251();

constexpr Upper Make1253() {
    Upper t{};
    constexpr std::uint16_t head[64] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0,
        0x2039, 0,      0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0,      0x2122, 0,      0x203A, 0,      0,      0,      0,      0x00A0,
        0x0385, 0x0386, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0,      0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x2015, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x00B5, 0x00B6,
        0x00B7, 0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F};
    for (int i = 0; i < 64; ++i) t[i] = head[i];
    for (int i = 64; i < 127; ++i) t[i] = std::uint16_t(0x0390 + (i - 64));  // 0xC0..0xFE
    t[0xD2 - 0x80] = 0;
    t[0xFF - 0x80] = 0;
    return t;
}
constexpr Upper k1253 = Make1253();

constexpr Upper k1257 = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0,      0x2039,
    0,      0x00A8, 0x02C7, 0x00B8, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0,      0x2122, 0,      0x203A, 0,      0x00AF, 0x02DB, 0,      0x00A0, 0,      0x00A2, 0x00A3,
    0x00A4, 0,      0x00A6, 0x00A7, 0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00F8, 0x00B9, 0x0157, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00E6, 0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B, 0x0160, 0x0143, 0x0145, 0x00D3,
    0x014C, 0x00D5, 0x00D6, 0x00D7, 0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113, 0x010D, 0x00E9, 0x017A, 0x0117,
    0x0123, 0x0137, 0x012B, 0x013C, 0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9};

constexpr Upper Make874() {
    Upper t{};
    t[0] = 0x20AC;
    t[5] = 0x2026;
    constexpr std::uint16_t quotes[7] = {0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014};
    for (int i = 0; i < 7; ++i) t[0x11 + i] = quotes[i];
    t[0x20] = 0x00A0;
    for (int b = 0xA1; b <= 0xDA; ++b) t[b - 0x80] = std::uint16_t(0x0E01 + (b - 0xA1));
    for (int b = 0xDF; b <= 0xFB; ++b) t[b - 0x80] = std::uint16_t(0x0E3F + (b - 0xDF));
    return t;
}
constexpr Upper k874 = Make874();

const Upper* SingleByteTable(unsigned cp) {
    switch (cp) {
        case 1250:
            return &k1250;
        case 1251:
            return &k1251;
        case 1253:
            return &k1253;
        case 1254:
            return &k1254;
        case 1257:
            return &k1257;
        case 874:
            return &k874;
        default:
            return nullptr;
    }
}

bool IsLeadByte(unsigned cp, std::uint8_t b) {
    switch (cp) {
        case 932:
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950:
            return b >= 0x81 && b <= 0xFE;
        default:
            return false;
    }
}

const char* IconvName(unsigned cp) {
    switch (cp) {
        case 932:
            return "CP932";
        case 936:
            return "GBK";
        case 949:
            return "UHC";
        case 950:
            return "BIG5";
        default:
            return nullptr;
    }
}

// The double-byte characters that need no table: JIS row 1 space, the full-width digits and
// Latin letters, hiragana and katakana (Shift-JIS); GB2312's full-width ASCII and kana (GBK).
std::uint16_t BuiltInDoubleByte(unsigned cp, std::uint8_t lead, std::uint8_t trail) {
    unsigned c = (unsigned(lead) << 8) | trail;
    if (cp == 932) {
        if (c == 0x8140) return 0x3000;
        if (c >= 0x824F && c <= 0x8258) return std::uint16_t(0xFF10 + (c - 0x824F));
        if (c >= 0x8260 && c <= 0x8279) return std::uint16_t(0xFF21 + (c - 0x8260));
        if (c >= 0x8281 && c <= 0x829A) return std::uint16_t(0xFF41 + (c - 0x8281));
        if (c >= 0x829F && c <= 0x82F1) return std::uint16_t(0x3041 + (c - 0x829F));
        if (c >= 0x8340 && c <= 0x837E) return std::uint16_t(0x30A1 + (c - 0x8340));
        if (c >= 0x8380 && c <= 0x8396) return std::uint16_t(0x30E0 + (c - 0x8380));
    } else if (cp == 936) {
        if (c == 0xA1A1) return 0x3000;
        if (c >= 0xA3A1 && c <= 0xA3FE) return std::uint16_t(0xFF01 + (c - 0xA3A1));
        if (c >= 0xA4A1 && c <= 0xA4F3) return std::uint16_t(0x3041 + (c - 0xA4A1));
        if (c >= 0xA5A1 && c <= 0xA5F6) return std::uint16_t(0x30A1 + (c - 0xA5A1));
    }
    return 0xFFFD;
}

// The C library's converters, one per double-byte code page and thread, opened on first use and
// kept: opening one costs far more than converting a whole text record.
class Converters {
  public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (const Entry& e : open_) {
            if (e.cd != iconv_t(-1)) iconv_close(e.cd);
        }
    }
    iconv_t For(unsigned cp) {
        for (const Entry& e : open_) {
            if (e.cp == cp) return e.cd;
        }
        open_.push_back({cp, iconv_open("UTF-16LE", IconvName(cp))});
        return open_.back().cd;
    }

  private:
    struct Entry {
        unsigned cp;
        iconv_t cd;
    };
    std::vector<Entry> open_;  // a handful of code pages at most
};

void DecodeDoubleByte(unsigned cp, const std::uint8_t* text, std::size_t n,
                      std::vector<std::uint16_t>* out, std::vector<std::uint8_t>* units) {
    thread_local Converters converters;
    iconv_t cd = iconv_t(-1);
    bool opened = false;
    auto push = [&](std::uint16_t u, std::uint8_t from) {
        out->push_back(u);
        if (units) units->push_back(from);
    };
    for (std::size_t i = 0; i < n;) {
        std::uint8_t b = text[i];
        if (b < 0x80) {
            push(b, 1);
            ++i;
            continue;
        }
        if (cp == 932 && b >= 0xA1 && b <= 0xDF) {  // half-width katakana
            push(std::uint16_t(0xFF61 + (b - 0xA1)), 1);
            ++i;
            continue;
        }
        if (!IsLeadByte(cp, b) || i + 1 >= n) {
            push(0xFFFD, 1);
            ++i;
            continue;
        }
        std::uint16_t u[2] = {0, 0};
        std::size_t got = 0;
        if (!opened) {
            cd = converters.For(cp);
            opened = true;
        }
        if (cd != iconv_t(-1)) {
            char in[2] = {char(b), char(text[i + 1])};
            char* inp = in;
            std::size_t inLeft = 2;
            char* outp = reinterpret_cast<char*>(u);
            std::size_t outLeft = sizeof u;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != std::size_t(-1) && inLeft == 0) {
                got = (sizeof u - outLeft) / 2;
            }
        }
        if (got == 0) {
            push(BuiltInDoubleByte(cp, b, text[i + 1]), 2);
        } else {
            push(u[0], 2);
            if (got > 1) push(u[1], 0);
        }
        i += 2;
    }
}

}  // namespace

unsigned CodePageOfCharset(std::uint8_t charset) {
    switch (charset) {
        case 2:  // SYMBOL_CHARSET
            return 0;
        case 128:  // SHIFTJIS_CHARSET
            return 932;
        case 129:  // HANGUL_CHARSET
            return 949;
        case 134:  // GB2312_CHARSET
            return 936;
        case 136:  // CHINESEBIG5_CHARSET
            return 950;
        case 161:  // GREEK_CHARSET
            return 1253;
        case 162:  // TURKISH_CHARSET
            return 1254;
        case 186:  // BALTIC_CHARSET
            return 1257;
        case 204:  // RUSSIAN_CHARSET
            return 1251;
        case 222:  // THAI_CHARSET
            return 874;
        case 238:  // EASTEUROPE_CHARSET
            return 1250;
        default:
            // ANSI, DEFAULT and the sets without a table here (Hebrew, Arabic, OEM, Mac, ...)
            // read as Windows-1252: their ASCII half is right, their upper half a best effort.
            return 1252;
    }
}

void DecodeText(unsigned cp, const std::uint8_t* text, std::size_t n,
                std::vector<std::uint16_t>* out, std::vector<std::uint8_t>* units) {
    if (IconvName(cp)) {
        DecodeDoubleByte(cp, text, n, out, units);
        return;
    }
    const Upper* table = cp == 0 ? nullptr : SingleByteTable(cp);
    if (cp != 0 && !table) table = &k1252;
    out->reserve(out->size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = text[i];
        std::uint16_t u = b;
        // Bytes a page leaves undefined come through as the control code of the same value,
        // as the platform's own conversion does.
        if (table && b >= 0x80 && (*table)[b - 0x80] != 0) u = (*table)[b - 0x80];
        out->push_back(u);
        if (units) units->push_back(1);
    }
}

}  // namespace kavo::wmf
