// Unicode text to the 8-bit text of a WMF text record, in the code page of the font's character
// set: WMF text records carry no Unicode, so a reader decodes the bytes with that code page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavo::wmfrec {

// The code page a font of `charset` (LOGFONT lfCharSet) draws with. DEFAULT_CHARSET takes the
// Western code page 1252, the ANSI code page of the display the engine models. SYMBOL_CHARSET
// answers 42, the platform's symbol code page (see EncodeChar).
std::uint16_t CodePageForCharset(std::uint8_t charset);

// The byte that stands for `unit` (one UTF-16 code unit) in `codePage`, or '?' when the code page
// has none. Symbol fonts take the low byte of U+F0xx (the private-use range symbol fonts map their
// glyphs to) and of U+00xx. Double-byte code pages (932, 936, 949, 950, 1361) keep ASCII and give
// '?' for the rest: the engine carries no double-byte tables.
std::uint8_t EncodeChar(std::uint16_t codePage, std::uint16_t unit);

// Encodes `count` code units read from `utf16le` (little-endian, unaligned) into `out`, one byte
// per code unit, so that per-character advances (Dx) stay aligned with the bytes.
void EncodeText(std::uint16_t codePage, const std::uint8_t* utf16le, std::size_t count,
                std::uint8_t* out);

}  // namespace kavo::wmfrec
