/*
 * Text goes to 8-bit in two steps: a charset number picks a code page, then each UTF-16 unit is
 * looked up in that page's table of upper 128 characters. EncodeChar and EncodeText share
 * EncodeWith, so one unit gives the same byte through either. Nothing here reports failure: what
 * cannot be encoded comes out as '?'.
 */
#include "platform/wmf/code_page.h"

#include "platform/engine/bytes.h"
#include "platform/wmf/code_page_tables.h"

namespace kavo::wmfrec {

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

namespace {

// Null is a normal answer, for a page without a table; EncodeWith then still handles symbol text
// and ASCII.
const SingleByteCodePage* FindPage(std::uint16_t codePage) {
    for (const auto& page : kSingleByteCodePages) {
        if (page.codePage == codePage) return &page;
    }
    return nullptr;
}

std::uint8_t EncodeWith(const SingleByteCodePage* page, std::uint16_t codePage,
                        std::uint16_t unit) {
    // Tested ahead of the null check, so symbol text needs no table: U+F041 and U+0041 both give
    // 0x41.
    if (codePage == 42) {
        if (unit < 0x100) return static_cast<std::uint8_t>(unit);
        if (unit >= 0xF000 && unit <= 0xF0FF) return static_cast<std::uint8_t>(unit & 0xFF);
        return '?';
    }
    if (unit < 0x80) return static_cast<std::uint8_t>(unit);
    if (page == nullptr) return '?';
    // The index is the byte less 0x80: a match at upper[5] gives 0x85. On duplicates the lowest
    // byte wins.
    for (int i = 0; i < 128; ++i) {
        if (page->upper[i] == unit) return static_cast<std::uint8_t>(0x80 + i);
    }
    return '?';
}

}  // namespace

std::uint8_t EncodeChar(std::uint16_t codePage, std::uint16_t unit) {
    return EncodeWith(FindPage(codePage), codePage, unit);
}

void EncodeText(std::uint16_t codePage, const std::uint8_t* utf16le, std::size_t count,
                std::uint8_t* out) {
    // Looked up once for the whole run; `out` needs room for `count` bytes.
    const SingleByteCodePage* page = FindPage(codePage);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = EncodeWith(page, codePage, engine::Get16(utf16le + 2 * i));
    }
}

}  // namespace kavo::wmfrec
