// EMF validation, header and bits: SetEnhMetaFileBits, GetEnhMetaFileHeader, GetEnhMetaFileBits.
#include <cstring>

#include "fuzz/target.h"
#include "platform/engine/limits.h"
#include "platform/gdi.h"

using namespace kavo::fuzz;

// Accepted means that the engine took the input and every later check held. The counts taken at
// the start are compared on both exits, so a refusal must be as tidy as a success.
KAVO_FUZZ_TARGET(emf_bits) {
    if (size > kavo::engine::limits::kMaxMetafileBytes) return Verdict::Refused;
    const HandleCounts before = HandleCounts::Now();
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!h) {
        KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "a refused EMF left a handle");
        return Verdict::Refused;
    }

    UINT headerSize = GetEnhMetaFileHeader(h, 0, nullptr);
    KAVO_FUZZ_CHECK(headerSize >= 80 && headerSize <= sizeof(ENHMETAHEADER),
                    "header size of an accepted EMF");
    ENHMETAHEADER header;
    // The filler matches neither the header type nor the signature, so the check below passes only
    // if the call really wrote those fields.
    std::memset(&header, 0xA5, sizeof header);
    KAVO_FUZZ_CHECK(GetEnhMetaFileHeader(h, sizeof header, &header) != 0,
                    "header of an accepted EMF");
    KAVO_FUZZ_CHECK(header.iType == EMR_HEADER && header.dSignature == ENHMETA_SIGNATURE,
                    "header type and signature");

    std::vector<std::uint8_t> bits = EnhBits(h);
    // The engine may keep fewer bytes than it was given, but never more.
    KAVO_FUZZ_CHECK(!bits.empty() && bits.size() <= size, "bits of an accepted EMF");
    // A buffer one byte short must not be written past.
    if (bits.size() > 1) {
        // The buffer is exactly as long as the size passed, so a memory checker sees a write of
        // even one byte too many. The answer itself is not checked.
        std::vector<std::uint8_t> shorter(bits.size() - 1);
        GetEnhMetaFileBits(h, static_cast<UINT>(shorter.size()), shorter.data());
    }

    // What the engine hands out, it takes back unchanged.
    HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    KAVO_FUZZ_CHECK(again != nullptr, "the bits of an accepted EMF re-validate");
    KAVO_FUZZ_CHECK(EnhBits(again) == bits, "the bits come back the same");
    KAVO_FUZZ_CHECK(DeleteEnhMetaFile(again), "delete");

    KAVO_FUZZ_CHECK(DeleteEnhMetaFile(h), "delete");
    // The handle is used after its deletion on purpose: a stale one must be refused, not acted on.
    KAVO_FUZZ_CHECK(!DeleteEnhMetaFile(h), "a deleted handle is refused");
    KAVO_FUZZ_CHECK(GetEnhMetaFileBits(h, 0, nullptr) == 0, "a deleted handle has no bits");
    KAVO_FUZZ_CHECK(HandleCounts::Now() == before, "handles left behind");
    return Verdict::Accepted;
}
