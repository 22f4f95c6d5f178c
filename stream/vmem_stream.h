// VMemStream: a VStream over memory, in one of two modes.
//  - fixed block: a view of somebody else's block (the host's source). Read, maybe overwritten
//    in place; never grown, never freed.
//  - growable buffer: a buffer obtained through the host's callbacks (or the C runtime's), grown
//    while written and freed on Close, unless DetachBuffer handed it over first.
// After a failed growth the stream keeps its old buffer and the bytes written before the failure
// (size stays within it), sets error and refuses every later write; DetachBuffer then hands over
// that buffer and Size reports those bytes.
#pragma once

#include <cstdint>

#include "boundary/mem_callbacks.h"
#include "stream/vstream.h"

class VMemStream : public VStream {
  public:
    // Fixed block of length readable bytes.
    VMemStream(std::uint8_t* block, std::uint32_t length);
    // Growable buffer. A null allocFn means the C runtime's malloc, free and realloc for all
    // three; initialSize and growStep 0 mean 65535.
    VMemStream(MemAllocFn allocFn, MemFreeFn freeFn, MemReallocFn reallocFn,
               std::uint32_t initialSize, std::uint32_t growStep);
    ~VMemStream() override;

    // Growable mode: the buffer now belongs to the caller; Size is unchanged. Fixed: null.
    std::uint8_t* DetachBuffer();

    bool Seek(std::int32_t offset, std::int32_t origin) override;
    bool Eof() override;
    bool Bad() override;
    bool Error() override;
    std::int32_t Tell() override;
    std::uint32_t Size() override;
    char GetC() override;
    std::uint16_t Read16() override;
    std::uint32_t Read32() override;
    std::uint64_t Read64() override;
    std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t count) override;
    char* GetS(char* buffer, std::int32_t n) override;
    std::int32_t PutC(std::int32_t c) override;
    std::uint32_t Write16(std::uint16_t value) override;
    std::uint32_t Write32(std::uint32_t value) override;
    std::uint32_t Write64(std::uint64_t value) override;
    std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t count) override;
    std::int32_t PutS(const char* text) override;
    __attribute__((format(printf, 2, 3))) std::int32_t Printf(const char* format, ...) override;
    void Close() override;

    bool fixedBlock;
    bool eof = false;
    bool error = false;
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t position = 0;
    MemAllocFn allocFn = nullptr;
    MemFreeFn freeFn = nullptr;
    MemReallocFn reallocFn = nullptr;
    std::uint32_t growStep = 0;
    std::uint32_t capacity = 0;

  private:
    std::uint32_t Readable() const;
    template <class V>
    V ReadFixed();
    bool Grow(std::uint64_t rest);
};
