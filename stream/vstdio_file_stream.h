// VStdioFileStream: a VStream over a C runtime FILE. The constructor opens the file at once; a
// file that does not open leaves the stream Bad.
#pragma once

#include <cerrno>
#include <cstdio>

#include "stream/vstream.h"

class VStdioFileStream : public VStream {
  public:
    VStdioFileStream(const char* path, const char* mode);
    ~VStdioFileStream() override;

    bool Open(const char* path, const char* mode) override;
    bool Seek(std::int32_t offset, std::int32_t origin) override;
    bool Eof() override;
    bool Bad() override;
    bool Error() override;
    std::int32_t Tell() override;
    std::uint32_t Size() override;  // counts bytes still buffered; keeps the position
    std::uint32_t ModTime() override;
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
    // Close that tells whether every byte reached the file: an earlier failed write, a failed
    // flush of what is still buffered and a failed close all answer false.
    bool CloseChecked();
    // The system's reason (errno) for the first open, write, flush or close that failed; 0
    // while none did. Taken where the failure happens, as later calls may change errno.
    int WriteErrno() const { return writeErrno_; }

    std::FILE* file = nullptr;

  private:
    // Keeps errno as the reason of a failed write when it is the first; answers `result`.
    template <typename T>
    T Noted(bool failed, T result) {
        if (failed && !writeErrno_) writeErrno_ = errno ? errno : EIO;
        return result;
    }
    int writeErrno_ = 0;
};
