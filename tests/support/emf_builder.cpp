/*
 * Assembles EMF bytes in memory for tests. Payload appends little-endian values to one record's
 * body, and EmfBuilder keeps the finished pieces in call order until Build() puts a header in
 * front of them. The header comes last because it holds the total length and record count.
 * HeaderBytes() serves both Build() and RecordOffset(), so the offsets told agree with the bytes
 * built as long as no setter, Add() or Raw() call comes between them.
 */
#include "tests/support/emf_builder.h"

#include <cstring>

namespace kavo::test {
namespace {
void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

Payload& Payload::U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
}
Payload& Payload::U16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
}
Payload& Payload::U32(std::uint32_t v) {
    Append32(bytes_, v);
    return *this;
}
// Stores the float's bit pattern, not its converted value: 1.0f becomes 0x3F800000, written as 00
// 00 80 3F.
Payload& Payload::F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
}
Payload& Payload::Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return S32(l).S32(t).S32(r).S32(b);
}
Payload& Payload::Bytes(const std::vector<std::uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
}
Payload& Payload::Utf16(const std::u16string& s) {
    for (char16_t c : s) U16(static_cast<std::uint16_t>(c));
    return *this;
}
Payload& Payload::Zeros(std::size_t n) {
    bytes_.resize(bytes_.size() + n, 0);
    return *this;
}
// Aligns within the payload, which also aligns within the record because the type and size words
// before it take 8 bytes.
Payload& Payload::Align4() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return *this;
}

