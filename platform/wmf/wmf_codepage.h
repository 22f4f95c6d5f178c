// Text of WMF records is bytes in the code page of the selected font's character set; EMF text
// is UTF-16. The single-byte Windows code pages of the common character sets are converted by
// table; the double-byte ones (Shift-JIS, GBK, Korean, Big5) by the C runtime's iconv when the
// system has the converter, and otherwise with their ASCII, kana and full-width forms decoded
// and every other double-byte character shown as U+FFFD, so that the character count and the
// spacing of the string stay right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavo::wmf {

// The Windows code page of a LOGFONT character set (1252 for ANSI and DEFAULT), 0 for the
// symbol character set (bytes pass through as they are).
unsigned CodePageOfCharset(std::uint8_t charset);

// Appends the UTF-16 form of `text` to `out`. `units` (if given) receives, for each UTF-16
// unit appended, how many input bytes it came from (0 for the second unit of a pair), so that a
// per-byte spacing array can be folded into a per-unit one.
void DecodeText(unsigned codePage, const std::uint8_t* text, std::size_t n,
                std::vector<std::uint16_t>* out, std::vector<std::uint8_t>* units);

}  // namespace kavo::wmf
