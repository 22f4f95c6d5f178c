// kavo's own inspection calls, beside the platform's: whether the engine reads a metafile's
// bytes and, when it does not, where the first fault is and why; and a listing of the records by
// name. The platform has no such calls; a tool that looks inside files (`kavo check`, `kavo
// dump`) uses these instead of the engine's readers, so it needs no engine code of its own.
//
// The calls are exported by libkavo-gdi.so with C linkage, and only plain structs, static text
// and callbacks cross the library's boundary. They are pure functions of the bytes handed in:
// no handle, no state of the engine, safe from any number of threads at once. Offsets count
// from the first byte handed in. Below them, namespace kavo::inspect wraps them for C++ callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi.h"

extern "C" {

// Room for a record's name and for a fault's reason, terminator included. The engine's reasons
// are short sentences well inside it; a longer one would be cut, never overrun.
#define KAVO_INSPECT_NAME_CHARS 40
#define KAVO_INSPECT_REASON_CHARS 128

// Where a walk went wrong: a record whose frame breaks (the file is refused there), or one whose
// content fails its check (the players skip it). A copy needs nothing of the library.
struct KAVO_RECORD_FAULT {
    std::uint64_t offset;  // of the record, or of the header field, at fault
    std::uint32_t index;   // the record's position, 0 for the header; valid when hasIndex
    std::uint32_t type;    // the record's type (EMF) or function (WMF); 0 when unread
    BOOL inHeader;         // the file's header is at fault, not a record
    BOOL hasIndex;         // FALSE of a WMF: its walk does not count records
    char name[KAVO_INSPECT_NAME_CHARS];  // EMR_... or META_...; "" for a type without a name
    // Why; "" when the bytes ended before the last record.
    char reason[KAVO_INSPECT_REASON_CHARS];
};

struct KAVO_INSPECTION {
    BOOL sound;              // the engine reads the bytes
    std::uint32_t records;   // records before the end-of-file record, of sound bytes
    // The first fault: of unsound bytes, what stops the engine; of sound bytes, the first record
    // whose content fails its check.
    BOOL faulted;
    KAVO_RECORD_FAULT fault;
    std::uint32_t skippedCount;  // of sound bytes, the records the players skip
};

// Hears each record whose content fails its check, in file order, as the walk meets it. The walk
// may still fail after it: of bytes that turn out unsound (`sound` FALSE), what was heard is moot.
typedef void (*KAVO_SKIPPED_CALLBACK)(void* context, const KAVO_RECORD_FAULT* skipped);

// The bytes as an enhanced metafile: every record frame and content, as SetEnhMetaFileBits
// checks them (a broken frame refuses the file; a record whose content fails is skipped).
// Answers `sound`; `out` and `onSkipped` may be null.
KAVO_GDI_API BOOL KavoInspectEmf(const void* bytes, std::size_t size, KAVO_INSPECTION* out,
                                 KAVO_SKIPPED_CALLBACK onSkipped, void* context);
// The bytes as a Windows metafile (METAHEADER first), as SetMetaFileBitsEx and
// SetWinMetaFileBits check them.
KAVO_GDI_API BOOL KavoInspectWmf(const void* bytes, std::size_t size, KAVO_INSPECTION* out,
                                 KAVO_SKIPPED_CALLBACK onSkipped, void* context);

// The name of an EMF record type (EMR_...) or a WMF function (META_...): static text of the
// library; null for one the format does not define.
KAVO_GDI_API const char* KavoEmfRecordName(std::uint32_t type);
KAVO_GDI_API const char* KavoWmfRecordName(std::uint16_t function);

// No metafile is longer: its header counts its length in 32 bits.
KAVO_GDI_API std::uint64_t KavoLargestMetafileBytes(void);

// One record of a walk, valid during the callback.
struct KAVO_RECORD_INFO {
    std::uint32_t index;   // position among the records (an EMF's header is record 0)
    std::uint32_t type;    // EMF record type or WMF function
    std::uint64_t offset;  // of the record's first byte
    std::uint64_t size;    // in bytes
    const char* name;      // static text: EMR_... or META_..., "" for a type without a name
};
typedef void (*KAVO_RECORD_CALLBACK)(void* context, const KAVO_RECORD_INFO* record);

// Walks the records of an EMF, a WMF or a placeable WMF as far as their frames hold (a damaged
// file is walked up to its fault): an EMF's header record and EMR_EOF included, a WMF's
// placeable header, METAHEADER and META_EOF not (its walk ends on it). Nothing for anything
// else. Answers the number of records heard.
KAVO_GDI_API std::uint32_t KavoListRecords(const void* bytes, std::size_t size,
                                           KAVO_RECORD_CALLBACK onRecord, void* context);

// Hears one line of a listing: `length` bytes at `line`, the newline that ends it included.
typedef void (*KAVO_LINE_CALLBACK)(void* context, const char* line, std::size_t length);

// A listing of the records of an EMF, a WMF or a placeable WMF, one line per record (offset,
// name, size, main fields); anything else is listed as "not a metafile". A record whose content
// fails its check is listed as skipped; a file whose frames break is listed as far as they go.
// Answers whether the file is sound (the engine reads it).
KAVO_GDI_API BOOL KavoDumpMetafile(const void* bytes, std::size_t size, KAVO_LINE_CALLBACK onLine,
                                   void* context);

}  // extern "C"

