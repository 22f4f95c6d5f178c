// The EMF reader: walks the records of a buffer, checking each record's frame and, through the
// catalogue, its content. Frame faults are sticky: after the first one the reader yields nothing
// more, and Fault() tells where and why. A record whose frame is sound but whose content fails
// its check is still yielded, marked as one to skip: the file keeps it, and every consumer
// passes over it, as the platform does with the records it cannot use.
//
// What the reader tolerates, as tolerant readers of the format do:
//   - an nRecords in the header that disagrees with the records there (the records count);
//   - bytes after EMR_EOF, and an nBytes smaller than the buffer: the file is its first nBytes
//     bytes, and the walk ends at EMR_EOF;
//   - record types the format does not define (the user range and unused numbers): carried,
//     with only their frame checked;
//   - anything inside EMR_GDICOMMENT beyond its cbData: EMF+ records, public comments and
//     private data are carried through unchanged;
//   - header fields that address nothing (rclBounds, rclFrame, nPalEntries, szlDevice, ...);
//   - no EMR_EOF, when the last record ends exactly at nBytes (as the WMF reader does).
// What it skips (the record is yielded with `skip` set; the file stands):
//   - a record of a known type smaller than its fixed part, or whose content check fails
//     (counts, offsets and lengths that address bytes outside the record, object indices outside
//     the header's handle table or naming no stock object, bitmap headers that describe no
//     bitmap, bitmap bits shorter than the bitmap header says, ...).
// What it refuses (a frame fault: the walk cannot go on, so the file is refused):
//   - a buffer smaller than the header's fixed part (88 bytes), or a header record whose nSize
//     is below that or past nBytes; iType other than EMR_HEADER; a signature other than " EMF";
//   - an nBytes larger than the buffer, or smaller than the header record;
//   - a record whose size is below 8 or not a multiple of 4, or that runs past nBytes;
//   - a second EMR_HEADER; fewer than 8 bytes left before nBytes where a record should start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/emf/emf_records.h"
#include "platform/engine/internal_api.h"

namespace kavo::emf {

// Where and why a file was refused. `reason` is a static string.
struct Fault {
    std::uint64_t offset = 0;  // byte offset of the record (or of the header field)
    std::uint32_t index = 0;   // record index, 0 for the header
    std::uint32_t type = 0;    // the record's type word, 0 when it could not be read
    const char* reason = nullptr;
};

struct Record {
    const std::uint8_t* data = nullptr;  // the type word
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint64_t offset = 0;
    std::uint32_t index = 0;
    // Why the record is to be skipped (its content failed its check, a static string), or null.
    const char* skip = nullptr;
};

// The byte offsets of the records a file keeps but every consumer skips, in file order.
using SkipList = std::vector<std::uint32_t>;

class EmfReader {
  public:
    // Checks the header at once; a fault there shows in Failed() before the first Next().
    // With `checkContent` false only record frames are checked (what a dump of a damaged file
    // wants: it lists as far as the frames go).
    EmfReader(const std::uint8_t* data, std::size_t size, bool checkContent = true);

    // The next record, the header first and EMR_EOF (when there is one) last. False at the end
    // and after a frame fault.
    bool Next(Record* out);

    bool Failed() const { return fault_.reason != nullptr; }
    // True once the walk has ended without a frame fault: at EMR_EOF, or at nBytes.
    bool Finished() const { return done_ && !Failed(); }
    // How many records were yielded with `skip` set.
    std::uint32_t Skipped() const { return skipped_; }
    const struct Fault& Fault() const { return fault_; }

    // The file's length, nBytes (never more than the buffer), and its header.
    std::uint32_t Length() const { return length_; }
    HeaderView Header() const { return HeaderView(data_, headerSize_); }
    const CheckContext& Context() const { return ctx_; }

  private:
    void ReadHeader(std::size_t size);
    void Refuse(std::uint64_t offset, std::uint32_t type, const char* reason);

    const std::uint8_t* data_;
    std::uint32_t length_ = 0;
    std::uint32_t headerSize_ = 0;
    std::uint64_t pos_ = 0;
    std::uint32_t index_ = 0;
    bool checkContent_;
    bool done_ = false;
    std::uint32_t skipped_ = 0;
    CheckContext ctx_;
    struct Fault fault_;
};

// Walks the whole buffer. True when its frames are sound, so that the file stands; otherwise
// `fault` (if given) says why not. `length` (if given) receives the file's length, nBytes;
// `skipped` (if given) receives the records to skip (it is cleared first).
KAVO_GDI_INTERNAL bool ValidateEmf(const std::uint8_t* data, std::size_t size,
                                     Fault* fault = nullptr, std::uint32_t* length = nullptr, SkipList* skipped = nullptr);

}  // namespace kavo::emf
