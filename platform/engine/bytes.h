// Little-endian access to record bytes, and a growing output buffer for writers.
// Readers never go through a cast of the buffer to a structure: every field is read with
// memcpy from an offset that the caller has checked against the bytes that are there.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kavo::engine {

inline std::uint16_t Get16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline std::int16_t GetS16(const std::uint8_t* p) { return static_cast<std::int16_t>(Get16(p)); }
inline std::int32_t GetS32(const std::uint8_t* p) { return static_cast<std::int32_t>(Get32(p)); }
inline float GetFloat(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

static_assert(sizeof(float) == 4);

// Overflow-safe "offset + length <= limit" for sizes read from a file.
inline bool FitsIn(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

// A byte buffer that grows at its end; the writers of both formats build their output in one.
class ByteWriter {
public:
    std::size_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) { Append(&v, 2); }
    void U32(std::uint32_t v) { Append(&v, 4); }
    void S16(std::int16_t v) { Append(&v, 2); }
    void S32(std::int32_t v) { Append(&v, 4); }
    void F32(float v) { Append(&v, 4); }
    void Append(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    void Zeros(std::size_t n) { bytes_.resize(bytes_.size() + n, 0); }
    // Pads with zero bytes to a multiple of `unit`.
    void Align(std::size_t unit) {
        while (bytes_.size() % unit != 0) bytes_.push_back(0);
    }
    void Patch32(std::size_t at, std::uint32_t v) { Put32(bytes_.data() + at, v); }
    void Patch16(std::size_t at, std::uint16_t v) { Put16(bytes_.data() + at, v); }

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kavo::engine
