/*
 * Steps through a metafile's bytes without copying them. The constructor decodes and vets the
 * header, then Next hands out one record per call, its params pointing into the caller's buffer,
 * which must outlive them. The offset moves on only once a frame is known to fit in the bytes
 * left. A normal end and a fatal fault both make Next answer false, so callers ask Failed after
 * the loop to tell them apart.
 */
#include "platform/wmf/wmf_reader.h"

#include "platform/engine/bytes.h"
#include "platform/wmf/wmf_catalogue.h"

namespace kavo::wmf {

using engine::Get16;
using engine::Get32;

WmfReader::WmfReader(const std::uint8_t* data, std::size_t size, bool checkContent)
    : data_(data), size_(size), checkContent_(checkContent) {
    if (!data || size < kMetaHeaderBytes) {
        Fail(0, 0, "shorter than the metafile header");
        return;
    }
    header_.type = Get16(data);
    header_.headerSize = Get16(data + 2);
    header_.version = Get16(data + 4);
    header_.sizeWords = Get32(data + 6);
    header_.noObjects = Get16(data + 10);
    header_.maxRecord = Get32(data + 12);
    header_.noParameters = Get16(data + 16);
    if (header_.type != 1 && header_.type != 2) {
        Fail(0, 0, "metafile type not 1 or 2");
    } else if (header_.headerSize != 9) {
        Fail(0, 0, "metafile header size not 9 words");
    } else if (header_.version != 0x0100 && header_.version != 0x0300) {
        Fail(0, 0, "metafile version not 0x100 or 0x300");
    }
}

// An earlier content fault keeps its place in fault_, so the reason reported may not be the one
// that ended the walk.
void WmfReader::Fail(std::size_t offset, WORD function, const char* reason) {
    if (!fault_.reason) fault_ = {offset, function, reason};
    failed_ = true;
    done_ = true;
}

bool WmfReader::Next(WmfRecord* r) {
    // Must come before the subtraction: after a refused short file offset_ is 18, past size_, and
    // the difference would wrap.
    if (done_) return false;
    std::size_t left = size_ - offset_;
    if (left < 6) {
        std::uint64_t declared = std::uint64_t(header_.sizeWords) * 2;
        if (left == 0 && declared > size_) {
            Fail(offset_, 0, "file shorter than its header says");
        } else if (left != 0 && declared > offset_) {
            // One to five stray bytes count as a cut record only if the header claims bytes beyond
            // offset_: at offset 100 with 3 left, 51 words (102 bytes) fails, 50 words ends
            // normally.
            Fail(offset_, 0, "record frame truncated");
        }
        done_ = true;
        return false;
    }
    const std::uint8_t* p = data_ + offset_;
    // Doubled in 64 bits: 0x80000001 words would wrap to 2 bytes in 32.
    std::uint64_t sizeBytes = std::uint64_t(Get32(p)) * 2;
    WORD function = Get16(p + 4);
    if (sizeBytes < 6) {
        Fail(offset_, function, "record size below 3 words");
        return false;
    }
    if (sizeBytes > left) {
        Fail(offset_, function, "record past the end of the file");
        return false;
    }
    if (function == META_EOF) {
        sawEof_ = true;
        done_ = true;
        // Steps over META_EOF, so Offset answers where trailing bytes begin; the record is not
        // counted and r stays untouched.
        offset_ += std::size_t(sizeBytes);
        return false;
    }
    r->offset = offset_;
    r->sizeBytes = DWORD(sizeBytes);
    r->function = function;
    r->params = p + 6;
    r->paramBytes = DWORD(sizeBytes - 6);
    r->contentFault = checkContent_ ? CheckRecord(function, r->params, r->paramBytes) : nullptr;
    // Sets neither failed_ nor done_, so the walk goes on.
    if (r->contentFault && !fault_.reason) fault_ = {offset_, function, r->contentFault};
    offset_ += std::size_t(sizeBytes);
    ++records_;
    return true;
}

WmfCheck CheckWmf(const std::uint8_t* data, std::size_t size) {
    WmfReader reader(data, size);
    WmfRecord r;
    while (reader.Next(&r)) {
    }
    WmfCheck c;
    c.ok = !reader.Failed();
    c.header = reader.Header();
    c.fault = reader.FirstFault();
    c.records = reader.RecordCount();
    c.endOffset = reader.Offset();
    c.sawEof = reader.SawEof();
    return c;
}

// A wrong checksum does not refuse the header: both values are returned for the caller to compare.
// On false, out is left untouched.
bool ReadPlaceableHeader(const std::uint8_t* data, std::size_t size, PlaceableHeader* out) {
    if (!data || size < kPlaceableHeaderBytes || Get32(data) != kPlaceableKey) return false;
    out->hmf = Get16(data + 4);
    out->left = engine::GetS16(data + 6);
    out->top = engine::GetS16(data + 8);
    out->right = engine::GetS16(data + 10);
    out->bottom = engine::GetS16(data + 12);
    out->inch = Get16(data + 14);
    out->reserved = Get32(data + 16);
    out->checksum = Get16(data + 20);
    out->computedChecksum = gen::PlaceableChecksum(data);
    return true;
}

}  // namespace kavo::wmf
