// Payloads of sound records that the EMF tests break one field of.
#pragma once

#include <vector>

#include "platform/gdi.h"
#include "tests/support/emf_builder.h"

namespace kavo::emf {

using test::DibBits;
using test::DibHeader;
using test::Payload;

inline Payload Text(std::uint32_t nChars, std::uint32_t offString, std::uint32_t offDx,
                    std::uint32_t options = 0) {
    return Payload().Pt(5, 5).U32(nChars).U32(offString).U32(options).Rect(0, 0, 0, 0).U32(offDx);
}

// EMR_EXTTEXTOUTW of "abc" with three advances: string at 76, advances at 84.
inline Payload ExtTextOutW(std::uint32_t options = 0) {
    Payload p = Payload().Rect(0, 0, 30, 10).U32(GM_COMPATIBLE).F32(1).F32(1);
    p.Bytes(Text(3, 76, 84, options).bytes()).Utf16(u"abc").Align4().U32(9).U32(9).U32(9);
    if (options & ETO_PDY) p.U32(0).U32(0).U32(0);
    return p;
}

// EMR_STRETCHDIBITS of a 4 x 2 bitmap of `bitCount` bits: header at 80, bits after it.
inline Payload StretchDibits(std::uint16_t bitCount, std::uint32_t colors = 0,
                             std::uint32_t compression = BI_RGB) {
    const std::vector<std::uint8_t> bmi = DibHeader(4, 2, bitCount, colors, compression);
    const std::vector<std::uint8_t> bits = DibBits(4, 2, bitCount);
    Payload p = Payload().Rect(0, 0, 3, 1).Pt(0, 0).Pt(0, 0).Pt(4, 2);
    p.U32(80).U32(bmi.size()).U32(80 + bmi.size()).U32(bits.size());
    p.U32(DIB_RGB_COLORS).U32(0x00CC0020).Pt(4, 2).Bytes(bmi).Bytes(bits);
    return p;
}

}  // namespace kavo::emf
