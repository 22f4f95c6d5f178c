// The verdict of `kavo check` on one file's bytes: whether kavo reads it and, when it does not,
// where the first fault is and what was wrong. The benchmarks time the same function.
//
// The verdicts follow the module's own road of a load: the format comes from the first four
// bytes as the module detects it; an EMF must pass the EMF reader (what SetEnhMetaFileBits
// checks); a WMF the WMF reader (SetMetaFileBitsEx and SetWinMetaFileBits); a placeable file
// needs its 22-byte header and then a sound WMF behind it. Only a broken record frame (or
// header) stops the module. A record whose content fails its check is kept and skipped by the
// players: the file is read, damaged, and each such record is listed. A placeable header whose
// checksum is wrong does not stop the module either (it reads the WMF behind the header as a
// plain one): a note on a good file.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/placeable_header.h"
#include "platform/inspect.h"

namespace kavo::tool {

using gen::Get32;

// A record that the module keeps but skips: where it is, what it is, why.
struct SkippedRecord {
    std::uint64_t offset = 0;
    std::uint32_t index = 0;
    bool hasIndex = true;
    std::string record;
    std::string reason;
};

struct Verdict {
    std::string format;  // "emf", "wmf", "apm" or "unknown"
    bool good = false;
    // For a good file: the records skipped, the first kMaxListedSkips of them listed.
    std::uint32_t skippedCount = 0;
    std::vector<SkippedRecord> skipped;
    bool Damaged() const { return good && skippedCount > 0; }
    bool located = false;  // offset and record below are known
    bool hasIndex = true;  // and the record's index (the WMF reader does not count)
    std::uint64_t offset = 0;
    std::uint32_t index = 0;
    std::string record;  // the record's name, or its type number when it has none
    std::string reason;
    std::string note;  // for a good file: what the module works around
    std::uint32_t records = 0;
    std::uint64_t bytes = 0;
};

using gen::kPlaceableHeaderBytes;
using gen::kPlaceableKey;
using kavo::inspect::kMaxListedSkips;

inline std::string EmfRecordName(std::uint32_t type, bool known) {
    if (!known) return "";
    if (const char* name = kavo::inspect::EmfRecordName(type)) return name;
    char buf[32];
    std::snprintf(buf, sizeof buf, "type %u", type);
    return buf;
}

// `base` is where the records' offsets count from in the file (22 behind a placeable header).
inline void TakeSkipped(const kavo::inspect::Inspection& inspection, std::uint64_t base, bool emf,
                        Verdict* v) {
    v->skippedCount += inspection.skippedCount;
    for (const kavo::inspect::Fault& f : inspection.skipped) {
        v->skipped.push_back(
            {base + f.offset, f.index, f.hasIndex,
             emf ? EmfRecordName(f.type, true)
                 : kavo::inspect::WmfRecordName(static_cast<std::uint16_t>(f.type)),
             f.reason});
    }
}

inline void CheckEmf(const std::uint8_t* data, std::size_t size, Verdict* v) {
    v->format = "emf";
    const kavo::inspect::Inspection inspection = kavo::inspect::InspectEmf(data, size);
    if (inspection.sound) {
        v->good = true;
        v->records = inspection.records;
        TakeSkipped(inspection, 0, true, v);
        return;
    }
    const kavo::inspect::Fault& f = inspection.fault;
    v->located = true;
    v->offset = f.offset;
    v->index = f.index;
    v->record = EmfRecordName(f.type, f.type != 0 || f.offset == 0);
    v->reason = f.reason.empty() ? "the file ends before EMR_EOF" : f.reason;
}

// `base` is where the WMF starts in the file (22 behind a placeable header).
inline void CheckWmf(const std::uint8_t* data, std::size_t size, std::uint64_t base, Verdict* v) {
    const kavo::inspect::Inspection inspection = kavo::inspect::InspectWmf(data, size);
    const kavo::inspect::Fault& f = inspection.fault;
    const auto function = static_cast<std::uint16_t>(f.type);
    if (inspection.sound) {
        v->good = true;
        v->records = inspection.records;
        TakeSkipped(inspection, base, false, v);
        return;
    }
    v->located = true;
    v->hasIndex = false;
    v->offset = base + f.offset;
    v->record = f.inHeader ? "METAHEADER" : kavo::inspect::WmfRecordName(function);
    v->reason = f.reason.empty() ? "refused" : f.reason;
}

inline void CheckPlaceable(const std::uint8_t* data, std::size_t size, Verdict* v) {
    v->format = "apm";
    if (size < kPlaceableHeaderBytes) {
        v->located = true;
        v->hasIndex = false;
        v->record = "placeable header";
        v->reason = "the file is shorter than the 22-byte placeable header";
        return;
    }
    if (!gen::PlaceableChecksumHolds(data))
        v->note = "placeable header checksum is wrong: read as the plain WMF behind the header";
    CheckWmf(data + kPlaceableHeaderBytes, size - kPlaceableHeaderBytes, kPlaceableHeaderBytes, v);
}

inline Verdict Check(const std::vector<std::uint8_t>& bytes) {
    Verdict v;
    v.bytes = bytes.size();
    if (bytes.size() > kavo::inspect::LargestMetafileBytes()) {
        v.format = "unknown";
        v.reason = "larger than any metafile can be (4 GiB)";
        return v;
    }
    const std::uint32_t key = bytes.size() >= 4 ? Get32(bytes.data()) : 0xFFFFFFFFu;
    switch (key) {
        case 0x00090000:
        case 0x00090001:
            v.format = "wmf";
            CheckWmf(bytes.data(), bytes.size(), 0, &v);
            break;
        case kPlaceableKey:
            CheckPlaceable(bytes.data(), bytes.size(), &v);
            break;
        case 0x00000001:
            CheckEmf(bytes.data(), bytes.size(), &v);
            break;
        default:
            v.format = "unknown";
            v.located = true;
            v.reason = bytes.size() < 4 ? "shorter than any metafile's first four bytes"
                                        : "not a WMF, placeable WMF or EMF by its first four bytes";
            break;
    }
    return v;
}

}  // namespace kavo::tool
