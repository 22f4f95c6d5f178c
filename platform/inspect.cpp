/*
 * Walks a metafile's bytes with the engine's EMF and WMF readers and hands the outcome across the
 * C boundary as plain structs and callbacks. The two inspecting calls gather what they meet in a
 * Walk, which ends either as sound with its skipped records or as refused with one fault. The
 * listing and dumping calls first decide the format from the bytes, trying EMF before WMF. No
 * state outlives a call, and null bytes are read as empty input.
 */
#include "platform/inspect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "platform/emf/emf_dump.h"
#include "platform/emf/emf_reader.h"
#include "platform/engine/limits.h"
#include "platform/wmf/wmf_catalogue.h"
#include "platform/wmf/wmf_dump.h"
#include "platform/wmf/wmf_reader.h"

namespace kavo::inspect {

namespace {

// Cuts text to fit the field and always terminates it: a 40-character field keeps at most 39
// characters. Null text gives an empty string.
template <std::size_t N>
void CopyText(const char* text, char (&field)[N]) {
    const std::size_t length = text ? std::min(std::strlen(text), N - 1) : 0;
    // The source must be a valid pointer even when the length is 0, hence the empty literal for
    // null.
    std::memcpy(field, text ? text : "", length);
    field[length] = '\0';
}

// Turns the table's "unknown" into null, which MakeFault then stores as an empty name.
const char* WmfName(std::uint16_t function) {
    const char* name = wmf::RecordName(function);
    return std::strcmp(name, "unknown") ? name : nullptr;
}

KAVO_RECORD_FAULT MakeFault(std::uint64_t offset, bool inHeader, bool hasIndex,
                            std::uint32_t index, std::uint32_t type, const char* name,
                            const char* reason) {
    KAVO_RECORD_FAULT f{};
    f.offset = offset;
    f.index = index;
    f.type = type;
    f.inHeader = inHeader ? TRUE : FALSE;
    f.hasIndex = hasIndex ? TRUE : FALSE;
    CopyText(name, f.name);
    CopyText(reason, f.reason);
    return f;
}

// What the walk has met so far; written to the caller's struct once it ends.
struct Walk {
    // The calls below brace-initialise a Walk by position, so the order of these three members
    // matters.
    KAVO_INSPECTION result{};
    KAVO_SKIPPED_CALLBACK onSkipped;
    void* context;

    void Skipped(const KAVO_RECORD_FAULT& f) {
        // Only the first skipped record is kept as the fault; later ones are just counted and
        // reported. `sound` is untouched, so a sound file may also be faulted.
        if (result.skippedCount == 0) {
            result.faulted = TRUE;
            result.fault = f;
        }
        ++result.skippedCount;
        if (onSkipped) onSkipped(context, &f);
    }

    // Of unsound bytes only the fault that stops the engine counts.
    void Refused(const KAVO_RECORD_FAULT& f) {
        // Drops earlier skips: after two skipped records and then a broken frame, skippedCount is
        // 0 and the fault is the frame's. Callbacks already made are not undone.
        result = KAVO_INSPECTION{};
        result.faulted = TRUE;
        result.fault = f;
    }

    BOOL Answer(KAVO_INSPECTION* out) const {
        if (out) *out = result;
        return result.sound;
    }
};

}  // namespace

}  // namespace kavo::inspect

using namespace kavo;

