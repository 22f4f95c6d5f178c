// WMF text records carry no Unicode: their bytes are in the code page of the selected font's
// character set, while EMF text is UTF-16. Both directions go through here, over one set of
// single-byte tables. Decoding converts the double-byte code pages (Shift-JIS, GBK, Korean, Big5,
// Johab) with the C runtime's iconv when the system has the converter, and otherwise decodes their
// ASCII, kana and full-width forms and shows every other double-byte character as U+FFFD, so
// that the character count and the spacing of the string stay right. Encoding writes one byte
// per UTF-16 unit, so that per-character advances (Dx) stay aligned with the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/internal_api.h"

namespace kavo::wmf {

// The code page a font of `charset` (LOGFONT lfCharSet) draws with when text is written.
// DEFAULT_CHARSET takes the Western code page 1252, the ANSI code page of the display the engine
// models. SYMBOL_CHARSET answers 42, the platform's symbol code page (see EncodeChar).
std::uint16_t CodePageForCharset(std::uint8_t charset);

// The code page text of `charset` is read with: CodePageForCharset where decoding has a table or
// a converter for it, 1252 for the other sets, and 0 for the symbol set (bytes pass through).
KAVO_GDI_INTERNAL unsigned CodePageOfCharset(std::uint8_t charset);

// Appends the UTF-16 form of `text` to `out`. `units` (if given) receives, for each UTF-16
// unit appended, how many input bytes it came from (0 for the second unit of a pair), so that a
// per-byte spacing array can be folded into a per-unit one.
KAVO_GDI_INTERNAL void DecodeText(unsigned codePage, const std::uint8_t* text, std::size_t n,
                std::vector<std::uint16_t>* out, std::vector<std::uint8_t>* units);

// The byte that stands for `unit` (one UTF-16 code unit) in `codePage`, or '?' when the code page
// has none. Symbol fonts take the low byte of U+F0xx (the private-use range symbol fonts map their
// glyphs to) and of U+00xx. Double-byte code pages (932, 936, 949, 950, 1361) keep ASCII and give
// '?' for the rest: the engine carries no double-byte encoding tables.
std::uint8_t EncodeChar(std::uint16_t codePage, std::uint16_t unit);

// Encodes `count` code units read from `utf16le` (little-endian, unaligned) into `out`.
void EncodeText(std::uint16_t codePage, const std::uint8_t* utf16le, std::size_t count,
                std::uint8_t* out);

}  // namespace kavo::wmf
