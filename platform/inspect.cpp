#include "platform/inspect.h"

#include "platform/emf/emf_dump.h"
#include "platform/emf/emf_reader.h"
#include "platform/engine/limits.h"
#include "platform/wmf/wmf_catalogue.h"
#include "platform/wmf/wmf_dump.h"
#include "platform/wmf/wmf_reader.h"

namespace kavo::inspect {

Inspection InspectEmf(const std::uint8_t* data, std::size_t size) {
    Inspection out;
    emf::EmfReader reader(data, size);
    emf::Record record;
    std::uint32_t records = 0;
    while (reader.Next(&record)) ++records;
    if (reader.Finished()) {
        out.sound = true;
        out.records = records;
        return out;
    }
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
    const wmf::WmfCheck check = wmf::CheckWmf(data, size);
    const wmf::WmfFault& f = check.fault;
    out.sound = check.ok;
    if (check.ok) out.records = static_cast<std::uint32_t>(check.records);
    if (check.ok && !f.reason) return out;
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

bool DumpMetafile(const std::uint8_t* data, std::size_t size, std::string* out) {
    if (emf::LooksLikeEmf(data, size)) return emf::DumpEmf(data, size, out);
    if (wmf::LooksLikeWmf(data, size)) return wmf::DumpWmf(data, size, out);
    out->append("not a metafile\n");
    return false;
}

}  // namespace kavo::inspect