extern "C" {

BOOL KavoInspectEmf(const void* bytes, std::size_t size, KAVO_INSPECTION* out,
                    KAVO_SKIPPED_CALLBACK onSkipped, void* context) {
    if (!bytes) size = 0;
    inspect::Walk walk{{}, onSkipped, context};
    emf::EmfReader reader(static_cast<const std::uint8_t*>(bytes), size);
    emf::Record record;
    std::uint32_t records = 0;
    while (reader.Next(&record)) {
        ++records;
        if (record.skip) {
            walk.Skipped(inspect::MakeFault(record.offset, false, true, record.index, record.type,
                                            emf::RecordName(record.type), record.skip));
        }
    }
    // Next answers false both at the proper end and at a fault; Finished tells the two apart.
    if (reader.Finished()) {
        walk.result.sound = TRUE;
        walk.result.records = records;
        return walk.Answer(out);
    }
    const emf::Fault& f = reader.Fault();
    walk.Refused(inspect::MakeFault(f.offset, f.index == 0, true, f.index, f.type,
                                    emf::RecordName(f.type), f.reason));
    return walk.Answer(out);
}

BOOL KavoInspectWmf(const void* bytes, std::size_t size, KAVO_INSPECTION* out,
                    KAVO_SKIPPED_CALLBACK onSkipped, void* context) {
    if (!bytes) size = 0;
    inspect::Walk walk{{}, onSkipped, context};
    wmf::WmfReader reader(static_cast<const std::uint8_t*>(bytes), size);
    for (wmf::WmfRecord r; reader.Next(&r);) {
        if (r.contentFault) {
            walk.Skipped(inspect::MakeFault(r.offset, false, false, 0, r.function,
                                            inspect::WmfName(r.function), r.contentFault));
        }
    }
    if (!reader.Failed()) {
        walk.result.sound = TRUE;
        walk.result.records = static_cast<std::uint32_t>(reader.RecordCount());
        return walk.Answer(out);
    }
    const wmf::WmfFault& f = reader.FirstFault();
    // A WMF fault has no index to test, so its offset decides whether the header is at fault.
    walk.Refused(inspect::MakeFault(f.offset, f.offset < wmf::kMetaHeaderBytes, false, 0,
                                    f.function, inspect::WmfName(f.function), f.reason));
    return walk.Answer(out);
}

const char* KavoEmfRecordName(std::uint32_t type) {
    return emf::RecordName(type);
}

const char* KavoWmfRecordName(std::uint16_t function) {
    return inspect::WmfName(function);
}

std::uint64_t KavoLargestMetafileBytes(void) {
    return engine::limits::kMaxMetafileBytes;
}

std::uint32_t KavoListRecords(const void* bytes, std::size_t size, KAVO_RECORD_CALLBACK onRecord,
                              void* context) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (!data) size = 0;
    std::uint32_t heard = 0;
    const auto hear = [&](const KAVO_RECORD_INFO& info) {
        ++heard;
        if (onRecord) onRecord(context, &info);
    };
    if (emf::LooksLikeEmf(data, size)) {
        emf::EmfReader reader(data, size, false);  // frames only: list what content checks refuse
        for (emf::Record r; reader.Next(&r);) {
            const char* name = emf::RecordName(r.type);
            hear({r.index, r.type, r.offset, r.size, name ? name : ""});
        }
        return heard;
    }
    if (!wmf::LooksLikeWmf(data, size)) return 0;
    // The size test keeps the key from being read out of fewer than four bytes. The reader starts
    // after a placeable header, so its offsets need `base` added back.
    const std::size_t base =
        size >= 4 && gen::Get32(data) == wmf::kPlaceableKey ? wmf::kPlaceableHeaderBytes : 0;
    if (size <= base) return 0;
    wmf::WmfReader reader(data + base, size - base, false);
    for (wmf::WmfRecord r; reader.Next(&r);) {
        const char* name = inspect::WmfName(r.function);
        // `heard` is read before the callback raises it, so the first WMF record has index 0.
        hear({heard, r.function, base + r.offset, r.sizeBytes, name ? name : ""});
    }
    return heard;
}

BOOL KavoDumpMetafile(const void* bytes, std::size_t size, KAVO_LINE_CALLBACK onLine,
                      void* context) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (!data) size = 0;
    std::string text;
    bool sound = false;
    if (emf::LooksLikeEmf(data, size))
        sound = emf::DumpEmf(data, size, &text);
    else if (wmf::LooksLikeWmf(data, size))
        sound = wmf::DumpWmf(data, size, &text);
    else
        text = "not a metafile\n";
    if (onLine) {
        // For "ab\ncd" the pieces are "ab\n" (3 bytes) and "cd" (2 bytes). Each points into the
        // local text without a terminator, so a callback must use the length and copy what it
        // keeps.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            const std::size_t next = end == std::string::npos ? text.size() : end + 1;
            onLine(context, text.data() + at, next - at);
            at = next;
        }
    }
    return sound ? TRUE : FALSE;
}

}  // extern "C"
