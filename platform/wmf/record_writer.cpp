/*
 * Appends META_* records to one growing byte buffer and seals it as a WMF. The record helpers all
 * go through Record, which enforces the byte limit, stamps size and function, and hands back the
 * parameter area. Failure is sticky: after one refused append nothing more is written and Finish
 * answers an empty vector. Finish comes last, because the header holds totals gathered along the
 * way.
 */
#include "platform/wmf/record_writer.h"

#include <cstring>

#include "platform/gdi.h"

namespace kavo::wmfrec {

using engine::Put16;
using engine::Put32;

namespace {

constexpr std::size_t kHeaderBytes = 18;

}  // namespace

// The header's room counts against the limit: a limit of 30 leaves 12 bytes, enough for two
// records without parameters.
RecordWriter::RecordWriter(std::uint64_t maxBytes) : maxBytes_(maxBytes) {
    out_.Zeros(kHeaderBytes);
}

std::uint8_t* RecordWriter::Record(std::uint16_t function, std::size_t paramBytes) {
    const std::size_t bytes = 6 + paramBytes;
    if (failed_ || finished_ || out_.size() + bytes > maxBytes_) {
        failed_ = true;
        return nullptr;
    }
    // Kept as an offset because growing the buffer can move it; the answered pointer likewise
    // holds only until the next append.
    const std::size_t at = out_.size();
    out_.Zeros(bytes);
    std::uint8_t* r = out_.data() + at;
    // Sizes count 16-bit words, prefix included: 4 parameter bytes make 10 bytes, so 5 words.
    const std::uint32_t words = static_cast<std::uint32_t>(bytes / 2);
    Put32(r, words);
    Put16(r + 4, function);
    maxRecordWords_ = std::max(maxRecordWords_, words);
    return r + 6;
}

void RecordWriter::Record16(std::uint16_t function, std::uint16_t a) {
    if (std::uint8_t* p = Record(function, 2)) Put16(p, a);
}

void RecordWriter::Record32(std::uint16_t function, std::uint32_t v) {
    if (std::uint8_t* p = Record(function, 4)) Put32(p, v);
}

void RecordWriter::RecordWords(std::uint16_t function, std::initializer_list<std::int16_t> words) {
    std::uint8_t* p = Record(function, words.size() * 2);
    if (p == nullptr) return;
    for (std::int16_t w : words) {
        Put16(p, static_cast<std::uint16_t>(w));
        p += 2;
    }
}

void RecordWriter::Polyline16(const std::int16_t* xy, std::size_t n) {
    // Polylines longer than a 16-bit count go out in pieces that share their end points.
    while (n >= 2) {
        const std::size_t part = std::min<std::size_t>(n, 32767);
        if (std::uint8_t* p = Record(META_POLYLINE, 2 + part * 4)) {
            Put16(p, static_cast<std::uint16_t>(part));
            std::memcpy(p + 2, xy, part * 4);
        }
        if (part == n) break;
        // Steps back one point so the pieces join: of 40000 points the first piece takes 32767,
        // and the second starts at index 32766 with the remaining 7234.
        xy += 2 * (part - 1);
        n -= part - 1;
    }
}

void RecordWriter::Polygon16(const std::int16_t* xy, std::size_t n) {
    if (n < 2) return;
    if (n > 32767) {
        // One polygon cannot be split: keep an evenly spread subset of its corners.
        thinned_.clear();
        for (std::size_t i = 0; i < 32767; ++i) {
            // As n exceeds 32767, the index rises at every step and stays below n; 65534 corners
            // keep every second one.
            const std::size_t k = i * n / 32767;
            thinned_.push_back(xy[2 * k]);
            thinned_.push_back(xy[2 * k + 1]);
        }
        xy = thinned_.data();
        n = 32767;
    }
    if (std::uint8_t* p = Record(META_POLYGON, 2 + n * 4)) {
        Put16(p, static_cast<std::uint16_t>(n));
        std::memcpy(p + 2, xy, n * 4);
    }
}

void RecordWriter::Room(std::uint64_t bytes) {
    if (failed_ || finished_ || out_.size() + bytes > maxBytes_) {
        failed_ = true;
        return;
    }
    out_.Zeros(static_cast<std::size_t>(bytes));
}

std::vector<std::uint8_t> RecordWriter::Finish() {
    if (!finished_) {
        // Has to precede setting finished_, after which Record refuses. If it does not fit, the
        // whole result is empty.
        Record0(META_EOF);
        finished_ = true;
    }
    if (failed_ || out_.size() % 2 != 0) return {};
    std::uint8_t* h = out_.data();
    const std::uint64_t words = out_.size() / 2;
    Put16(h + 0, 1);       // mtType: in memory
    Put16(h + 2, 9);       // mtHeaderSize in words
    Put16(h + 4, 0x0300);  // mtVersion
    Put32(h + 6, static_cast<std::uint32_t>(words));
    Put16(h + 10, static_cast<std::uint16_t>(objectSlots_));
    Put32(h + 12, maxRecordWords_);
    Put16(h + 16, 0);  // mtNoParameters
    return out_.Take();
}

}  // namespace kavo::wmfrec
