// VStream: the byte stream every read and write of the module goes through. The slot order of
// the virtual operations is fixed (23 slots, destructor first); the operations never throw and
// answer with bools, counts and their end-of-data and error states.
#pragma once

#include <cstdint>

class VStream {
  public:
    VStream() = default;
    VStream(const VStream&) = delete;
    VStream& operator=(const VStream&) = delete;

    virtual ~VStream() {}
    virtual bool Open(const char* path, const char* mode);
    // origin 0: from the start, 1: from the position, 2: from the end.
    virtual bool Seek(std::int32_t offset, std::int32_t origin) = 0;
    virtual bool Eof() = 0;  // a read met the end
    virtual bool Bad() = 0;  // nothing usable was opened
    virtual bool Error();
    virtual std::int32_t Tell() = 0;
    virtual std::uint32_t Size() = 0;
    virtual std::uint32_t ModTime();  // 32-bit calendar time of the last change; 0 without a file
    virtual char GetC() = 0;
    virtual std::uint16_t Read16() = 0;
    virtual std::uint32_t Read32() = 0;
    virtual std::uint64_t Read64() = 0;
    // Whole items of size bytes read.
    virtual std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) = 0;
    virtual char* GetS(char* buffer, std::int32_t n) = 0;
    virtual std::int32_t PutC(std::int32_t c) = 0;
    virtual std::uint32_t Write16(std::uint16_t value) = 0;
    virtual std::uint32_t Write32(std::uint32_t value) = 0;
    virtual std::uint32_t Write64(std::uint64_t value) = 0;
    // Whole items of size bytes written.
    virtual std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) = 0;
    virtual std::int32_t PutS(const char* text) = 0;
    __attribute__((format(printf, 2, 3))) virtual std::int32_t Printf(const char* format, ...) = 0;
    virtual void Close();

    bool swapBytes = false;  // fixed-width values are big-endian in the stream
    bool reserved0 = false;
    bool reserved1 = false;
};

namespace kavo::stream {

inline std::uint16_t Swap16(std::uint16_t v) {
    return __builtin_bswap16(v);
}
inline std::uint32_t Swap32(std::uint32_t v) {
    return __builtin_bswap32(v);
}
inline std::uint64_t Swap64(std::uint64_t v) {
    return __builtin_bswap64(v);
}

}  // namespace kavo::stream
