// WMF validation and bits: SetMetaFileBitsEx, GetMetaFileBitsEx.
#include "fuzz/target.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

using namespace kavo::fuzz;

// Makes a metafile from the input, reads its bits back and feeds them in again expecting identical
// bits, then deletes both handles and compares the handle counts with those at the start.
KAVO_FUZZ_TARGET(wmf_bits) {
    if (size > kavo::engine::limits::kMaxMetafileBytes) return Verdict::Refused;
    const HandleCounts before = HandleCounts::Now();
    HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if (!h) {
        KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "a refused WMF left a handle");
        return Verdict::Refused;
    }
    std::vector<std::uint8_t> bits = MetaBits(h);
    // The bits may be shorter than the input, so the round trip below compares with them and not
    // with data.
    KAVO_FUZZ_CHECK(bits.size() >= 18 && bits.size() <= size, "bits of an accepted WMF");

    HMETAFILE again = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    KAVO_FUZZ_CHECK(again != nullptr, "the bits of an accepted WMF re-validate");
    KAVO_FUZZ_CHECK(MetaBits(again) == bits, "the bits come back the same");
    KAVO_FUZZ_CHECK(DeleteMetaFile(again), "delete");

    KAVO_FUZZ_CHECK(DeleteMetaFile(h), "delete");
    // This and the next check pass the stale handle value; a metafile created in between could
    // reuse it.
    KAVO_FUZZ_CHECK(!DeleteMetaFile(h), "a deleted handle is refused");
    KAVO_FUZZ_CHECK(GetMetaFileBitsEx(h, 0, nullptr) == 0, "a deleted handle has no bits");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return Verdict::Accepted;
}
