/*
 * Steps from record to record by their stated lengths up to the first window record, then
 * exchanges its extents with the numerators of the scaling behind it. Every check precedes the
 * first write.
 */
#include "save/placeable_window.h"

#include "foundation/byte_order.h"

namespace kavo::save {

namespace {

constexpr std::uint16_t kSetWindowExt = 0x020C, kScaleWindowExt = 0x0410;
constexpr std::size_t kHeaderBytes = 18;

}  // namespace

void NameScaledWindow(std::uint8_t* wmf, std::size_t size) {
    std::size_t at = kHeaderBytes;
    while (size >= 6 && at <= size - 6) {
        const std::uint64_t bytes = std::uint64_t(gen::Get32(wmf + at)) * 2;
        // A length under 6 bytes cannot hold a record's size and function, and 0 would keep the
        // loop in place forever.
        if (bytes < 6 || bytes > size - at) return;
        if (gen::Get16(wmf + at + 4) == kSetWindowExt) {
            const std::size_t next = at + static_cast<std::size_t>(bytes);
            // The subtraction cannot wrap: a 10-byte record after the 18-byte header means size is
            // at least 28.
            if (bytes != 10 || next > size - 14 || gen::Get32(wmf + next) != 7 ||
                gen::Get16(wmf + next + 4) != kScaleWindowExt) {
                return;
            }
            std::uint8_t* ext = wmf + at + 6;      // y, x
            std::uint8_t* scale = wmf + next + 6;  // yDenom, yNum, xDenom, xNum
            const std::uint16_t y = gen::Get16(ext), x = gen::Get16(ext + 2);
            if (gen::Get16(scale) != y || gen::Get16(scale + 4) != x) return;
            const std::uint16_t yNum = gen::Get16(scale + 2), xNum = gen::Get16(scale + 6);
            // With y 50 and yNum 1270, the window goes from 50 scaled by 1270/50 to 1270 scaled by
            // 50/50.
            gen::Put16(ext, yNum);
            gen::Put16(ext + 2, xNum);
            // By one, in the words the window had: the sum of all words is what it was.
            gen::Put16(scale + 2, y);
            gen::Put16(scale + 6, x);
            return;
        }
        at += static_cast<std::size_t>(bytes);
    }
}

}  // namespace kavo::save