namespace kavo::inspect {

// A fault as the calls above report it, in C++ terms.
struct Fault {
    std::uint64_t offset = 0;
    bool inHeader = false;
    bool hasIndex = false;
    std::uint32_t index = 0;
    std::uint32_t type = 0;
    std::string name;
    std::string reason;  // empty when the bytes ended before the last record
};

// Of a sound file, how many of its skipped records are listed at most: a file of nothing but
// damaged records costs a bounded list.
constexpr std::size_t kMaxListedSkips = 100;

struct Inspection {
    bool sound = false;
    std::uint32_t records = 0;
    bool faulted = false;
    Fault fault;
    // Of sound bytes: the first kMaxListedSkips skipped records, in file order, and their number.
    std::uint32_t skippedCount = 0;
    std::vector<Fault> skipped;
};

namespace detail {

inline Fault FromC(const KAVO_RECORD_FAULT& f) {
    return {f.offset, f.inHeader != FALSE, f.hasIndex != FALSE, f.index, f.type, f.name, f.reason};
}

inline void KeepSkipped(void* context, const KAVO_RECORD_FAULT* skipped) {
    auto* list = static_cast<std::vector<Fault>*>(context);
    if (list->size() < kMaxListedSkips) list->push_back(FromC(*skipped));
}

using InspectCall = BOOL (*)(const void*, std::size_t, KAVO_INSPECTION*, KAVO_SKIPPED_CALLBACK,
                             void*);

inline Inspection Inspect(InspectCall call, const std::uint8_t* data, std::size_t size) {
    KAVO_INSPECTION c{};
    Inspection out;
    call(data, size, &c, &KeepSkipped, &out.skipped);
    out.sound = c.sound != FALSE;
    if (!out.sound) out.skipped.clear();
    out.records = c.records;
    out.faulted = c.faulted != FALSE;
    out.fault = FromC(c.fault);
    out.skippedCount = c.skippedCount;
    return out;
}

}  // namespace detail

inline Inspection InspectEmf(const std::uint8_t* data, std::size_t size) {
    return detail::Inspect(&KavoInspectEmf, data, size);
}

inline Inspection InspectWmf(const std::uint8_t* data, std::size_t size) {
    return detail::Inspect(&KavoInspectWmf, data, size);
}

// Null for a type the format does not define.
inline const char* EmfRecordName(std::uint32_t type) {
    return KavoEmfRecordName(type);
}

// "unknown" for a function the format does not define.
inline const char* WmfRecordName(std::uint16_t function) {
    const char* name = KavoWmfRecordName(function);
    return name ? name : "unknown";
}

inline std::uint64_t LargestMetafileBytes() {
    return KavoLargestMetafileBytes();
}

// Appends the listing to `out`; answers whether the file is sound.
inline bool DumpMetafile(const std::uint8_t* data, std::size_t size, std::string* out) {
    const auto append = [](void* context, const char* line, std::size_t length) {
        static_cast<std::string*>(context)->append(line, length);
    };
    return KavoDumpMetafile(data, size, append, out) != FALSE;
}

struct RecordEntry {
    std::uint32_t index = 0;
    std::uint64_t offset = 0;
    std::uint32_t type = 0;
    const char* name = "";  // static text of the library
    std::uint64_t size = 0;
};

inline std::vector<RecordEntry> ListRecords(const std::uint8_t* data, std::size_t size) {
    std::vector<RecordEntry> out;
    const auto keep = [](void* context, const KAVO_RECORD_INFO* r) {
        static_cast<std::vector<RecordEntry>*>(context)->push_back(
            {r->index, r->offset, r->type, r->name, r->size});
    };
    KavoListRecords(data, size, keep, &out);
    return out;
}

}  // namespace kavo::inspect
