// EMF to WMF: GetWinMetaFileBits of an accepted EMF under MM_ANISOTROPIC with a memory DC as
// reference; the WMF re-validates, stays within the output bound and converts back to an EMF.
#include "fuzz/target.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

using namespace kavo::fuzz;
namespace limits = kavo::engine::limits;

// Accepted here means that the EMF was both taken and converted. An EMF the engine takes but does
// not convert gives Refused, and still passes through the cleanup and the handle check at the end.
KAVO_FUZZ_TARGET(emf_to_wmf) {
    if (size > limits::kMaxMetafileBytes) return Verdict::Refused;
    const HandleCounts before = HandleCounts::Now();
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!h) return Verdict::Refused;
    HDC ref = CreateCompatibleDC(nullptr);
    KAVO_FUZZ_CHECK(ref != nullptr, "a memory DC");

    Verdict verdict = Verdict::Refused;
    // A count of 0 is a permitted answer, so it skips the round trip without failing.
    UINT n = GetWinMetaFileBits(h, 0, nullptr, MM_ANISOTROPIC, ref);
    if (n != 0) {
        // The bound follows from the input size and is checked before a buffer of n bytes is
        // allocated.
        KAVO_FUZZ_CHECK(n <= limits::MaxConvertedBytes(size), "output bound of EMF to WMF");
        std::vector<std::uint8_t> wmf(n);
        KAVO_FUZZ_CHECK(GetWinMetaFileBits(h, n, wmf.data(), MM_ANISOTROPIC, ref) == n,
                        "the same count twice");
        KAVO_FUZZ_CHECK_WMF(wmf, "the converted WMF re-validates");

        // Zero extents suggest no size for the picture.
        METAFILEPICT pict{MM_ANISOTROPIC, 0, 0, nullptr};
        HENHMETAFILE back = SetWinMetaFileBits(n, wmf.data(), ref, &pict);
        KAVO_FUZZ_CHECK(back != nullptr, "the converted WMF converts back");
        std::vector<std::uint8_t> emf = EnhBits(back);
        KAVO_FUZZ_CHECK(!emf.empty(), "bits of the picture converted back");
        // Must go before the final count, or this handle would show up as left behind.
        DeleteEnhMetaFile(back);
        verdict = Verdict::Accepted;
    }
    KAVO_FUZZ_CHECK(DeleteDC(ref), "delete DC");
    KAVO_FUZZ_CHECK(DeleteEnhMetaFile(h), "delete");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return verdict;
}
