// WMF to EMF: SetWinMetaFileBits under a METAFILEPICT chosen from the input; the picture it makes
// re-validates and stays within the output bound.
#include "fuzz/target.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

using namespace kavo::fuzz;
namespace limits = kavo::engine::limits;

KAVO_FUZZ_TARGET(wmf_to_emf) {
    if (size > limits::kMaxMetafileBytes) return Verdict::Refused;
    Choices choose(data, size);
    METAFILEPICT pict{};
    pict.mm = choose.Range(0, 9);  // every map mode and one past each end
    // Zero extents (fit to the device), typical sizes, negative and extreme ones.
    const LONG extents[] = {0, 0, 1, -1, 2540, 21000, -21000, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    pict.xExt = choose.Pick(extents);
    pict.yExt = choose.Pick(extents);
    pict.hMF = nullptr;

    const HandleCounts before = HandleCounts::Now();
    HENHMETAFILE h = SetWinMetaFileBits(static_cast<UINT>(size), data, nullptr, &pict);
    if (!h) {
        KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "a refused WMF left a handle");
        return Verdict::Refused;
    }
    std::vector<std::uint8_t> emf = EnhBits(h);
    KAVO_FUZZ_CHECK(!emf.empty(), "bits of a converted picture");
    KAVO_FUZZ_CHECK(emf.size() <= limits::MaxConvertedBytes(size), "output bound of WMF to EMF");
    KAVO_FUZZ_CHECK_EMF(emf, "the converted picture re-validates");
    KAVO_FUZZ_CHECK(DeleteEnhMetaFile(h), "delete");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return Verdict::Accepted;
}
