// PlayEnhMetaFile of an accepted EMF into a rectangle of a new recording under a mapping; the
// recording closes into a picture that re-validates and stays within the output bound.
#include "fuzz/target.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

using namespace kavo::fuzz;
namespace limits = kavo::engine::limits;

// Playback's own result is ignored: whatever the picture holds, the recording must still close
// into sound bytes, so each EMF the engine takes ends as Accepted.
KAVO_FUZZ_TARGET(play_emf) {
    if (size > limits::kMaxMetafileBytes) return Verdict::Refused;
    const HandleCounts before = HandleCounts::Now();
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!h) return Verdict::Refused;

    Choices choose(data, size);
    // Zero, sign changes and the ends of the 16-bit and 32-bit ranges, where scaling is likeliest
    // to divide by zero or overflow. The last is written as a subtraction because 0x80000000 is an
    // unsigned literal.
    const LONG coords[] = {0,     1,      -1,      100,        -100,
                           32767, -32768, 1000000, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    // At least 1 each way, so the frame is never empty; 50000 hundredths of a millimetre is 500
    // mm.
    RECT frame{0, 0, choose.Range(1, 50000), choose.Range(1, 50000)};
    const bool withFrame = choose.Next() & 1;
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, withFrame ? &frame : nullptr, nullptr);
    KAVO_FUZZ_CHECK(dc != nullptr, "a recording");
    SetMapMode(dc, choose.Range(MM_TEXT, MM_ANISOTROPIC));
    SetWindowOrgEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    SetWindowExtEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    SetViewportOrgEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    SetViewportExtEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    // Corners are drawn independently, so the rectangle may be empty, inverted or huge.
    RECT target{choose.Pick(coords), choose.Pick(coords), choose.Pick(coords), choose.Pick(coords)};
    PlayEnhMetaFile(dc, h, &target);

    HENHMETAFILE out = CloseEnhMetaFile(dc);
    KAVO_FUZZ_CHECK(out != nullptr, "a recording closes");
    std::vector<std::uint8_t> emf = EnhBits(out);
    KAVO_FUZZ_CHECK(emf.size() <= limits::MaxConvertedBytes(size), "output bound of playback");
    // Stricter than plain validity: a recording may not contain even one record to skip.
    KAVO_FUZZ_CHECK_RECORDING(emf, "the recording re-validates");
    DeleteEnhMetaFile(out);
    KAVO_FUZZ_CHECK(DeleteEnhMetaFile(h), "delete");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return Verdict::Accepted;
}
