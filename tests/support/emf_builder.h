// A small EMF builder for test fixtures: a header and records, with nBytes, nRecords and the
// record sizes filled in, and ways to break each of them. Build() gives the bytes; tests that
// break a field after building use Poke32 at an offset that RecordOffset() tells.
//
//   EmfBuilder b;
//   b.Add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
//   b.Add(EMR_POLYGON16, Payload().Rect(0, 0, 10, 10).U32(3).Pt16(0, 0).Pt16(10, 0).Pt16(0, 10));
//   std::vector<std::uint8_t> emf = b.Build();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kavo::test {

// The bytes of a record after its type and size words.
class Payload {
  public:
    Payload() = default;
    Payload(std::initializer_list<std::uint32_t> words) {
        for (auto w : words) U32(w);
    }
    Payload& U8(std::uint8_t v);
    Payload& U16(std::uint16_t v);
    Payload& U32(std::uint32_t v);
    Payload& S32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Payload& F32(float v);
    Payload& Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
    Payload& Pt(std::int32_t x, std::int32_t y) { return S32(x).S32(y); }
    Payload& Pt16(std::int16_t x, std::int16_t y) {
        return U16(static_cast<std::uint16_t>(x)).U16(static_cast<std::uint16_t>(y));
    }
    Payload& Bytes(const std::vector<std::uint8_t>& b);
    Payload& Utf16(const std::u16string& s);  // code units, no terminator
    Payload& Zeros(std::size_t n);
    Payload& Align4();
    // Offset of the next byte counted from the start of the record (type word included).
    std::uint32_t RecordOffset() const { return static_cast<std::uint32_t>(8 + bytes_.size()); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// A BITMAPINFOHEADER (40 bytes) with `colors` zero RGBQUADs after it, and the bits of an
// uncompressed bitmap of that shape (rows padded to 32 bits), filled with `fill`.
std::vector<std::uint8_t> DibHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                    std::uint32_t colors = 0, std::uint32_t compression = 0);
std::vector<std::uint8_t> DibBits(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                  std::uint8_t fill = 0);

class EmfBuilder {
  public:
    EmfBuilder();

    // Header fields (defaults: bounds (0, 0, 99, 99), frame (0, 0, 2646, 2646), one handle slot,
    // a 1024 x 768 device of 271 x 203 mm, the 108-byte header).
    EmfBuilder& Bounds(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
    EmfBuilder& Frame(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
    EmfBuilder& Handles(std::uint16_t n);
    // 88, 100 or 108 (or any other value, to break it); the record is padded to 4.
    EmfBuilder& HeaderSize(std::uint32_t n);
    EmfBuilder& Description(const std::u16string& s);

    // A record; its size word is 8 + the payload (padded to 4) unless `sizeOverride` is given.
    // Answers the record's index (the header is record 0).
    std::uint32_t Add(std::uint32_t type, const Payload& payload = {},
                      std::optional<std::uint32_t> sizeOverride = std::nullopt);
    // Bytes appended as they are, outside any record (to break the framing).
    EmfBuilder& Raw(const std::vector<std::uint8_t>& bytes);

    // Breaking the file as a whole.
    EmfBuilder& NoEof();
    EmfBuilder& Signature(std::uint32_t v);
    EmfBuilder& Type(std::uint32_t v);
    EmfBuilder& NBytes(std::uint32_t v);                           // instead of the real length
    EmfBuilder& NRecords(std::uint32_t v);                         // instead of the real count
    EmfBuilder& Trailing(const std::vector<std::uint8_t>& bytes);  // after EMR_EOF, outside nBytes

    std::vector<std::uint8_t> Build() const;
    // Offset of record `index` in Build()'s bytes (0 for the header).
    std::uint32_t RecordOffset(std::uint32_t index) const;

  private:
    struct Piece {
        std::vector<std::uint8_t> bytes;
        bool record;
    };
    std::vector<std::uint8_t> HeaderBytes(std::uint32_t nBytes, std::uint32_t nRecords) const;

    std::int32_t bounds_[4] = {0, 0, 99, 99};
    std::int32_t frame_[4] = {0, 0, 2646, 2646};
    std::uint16_t handles_ = 1;
    std::uint32_t headerSize_ = 108;
    std::u16string description_;
    std::vector<Piece> pieces_;
    bool eof_ = true;
    std::uint32_t signature_ = 0x464D4520;
    std::uint32_t type_ = 1;
    std::optional<std::uint32_t> nBytes_, nRecords_;
    std::vector<std::uint8_t> trailing_;
};

// Little-endian pokes and peeks into built bytes.
void Poke32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v);
void Poke16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v);
std::uint32_t Peek32(const std::vector<std::uint8_t>& bytes, std::size_t at);

}  // namespace kavo::test
