/*
 * Keeps the list of fuzz targets, reports broken promises, and turns an input into repeatable
 * pseudo-random choices. Targets enter the list through TargetRegistration objects built during
 * static initialisation, and a driver then reads it by index or by name. The validity checks
 * return quietly when the bytes are good; otherwise they print where the reader stopped and end in
 * Fail, which aborts the process. Choices hashes the input once and then steps a generator, so
 * equal input and equal calls give equal values.
 */
#include "fuzz/target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/emf/emf_reader.h"
#include "platform/engine/registry.h"
#include "platform/wmf/wmf_reader.h"

namespace kavo::fuzz {
namespace {
std::vector<Target>& Targets() {
    // A local static is built on first use, so registrations from other files work whatever order
    // their static objects are initialised in.
    static std::vector<Target> targets;
    return targets;
}
}  // namespace

TargetRegistration::TargetRegistration(const char* name, TargetFn run) {
    Targets().push_back({name, run});
}
int TargetCount() {
    return static_cast<int>(Targets().size());
}
// The index must lie in [0, TargetCount()). References and pointers into the list hold only until
// another registration makes the vector grow.
const Target& TargetAt(int i) {
    return Targets()[i];
}
const Target* FindTarget(const char* name) {
    for (const Target& t : Targets())
        if (!std::strcmp(t.name, name)) return &t;
    return nullptr;
}

void Fail(const char* condition, const char* what, const char* file, int line) {
    std::fprintf(stderr, "kavo fuzz: broken promise: %s (%s) at %s:%d\n", what, condition, file,
                 line);
    std::fflush(stderr);
    std::abort();
}

void CheckEmfValid(const std::vector<std::uint8_t>& emf, bool everyRecordSound, const char* what,
                   const char* file, int line) {
    // What SetEnhMetaFileBits decides, without the copy it would make.
    emf::Fault fault;
    emf::SkipList skipped;
    // Without everyRecordSound no skip list is passed, so the list stays empty and a structurally
    // valid EMF passes just below.
    const bool stands = emf::ValidateEmf(emf.data(), emf.size(), &fault, nullptr,
                                         everyRecordSound ? &skipped : nullptr);
    if (stands && skipped.empty()) return;
    if (stands) {
        // The picture as a whole stands but some record is to be skipped; reading again from the
        // start finds the first one for the message.
        emf::EmfReader reader(emf.data(), emf.size());
        emf::Record r;
        while (reader.Next(&r) && !r.skip) {
        }
        std::fprintf(stderr,
                     "kavo fuzz: %zu-byte EMF with a damaged record at offset %llu, record %u "
                     "(%s): %s\n",
                     emf.size(), static_cast<unsigned long long>(r.offset), r.index,
                     emf::RecordName(r.type) ? emf::RecordName(r.type) : "?",
                     r.skip ? r.skip : "?");
        Fail("every record sound", what, file, line);
    }
    std::fprintf(stderr, "kavo fuzz: %zu-byte EMF refused at offset %llu, record %u (%s): %s\n",
                 emf.size(), static_cast<unsigned long long>(fault.offset), fault.index,
                 emf::RecordName(fault.type) ? emf::RecordName(fault.type) : "?",
                 fault.reason ? fault.reason : "?");
    Fail("SetEnhMetaFileBits(output) != nullptr", what, file, line);
}

void CheckWmfValid(const std::vector<std::uint8_t>& wmf, const char* what, const char* file,
                   int line) {
    // The engine's own answer decides; CheckWmf runs only after a refusal, to supply the offset
    // and reason.
    HMETAFILE h = SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data());
    if (h) {
        DeleteMetaFile(h);
        return;
    }
    const wmf::WmfCheck check = wmf::CheckWmf(wmf.data(), wmf.size());
    std::fprintf(stderr, "kavo fuzz: %zu-byte WMF refused at offset %zu, function 0x%04X: %s\n",
                 wmf.size(), check.fault.offset, check.fault.function,
                 check.fault.reason ? check.fault.reason : "?");
    Fail("SetMetaFileBitsEx(output) != nullptr", what, file, line);
}

namespace {
std::uint64_t Mix(std::uint64_t z) {  // the splitmix64 finaliser: every input bit reaches every bit
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
}  // namespace

// Every target hashes its whole input on every run, so the hash goes a word at a time in four
// independent lanes (a byte at a time it took a quarter of a playing target's run). Each step
// is a bijection of its lane, so any change of the input changes the hash.
Choices::Choices(const std::uint8_t* data, std::size_t size) {
    // Multiplying by an odd number is reversible modulo 2^64, which keeps each lane step a
    // bijection.
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ull;
    std::uint64_t lane[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x100000001b3ull,
                             0x1b300000001ull};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, data + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * kOdd;
        }
    }
    // Up to 31 bytes remain. With 45 bytes of input, 13 are left: 8 go into lane 0 as a full word
    // and the last 5 into lane 1.
    std::uint64_t tail = 0;
    for (int shift = 0; i < size; ++i, shift += 8) {
        tail |= std::uint64_t{data[i]} << (shift % 64);
        if (shift % 64 == 56) lane[0] = (lane[0] ^ tail) * kOdd, tail = 0;
    }
    lane[1] = (lane[1] ^ tail) * kOdd;
    // The added 1, 2 and 3 keep equal lanes from cancelling in the XOR, and the size separates
    // inputs that differ only by trailing zero bytes.
    state_ = Mix(lane[0]) ^ Mix(lane[1] + 1) ^ Mix(lane[2] + 2) ^ Mix(lane[3] + 3) ^ size;
}

std::uint32_t Choices::Next() {
    return static_cast<std::uint32_t>(Mix(state_ += 0x9e3779b97f4a7c15ull) >> 32);  // splitmix64
}

std::int32_t Choices::Range(std::int32_t lo, std::int32_t hi) {
    // Needs lo <= hi, since hi = lo - 1 would make the span 0. The full 32-bit range has a span of
    // 2^32, which only fits in 64 bits.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(Next() % span));
}

HandleCounts HandleCounts::Now() {
    using engine::HandleKind;
    return {engine::LiveHandleCount(HandleKind::EnhMetaFile),
            engine::LiveHandleCount(HandleKind::MetaFile), engine::LiveHandleCount(HandleKind::Dc)};
}

}  // namespace kavo::fuzz
