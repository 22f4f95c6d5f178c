// PlayMetaFile of an accepted WMF into a new recording under a mapping chosen from the input
// (what loading a placeable metafile does); the recording re-validates and stays bounded.
#include "fuzz/target.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

using namespace kavo::fuzz;
namespace limits = kavo::engine::limits;

// There is no target rectangle, so the mapping set on the recording alone places the picture until
// its own records change it.
KAVO_FUZZ_TARGET(play_wmf) {
    if (size > limits::kMaxMetafileBytes) return Verdict::Refused;
    const HandleCounts before = HandleCounts::Now();
    HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if (!h) return Verdict::Refused;

    Choices choose(data, size);
    // Includes 1440 and 96 with their signs mixed in, next to the ends of the 16-bit and 32-bit
    // ranges. A zero extent is among the choices too.
    const LONG coords[] = {0, 1, -1, 96, -1440, 1440, 32767, -32768, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    RECT frame{0, 0, choose.Range(1, 50000), choose.Range(1, 50000)};
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    KAVO_FUZZ_CHECK(dc != nullptr, "a recording");
    SetMapMode(dc, choose.Range(MM_TEXT, MM_ANISOTROPIC));
    SetWindowOrgEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    SetWindowExtEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    SetViewportOrgEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    SetViewportExtEx(dc, choose.Pick(coords), choose.Pick(coords), nullptr);
    // The result only picks the verdict. A playback that reports failure must still leave a
    // recording that closes, validates and keeps within the bound, so the checks below run either
    // way.
    const bool played = PlayMetaFile(dc, h);

    // Closing consumes the recording DC, which leaves just the two picture handles to delete.
    HENHMETAFILE out = CloseEnhMetaFile(dc);
    KAVO_FUZZ_CHECK(out != nullptr, "a recording closes");
    std::vector<std::uint8_t> emf = EnhBits(out);
    KAVO_FUZZ_CHECK(emf.size() <= limits::MaxConvertedBytes(size), "output bound of playback");
    KAVO_FUZZ_CHECK_RECORDING(emf, "the recording re-validates");
    DeleteEnhMetaFile(out);
    KAVO_FUZZ_CHECK(DeleteMetaFile(h), "delete");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return played ? Verdict::Accepted : Verdict::Refused;
}
