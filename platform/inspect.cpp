#include "platform/inspect.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "platform/emf/emf_dump.h"
#include "platform/emf/emf_reader.h"
#include "platform/engine/limits.h"
#include "platform/wmf/wmf_catalogue.h"
#include "platform/wmf/wmf_dump.h"
#include "platform/wmf/wmf_reader.h"

namespace kavo::inspect {

namespace {

void NoteSkipped(Inspection* out, const Fault& f) {
    if (out->skippedCount == 0) {
        out->faulted = true;
        out->fault = f;
    }
    if (out->skipped.size() < kMaxListedSkips) out->skipped.push_back(f);
    ++out->skippedCount;
}

}  // namespace

Inspection InspectEmf(const std::uint8_t* data, std::size_t size) {
    Inspection out;
    emf::EmfReader reader(data, size);
    emf::Record record;
    std::uint32_t records = 0;
    while (reader.Next(&record)) {
        ++records;
        if (record.skip) {
            NoteSkipped(&out, {record.offset, false, true, record.index, record.type, record.skip});
        }
    }
    if (reader.Finished()) {
        out.sound = true;
        out.records = records;
        return out;
    }
    out = Inspection{};
    const emf::Fault& f = reader.Fault();
    out.faulted = true;
    out.fault.offset = f.offset;
    out.fault.inHeader = f.index == 0;
    out.fault.hasIndex = true;
    out.fault.index = f.index;
    out.fault.type = f.type;
    out.fault.reason = f.reason;
    return out;
}

Inspection InspectWmf(const std::uint8_t* data, std::size_t size) {
    Inspection out;
    wmf::WmfReader reader(data, size);
    for (wmf::WmfRecord r; reader.Next(&r);) {
        if (r.contentFault)
            NoteSkipped(&out, {r.offset, false, false, 0, r.function, r.contentFault});
    }
    if (!reader.Failed()) {
        out.sound = true;
        out.records = static_cast<std::uint32_t>(reader.RecordCount());
        return out;
    }
    out = Inspection{};
    const wmf::WmfFault& f = reader.FirstFault();
    out.faulted = true;
    out.fault.offset = f.offset;
    out.fault.inHeader = f.offset < wmf::kMetaHeaderBytes;
    out.fault.type = f.function;
    out.fault.reason = f.reason;
    return out;
}

const char* EmfRecordName(std::uint32_t type) {
    return emf::RecordName(type);
}

const char* WmfRecordName(std::uint16_t function) {
    return wmf::RecordName(function);
}

std::uint64_t LargestMetafileBytes() {
    return engine::limits::kMaxMetafileBytes;
}

std::vector<RecordEntry> ListRecords(const std::uint8_t* data, std::size_t size) {
    std::vector<RecordEntry> out;
    if (emf::LooksLikeEmf(data, size)) {
        emf::EmfReader reader(data, size, false);  // frames only: list what content checks refuse
        emf::Record r;
        while (reader.Next(&r)) {
            const char* name = emf::RecordName(r.type);
            out.push_back({r.index, r.offset, r.type, name ? name : "", r.size});
        }
        return out;
    }
    if (!wmf::LooksLikeWmf(data, size)) return out;
    const std::size_t base =
        size >= 4 && gen::Get32(data) == wmf::kPlaceableKey ? wmf::kPlaceableHeaderBytes : 0;
    if (size <= base) return out;
    wmf::WmfReader reader(data + base, size - base, false);
    wmf::WmfRecord r;
    std::uint32_t index = 0;
    while (reader.Next(&r)) {
        const char* name = wmf::RecordName(r.function);
        out.push_back({index++, base + r.offset, r.function,
                       std::strcmp(name, "unknown") ? name : "", r.sizeBytes});
    }
    return out;
}

bool DumpMetafile(const std::uint8_t* data, std::size_t size, std::string* out) {
    if (emf::LooksLikeEmf(data, size)) return emf::DumpEmf(data, size, out);
    if (wmf::LooksLikeWmf(data, size)) return wmf::DumpWmf(data, size, out);
    out->append("not a metafile\n");
    return false;
}

}  // namespace kavo::inspect