std::vector<std::uint8_t> DibHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                    std::uint32_t colors, std::uint32_t compression) {
    Payload p;
    // Rows round up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
    std::uint32_t stride = (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4;
    // A negative height marks a top-down bitmap. The header keeps the sign, while the image size
    // needs the plain number of rows.
    std::uint32_t rows = height < 0 ? static_cast<std::uint32_t>(-height) : height;
    p.U32(40).S32(width).S32(height).U16(1).U16(bitCount).U32(compression).U32(stride * rows);
    p.U32(0).U32(0).U32(colors).U32(0).Zeros(4 * colors);
    return p.bytes();
}

std::vector<std::uint8_t> DibBits(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                  std::uint8_t fill) {
    std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    std::size_t rows = height < 0 ? static_cast<std::size_t>(-height) : height;
    return std::vector<std::uint8_t>(stride * rows, fill);
}

EmfBuilder::EmfBuilder() = default;

EmfBuilder& EmfBuilder::Bounds(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    bounds_[0] = l, bounds_[1] = t, bounds_[2] = r, bounds_[3] = b;
    return *this;
}
EmfBuilder& EmfBuilder::Frame(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    frame_[0] = l, frame_[1] = t, frame_[2] = r, frame_[3] = b;
    return *this;
}
EmfBuilder& EmfBuilder::Handles(std::uint16_t n) {
    handles_ = n;
    return *this;
}
EmfBuilder& EmfBuilder::HeaderSize(std::uint32_t n) {
    headerSize_ = n;
    return *this;
}
EmfBuilder& EmfBuilder::Description(const std::u16string& s) {
    description_ = s;
    return *this;
}

std::uint32_t EmfBuilder::Add(std::uint32_t type, const Payload& payload,
                              std::optional<std::uint32_t> sizeOverride) {
    // The flag marks a real record. Raw() pieces carry false, so they take up space in the file
    // but are left out of indexes and of the record count.
    Piece piece{{}, true};
    std::vector<std::uint8_t> body = payload.bytes();
    while (body.size() % 4) body.push_back(0);
    Append32(piece.bytes, type);
    // An override changes the size word alone; the body keeps its real length. Without one, a
    // 6-byte payload is padded to 8 and the word says 16.
    Append32(piece.bytes,
             sizeOverride ? *sizeOverride : static_cast<std::uint32_t>(8 + body.size()));
    piece.bytes.insert(piece.bytes.end(), body.begin(), body.end());
    pieces_.push_back(std::move(piece));
    // Counting after the push makes the first added record 1, which leaves 0 for the header.
    std::uint32_t index = 0;
    for (const auto& p : pieces_) index += p.record;
    return index;
}

EmfBuilder& EmfBuilder::Raw(const std::vector<std::uint8_t>& bytes) {
    pieces_.push_back({bytes, false});
    return *this;
}
EmfBuilder& EmfBuilder::NoEof() {
    eof_ = false;
    return *this;
}
EmfBuilder& EmfBuilder::Signature(std::uint32_t v) {
    signature_ = v;
    return *this;
}
EmfBuilder& EmfBuilder::Type(std::uint32_t v) {
    type_ = v;
    return *this;
}
EmfBuilder& EmfBuilder::NBytes(std::uint32_t v) {
    nBytes_ = v;
    return *this;
}
EmfBuilder& EmfBuilder::NRecords(std::uint32_t v) {
    nRecords_ = v;
    return *this;
}
EmfBuilder& EmfBuilder::Trailing(const std::vector<std::uint8_t>& bytes) {
    trailing_ = bytes;
    return *this;
}

std::vector<std::uint8_t> EmfBuilder::HeaderBytes(std::uint32_t nBytes,
                                                  std::uint32_t nRecords) const {
    // The description goes right after the header's fixed fields, padded to 4.
    std::uint32_t fixed = headerSize_;
    std::uint32_t descBytes = static_cast<std::uint32_t>(description_.size() * 2);
    // Five characters after a 108-byte header end at 118, so the record is 120 bytes long and
    // closes with two zero bytes.
    std::uint32_t total = (fixed + descBytes + 3) / 4 * 4;
    if (total < 8) total = 8;
    std::vector<std::uint8_t> h;
    Append32(h, type_);
    Append32(h, total);
    for (auto v : bounds_) Append32(h, static_cast<std::uint32_t>(v));
    for (auto v : frame_) Append32(h, static_cast<std::uint32_t>(v));
    Append32(h, signature_);
    Append32(h, 0x00010000);
    Append32(h, nBytes);
    Append32(h, nRecords);
    h.push_back(static_cast<std::uint8_t>(handles_));
    h.push_back(static_cast<std::uint8_t>(handles_ >> 8));
    h.push_back(0), h.push_back(0);
    Append32(h, static_cast<std::uint32_t>(description_.size()));
    // The description starts where the fixed fields end, at headerSize_; without a description
    // both its length and its offset are 0.
    Append32(h, description_.empty() ? 0 : fixed);
    Append32(h, 0);  // nPalEntries
    Append32(h, 1024), Append32(h, 768);
    Append32(h, 271), Append32(h, 203);
    Append32(h, 0), Append32(h, 0), Append32(h, 0);  // no pixel format, no OpenGL
    Append32(h, 271000), Append32(h, 203000);
    // The fields above make up the full 108 bytes. This cuts them to the size asked for or extends
    // them with zeros: 88 ends after the millimetre size, and 100 drops the two micrometre values.
    h.resize(fixed, 0);
    for (char16_t c : description_) {
        h.push_back(static_cast<std::uint8_t>(c));
        h.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    h.resize(total, 0);
    return h;
}

std::vector<std::uint8_t> EmfBuilder::Build() const {
    std::vector<std::uint8_t> body;
    // Starts at 1 for the header, which is not among the pieces.
    std::uint32_t records = 1;
    for (const auto& p : pieces_) {
        body.insert(body.end(), p.bytes.begin(), p.bytes.end());
        records += p.record;
    }
    if (eof_) {
        // EMR_EOF with no palette: type, size 20, no entries, their offset, and the size once more
        // as the last word, where a reader can find it from the end of the file.
        Append32(body, 14), Append32(body, 20), Append32(body, 0), Append32(body, 16);
        Append32(body, 20);
        ++records;
    }
    // The header's length does not depend on the two values passed, so a trial run with zeros
    // measures it before the real ones are known.
    std::uint32_t headerLen = static_cast<std::uint32_t>(HeaderBytes(0, 0).size());
    std::uint32_t length = headerLen + static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> out =
        HeaderBytes(nBytes_ ? *nBytes_ : length, nRecords_ ? *nRecords_ : records);
    out.insert(out.end(), body.begin(), body.end());
    // Appended after `length` was taken, so nBytes does not cover these bytes.
    out.insert(out.end(), trailing_.begin(), trailing_.end());
    return out;
}

std::uint32_t EmfBuilder::RecordOffset(std::uint32_t index) const {
    std::uint32_t at = static_cast<std::uint32_t>(HeaderBytes(0, 0).size());
    if (index == 0) return 0;
    std::uint32_t seen = 0;
    for (const auto& p : pieces_) {
        // The test of `record` comes first so that raw bytes do not advance `seen`, yet they still
        // move `at`. With a 108-byte header and 4 raw bytes before the first Add(), record 1 is at
        // 112.
        if (p.record && ++seen == index) return at;
        at += static_cast<std::uint32_t>(p.bytes.size());
    }
    return at;  // EMR_EOF
}

void Poke32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    // at() checks the range, so an offset past the end throws std::out_of_range instead of writing
    // outside the vector.
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void Poke16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
    bytes.at(at) = static_cast<std::uint8_t>(v);
    bytes.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Peek32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    // Widened before the shift, because a byte of 0x80 or more moved up by 24 would not fit a
    // signed int.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes.at(at + i)) << (8 * i);
    return v;
}

}  // namespace kavo::test
