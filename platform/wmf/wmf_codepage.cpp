/*
 * Converts text between code-page bytes and UTF-16 units, and maps font charsets to code pages.
 * Decoding goes through iconv for the double-byte pages, with a small built-in mapping behind it,
 * and through 128-entry tables for the others. Encoding uses the tables alone and writes one byte
 * a unit, with '?' for what the page cannot hold. Symbol text is page 42 to the encoder but page 0
 * to the decoder, so the results of the two charset functions are not interchangeable.
 */
#include "platform/wmf/wmf_codepage.h"

#include <iconv.h>

#include <cstring>

#include "platform/engine/bytes.h"
#include "platform/wmf/wmf_codepage_tables.h"

namespace kavo::wmf {
namespace {

// The single-byte table of `cp`, or null when the tables hold none for it.
const SingleByteCodePage* FindPage(unsigned cp) {
    for (const auto& page : kSingleByteCodePages) {
        if (page.codePage == cp) return &page;
    }
    return nullptr;
}

// The caller looks the page up, so that EncodeText does it once for a whole run.
std::uint8_t EncodeWith(const SingleByteCodePage* page, std::uint16_t codePage,
                        std::uint16_t unit) {
    if (codePage == 42) {
        // Symbol characters arrive either as plain bytes or in the private range at 0xF000: 0x0041
        // and 0xF041 both give 0x41.
        if (unit < 0x100) return static_cast<std::uint8_t>(unit);
        if (unit >= 0xF000 && unit <= 0xF0FF) return static_cast<std::uint8_t>(unit & 0xFF);
        return '?';
    }
    // Answered before the null test, so ASCII survives on a page without a table.
    if (unit < 0x80) return static_cast<std::uint8_t>(unit);
    if (page == nullptr) return '?';
    // Index i stands for byte 0x80 + i, so a match at 0x69 gives 0xE9. Undefined entries hold 0
    // and cannot match, as units below 0x80 have already returned.
    for (int i = 0; i < 128; ++i) {
        if (page->upper[i] == unit) return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

bool IsLeadByte(unsigned cp, std::uint8_t b) {
    switch (cp) {
        case 932:
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936:
        case 949:
        case 950:
            return b >= 0x81 && b <= 0xFE;
        case 1361:
            return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
        default:
            return false;
    }
}

// A non-null name is also how DecodeText and CodePageOfCharset recognise a double-byte page. A
// page added here needs its ranges in IsLeadByte too, or its bytes from 0x80 up decode to 0xFFFD.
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
        case 1361:
            return "JOHAB";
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
        // For example 0x82A0 is one past the start of the range and gives 0x3042.
        if (c >= 0x829F && c <= 0x82F1) return std::uint16_t(0x3041 + (c - 0x829F));
        // Katakana takes two ranges because Shift-JIS skips trail byte 0x7F: 0x837E gives 0x30DF
        // and 0x8380 carries on at 0x30E0.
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
    // A copy would close the same descriptors a second time.
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (const Entry& e : open_) {
            if (e.cd != iconv_t(-1)) iconv_close(e.cd);
        }
    }
    // `cp` must be a page IconvName knows, since the name goes straight to iconv_open. A failed
    // open is stored as well, so a page the C library lacks is tried once a thread.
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

// Appends to `out` and, when given, to `units` the number of source bytes behind each unit. Those
// numbers add up to n: the bytes 0x41 0x82 0xA0 in page 932 give two units with 1 and 2.
void DecodeDoubleByte(unsigned cp, const std::uint8_t* text, std::size_t n,
                      std::vector<std::uint16_t>* out, std::vector<std::uint8_t>* units) {
    // An iconv descriptor carries conversion state, so threads must not share one.
    thread_local Converters converters;
    iconv_t cd = iconv_t(-1);
    // Kept apart from `cd`, whose -1 also means a failed open. Text without a double-byte pair
    // never asks for a converter.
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
            // 0xB1, for example, gives 0xFF71.
            push(std::uint16_t(0xFF61 + (b - 0xA1)), 1);
            ++i;
            continue;
        }
        // A stray byte, or a lead byte at the very end, uses up one byte only. This also keeps the
        // read of text[i + 1] below inside the text.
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
            // Returns the descriptor to its initial state, so that a pair that failed earlier
            // cannot affect this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Counts only when both bytes were consumed; one unit leaves 2 of the 4 output bytes,
            // so `got` is 1.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != std::size_t(-1) && inLeft == 0) {
                got = (sizeof u - outLeft) / 2;
            }
        }
        // Reached when the converter did not open, refused the pair or wrote nothing.
        if (got == 0) {
            push(BuiltInDoubleByte(cp, b, text[i + 1]), 2);
        } else {
            push(u[0], 2);
            // The second unit counts 0 source bytes, since the first already accounts for both.
            if (got > 1) push(u[1], 0);
        }
        i += 2;
    }
}

}  // namespace

