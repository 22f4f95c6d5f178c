// Reading a Windows metafile: the METAHEADER, the placeable header in front of it, and a walk
// over the records with a sticky error.
//
// What the reader accepts, and the tolerances of real files:
// - mtType 1 (memory) or 2 (disk), mtHeaderSize 9, mtVersion 0x100 or 0x300; anything else is
//   not a Windows metafile and is refused.
// - Every record frame lies inside the bytes: a size of at least 3 words, not past the end.
//   A frame that breaks this is refused, and the walk stops there (the error is sticky).
// - mtSize is advisory. Writers are seen to count the placeable header in it, or to leave bytes
//   after META_EOF, so a size that disagrees with the bytes is accepted as long as the records
//   themselves end inside the bytes. Only when the records run to the very end of the bytes
//   without META_EOF, and mtSize says the file is longer, is the file taken as truncated.
// - A missing META_EOF at the very end is accepted; bytes after META_EOF are ignored.
// - mtNoObjects and mtMaxRecord are not trusted: players size their object table from the
//   records and never read a record through mtMaxRecord.
// - A record whose content fails its catalogue check (a count past its end, a bad bitmap
//   header, ...) is noted as the first fault but is not fatal: players skip that record.
// - Records of functions the format does not define are walked over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/placeable_header.h"
#include "platform/engine/internal_api.h"
#include "platform/gdi.h"

namespace kavo::wmf {

struct MetaHeader {
    WORD type = 0;
    WORD headerSize = 0;
    WORD version = 0;
    DWORD sizeWords = 0;
    WORD noObjects = 0;
    DWORD maxRecord = 0;
    WORD noParameters = 0;
};

// Where a file first went wrong: byte offset, the record's function, and why (static text).
struct WmfFault {
    std::size_t offset = 0;
    WORD function = 0;
    const char* reason = nullptr;  // null: no fault
};

struct WmfRecord {
    std::size_t offset = 0;  // of the record's first byte
    DWORD sizeBytes = 0;
    WORD function = 0;
    const std::uint8_t* params = nullptr;
    DWORD paramBytes = 0;
    const char* contentFault = nullptr;  // null when the content passed its check
};

constexpr std::size_t kMetaHeaderBytes = 18;
using gen::kPlaceableHeaderBytes;
using gen::kPlaceableKey;

class WmfReader {
  public:
    // With `checkContent` false only the frames are checked and `contentFault` stays null: for
    // players, whose typed views make the same checks as they read.
    WmfReader(const std::uint8_t* data, std::size_t size, bool checkContent = true);

    const MetaHeader& Header() const { return header_; }
    // The next record, META_EOF excluded; false at the end or at a fatal fault.
    bool Next(WmfRecord* record);
    // A fatal fault (header or frame) was met.
    bool Failed() const { return failed_; }
    // The first fault of any kind, fatal or not.
    const WmfFault& FirstFault() const { return fault_; }
    bool SawEof() const { return sawEof_; }
    std::size_t Offset() const { return offset_; }
    std::size_t RecordCount() const { return records_; }

  private:
    void Fail(std::size_t offset, WORD function, const char* reason);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = kMetaHeaderBytes;
    MetaHeader header_;
    WmfFault fault_;
    bool failed_ = false;
    bool done_ = false;
    bool sawEof_ = false;
    std::size_t records_ = 0;
    bool checkContent_ = true;
};

// The whole walk: a fatal fault makes `ok` false. Content faults leave `ok` true and show in
// `fault`. `records` counts the records before META_EOF.
struct WmfCheck {
    bool ok = false;
    MetaHeader header;
    WmfFault fault;
    std::size_t records = 0;
    std::size_t endOffset = 0;  // after META_EOF, or where the walk ended
    bool sawEof = false;
};
WmfCheck CheckWmf(const std::uint8_t* data, std::size_t size);

struct PlaceableHeader {
    WORD hmf = 0;
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    WORD inch = 0;
    DWORD reserved = 0;
    WORD checksum = 0;
    WORD computedChecksum = 0;  // XOR of the ten words before the checksum
};
// True when the bytes begin with the placeable key and hold the whole 22-byte header.
KAVO_GDI_INTERNAL bool ReadPlaceableHeader(const std::uint8_t* data, std::size_t size, PlaceableHeader* out);

}  // namespace kavo::wmf
