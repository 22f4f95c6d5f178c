// Little-endian access to record bytes, and a growing output buffer for writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"

namespace kavo::engine {

// The field readers are the foundation's (header-only, so the platform library stays free of the
// module); the engine names them as its own.
using gen::Get16;
using gen::Get32;
using gen::GetFloat;
using gen::GetS16;
using gen::GetS32;
using gen::Put16;
using gen::Put32;

// Overflow-safe "offset + length <= limit" for sizes read from a file.
inline bool FitsIn(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

// A byte buffer that grows at its end; the writers of both formats build their output in one.
//
// Writers append a few bytes at a time, millions of times, so the buffer keeps its own length
// inside a vector that is already sized (and zero-filled) past it: an append is a bounds test and
// a copy. The vector grows by doubling, but at most by kMaxStep bytes at a time once it is large,
// so that a large reservation is zero-filled only as far as it is written. Every byte between
// the length and the vector's end is zero, which makes Zeros and Align a move of the length.
class ByteWriter {
  public:
    std::size_t size() const { return n_; }
    std::size_t capacity() const { return bytes_.capacity(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    void reserve(std::size_t n) { bytes_.reserve(n); }

    void U8(std::uint8_t v) { Put(&v, 1); }
    void U16(std::uint16_t v) { Put(&v, 2); }
    void U32(std::uint32_t v) { Put(&v, 4); }
    void S16(std::int16_t v) { Put(&v, 2); }
    void S32(std::int32_t v) { Put(&v, 4); }
    void F32(float v) { Put(&v, 4); }
    void Append(const void* p, std::size_t n) {
        if (n == 0) return;
        std::memcpy(Grow(n), p, n);
    }
    void Zeros(std::size_t n) { Grow(n); }
    // Pads with zero bytes to a multiple of `unit`.
    void Align(std::size_t unit) { Zeros((unit - n_ % unit) % unit); }
    void Patch32(std::size_t at, std::uint32_t v) { Put32(bytes_.data() + at, v); }
    void Patch16(std::size_t at, std::uint16_t v) { Put16(bytes_.data() + at, v); }

    // Room for `n` more bytes, zero-filled, counted in the length; answers where they begin.
    // The pointer is good until the next call that grows the buffer.
    std::uint8_t* Grow(std::size_t n) {
        if (bytes_.size() - n_ < n) [[unlikely]]
            Extend(n);
        std::uint8_t* p = bytes_.data() + n_;
        n_ += n;
        return p;
    }

    std::vector<std::uint8_t> Take() {
        bytes_.resize(n_);
        n_ = 0;
        return std::move(bytes_);
    }

  private:
    static constexpr std::size_t kMaxStep = std::size_t(1) << 20;

    void Put(const void* p, std::size_t n) { std::memcpy(Grow(n), p, n); }

    void Extend(std::size_t n) {
        const std::size_t have = bytes_.size();
        std::size_t step = have < 256 ? 256 : have < kMaxStep ? have : kMaxStep;
        // A step never takes the buffer past its reservation when the bytes asked for fit in
        // it: a reallocation there would copy the whole output for room nobody needs yet. Past
        // the reservation the vector reallocates, and its own doubling keeps copies amortised.
        const std::size_t room = bytes_.capacity() - n_;
        if (n <= room && step > room) step = room;
        bytes_.resize(n_ + (n > step ? n : step));
    }

    std::vector<std::uint8_t> bytes_;  // zero past n_
    std::size_t n_ = 0;
};

}  // namespace kavo::engine
