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
    const bool stands = emf::ValidateEmf(emf.data(), emf.size(), &fault, nullptr,
                                         everyRecordSound ? &skipped : nullptr);
    if (stands && skipped.empty()) return;
    if (stands) {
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

Choices::Choices(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    state_ = h ^ size;
}

std::uint32_t Choices::Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);  // splitmix64
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

std::int32_t Choices::Range(std::int32_t lo, std::int32_t hi) {
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(Next() % span));
}

HandleCounts HandleCounts::Now() {
    using engine::HandleKind;
    return {engine::LiveHandleCount(HandleKind::EnhMetaFile),
            engine::LiveHandleCount(HandleKind::MetaFile), engine::LiveHandleCount(HandleKind::Dc)};
}

}  // namespace kavo::fuzz
