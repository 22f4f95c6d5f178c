// The WMF recorder's output: META_* records appended behind room for the 18-byte header, which
// Finish fills in from what was written (the largest record, the size of the object table the
// reader needs). The output never grows past its byte limit: a record that would pass it fails
// the writer, which then writes nothing more.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/huge_pages.h"
#include "platform/engine/bytes.h"

namespace kavo::wmfrec {

class RecordWriter {
  public:
    explicit RecordWriter(std::uint64_t maxBytes);

    // Room for `bytes` of output, so that a large picture's output grows without copies (and,
    // being written once from end to end, on huge pages where the room is large).
    void Reserve(std::size_t bytes) {
        out_.reserve(std::min<std::uint64_t>(bytes, maxBytes_));
        gen::AdviseHugePages(out_.data() + out_.size(), out_.capacity() - out_.size());
    }

    // A record of `function` with `paramBytes` of zeroed parameters, answered for the caller to
    // fill in; null once the writer has failed or finished.
    std::uint8_t* Record(std::uint16_t function, std::size_t paramBytes);
    void Record0(std::uint16_t function) { Record(function, 0); }
    void Record16(std::uint16_t function, std::uint16_t a);
    void Record32(std::uint16_t function, std::uint32_t v);
    void RecordWords(std::uint16_t function, std::initializer_list<std::int16_t> words);
    // META_POLYLINE and META_POLYGON for `n` points (x, y pairs). A polyline longer than a
    // record's 16-bit count goes out in pieces that share their end points; a polygon cannot be
    // split and keeps an evenly spread subset of its corners.
    void Polyline16(const std::int16_t* xy, std::size_t n);
    void Polygon16(const std::int16_t* xy, std::size_t n);
    // Zero bytes that are not a record (filled in by the caller in the finished WMF).
    void Room(std::uint64_t bytes);

    // The reader's object table must hold `slots` entries.
    void NoteObjectSlots(std::uint32_t slots) { objectSlots_ = std::max(objectSlots_, slots); }

    // True once the output has passed its limit; nothing more is written then.
    bool Failed() const { return failed_; }
    // Failed or finished: records are refused.
    bool Closed() const { return failed_ || finished_; }
    std::size_t Size() const { return out_.size(); }
    const std::uint8_t* Data() const { return out_.data(); }

    // Writes META_EOF and fills in the header; answers the whole WMF (empty after a failure).
    std::vector<std::uint8_t> Finish();

  private:
    engine::ByteWriter out_;
    std::uint64_t maxBytes_;
    bool failed_ = false;
    bool finished_ = false;
    std::uint32_t maxRecordWords_ = 0;
    std::uint32_t objectSlots_ = 0;
    std::vector<std::int16_t> thinned_;  // Polygon16's subset of corners
};

}  // namespace kavo::wmfrec
