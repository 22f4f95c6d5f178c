// kavo's own inspection calls, beside the platform's: whether the engine reads a metafile's
// bytes and, when it does not, where the first fault is and why; and a listing of the records by
// name. The platform has no such calls; a tool that looks inside files (`kavo check`, `kavo
// dump`) uses these instead of the engine's readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::inspect {

// Where a walk first went wrong. Offsets count from the first byte handed in.
struct Fault {
    std::uint64_t offset = 0;      // of the record, or of the header field, at fault
    bool inHeader = false;         // the file's header is at fault, not a record
    bool hasIndex = false;         // index below is known (the WMF walk does not count records)
    std::uint32_t index = 0;       // the record's position, 0 for the header
    std::uint32_t type = 0;        // the record's type (EMF) or function (WMF); 0 when unread
    const char* reason = nullptr;  // static text; null when the bytes ended before the last record
};

// Of a sound file, how many of its skipped records are listed at most: a file of nothing but
// damaged records costs a bounded list.
constexpr std::size_t kMaxListedSkips = 100;

struct Inspection {
    bool sound = false;         // the engine reads the bytes
    std::uint32_t records = 0;  // records before the end-of-file record, for sound bytes
    // The first fault: of unsound bytes, what stops the engine; of sound bytes, a record whose
    // content fails its check, which the players skip.
    bool faulted = false;
    Fault fault;
    // Of sound bytes: the records whose content fails its check, which the engine keeps and
    // the players skip; the first kMaxListedSkips of them, in file order, and their number.
    std::uint32_t skippedCount = 0;
    std::vector<Fault> skipped;
};

// The bytes as an enhanced metafile: every record frame and content, as SetEnhMetaFileBits
// checks them (a broken frame refuses the file; a record whose content fails is skipped).
Inspection InspectEmf(const std::uint8_t* data, std::size_t size);
// The bytes as a Windows metafile (METAHEADER first), as SetMetaFileBitsEx and
// SetWinMetaFileBits check them.
Inspection InspectWmf(const std::uint8_t* data, std::size_t size);

// The name of an EMF record type (EMR_...); null for a type the format does not define.
const char* EmfRecordName(std::uint32_t type);
// The name of a WMF record function (META_...); "unknown" for one the format does not define.
const char* WmfRecordName(std::uint16_t function);

// No metafile is longer: its header counts its length in 32 bits.
std::uint64_t LargestMetafileBytes();

// Appends a listing of the records of an EMF, a WMF or a placeable WMF to `out`, one line per
// record (offset, name, size, main fields); anything else is listed as "not a metafile". A
// record whose content fails its check is listed as skipped; a file whose frames break is
// listed as far as they go. Answers whether the file is sound (the engine reads it).
bool DumpMetafile(const std::uint8_t* data, std::size_t size, std::string* out);

// One record of a listing. Offsets count from the first byte handed in.
struct RecordEntry {
    std::uint32_t index = 0;   // position among the records (an EMF's header is record 0)
    std::uint64_t offset = 0;  // of the record's first byte
    std::uint32_t type = 0;    // EMF record type or WMF function
    const char* name = "";     // EMR_... or META_..., "" for a type the format does not define
    std::uint64_t size = 0;    // in bytes
};

// The records of an EMF, a WMF or a placeable WMF, as far as their frames hold (a damaged file
// is listed up to its fault): an EMF's header record included, a WMF's METAHEADER and placeable
// header not, the end-of-file record of either included where the walk reaches it. Empty for
// anything else.
std::vector<RecordEntry> ListRecords(const std::uint8_t* data, std::size_t size);

}  // namespace kavo::inspect