// Names the page without regard to whether this code can decode it; CodePageOfCharset makes that
// check.
std::uint16_t CodePageForCharset(std::uint8_t charset) {
    switch (charset) {
        case 2:
            return 42;  // SYMBOL_CHARSET
        case 77:
            return 10000;  // MAC_CHARSET
        case 128:
            return 932;  // SHIFTJIS_CHARSET
        case 129:
            return 949;  // HANGUL_CHARSET
        case 130:
            return 1361;  // JOHAB_CHARSET
        case 134:
            return 936;  // GB2312_CHARSET
        case 136:
            return 950;  // CHINESEBIG5_CHARSET
        case 161:
            return 1253;  // GREEK_CHARSET
        case 162:
            return 1254;  // TURKISH_CHARSET
        case 163:
            return 1258;  // VIETNAMESE_CHARSET
        case 177:
            return 1255;  // HEBREW_CHARSET
        case 178:
            return 1256;  // ARABIC_CHARSET
        case 186:
            return 1257;  // BALTIC_CHARSET
        case 204:
            return 1251;  // RUSSIAN_CHARSET
        case 222:
            return 874;  // THAI_CHARSET
        case 238:
            return 1250;  // EASTEUROPE_CHARSET
        case 255:
            return 437;  // OEM_CHARSET
        default:
            return 1252;  // ANSI_CHARSET, DEFAULT_CHARSET and the unknown ones
    }
}

unsigned CodePageOfCharset(std::uint8_t charset) {
    const std::uint16_t cp = CodePageForCharset(charset);
    if (cp == 42) return 0;  // symbol fonts: the bytes are the glyph indices
    // The || binds tighter than the ?:, so either kind of support keeps `cp`, and a page with
    // neither becomes 1252.
    return FindPage(cp) || IconvName(cp) ? cp : 1252;
}

void DecodeText(unsigned cp, const std::uint8_t* text, std::size_t n,
                std::vector<std::uint16_t>* out, std::vector<std::uint8_t>* units) {
    if (IconvName(cp)) {
        DecodeDoubleByte(cp, text, n, out, units);
        return;
    }
    const SingleByteCodePage* table = cp == 0 ? nullptr : FindPage(cp);
    // Page 0 keeps a null table on purpose, and its bytes pass through with their values
    // unchanged.
    if (cp != 0 && !table) table = FindPage(1252);
    out->reserve(out->size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = text[i];
        std::uint16_t u = b;
        // Bytes a page leaves undefined come through as the control code of the same value,
        // as the platform's own conversion does.
        if (table && b >= 0x80 && table->upper[b - 0x80] != 0) u = table->upper[b - 0x80];
        out->push_back(u);
        if (units) units->push_back(1);
    }
}

std::uint8_t EncodeChar(std::uint16_t codePage, std::uint16_t unit) {
    return EncodeWith(FindPage(codePage), codePage, unit);
}

// Reads 2 * count bytes and writes exactly `count`, without a terminator. WriteTextRun sizes the
// record's string by this, so a unit must never take more than one byte.
void EncodeText(std::uint16_t codePage, const std::uint8_t* utf16le, std::size_t count,
                std::uint8_t* out) {
    const SingleByteCodePage* page = FindPage(codePage);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = EncodeWith(page, codePage, engine::Get16(utf16le + 2 * i));
    }
}

}  // namespace kavo::wmf
